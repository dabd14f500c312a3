#pragma once

#include "testing/homeserver/HomeserverStore.h"

#include <string>

namespace pellum::homeserver {

class Homeserver;

//! \brief Seeds a room from a JSON fixture through the server's own calls, so the room
//! obeys the same rules as one clients made:
//!
//!     {"creator": "alice", "name": "...", "topic": "...", "members": ["bob"], "encrypted": false,
//!      "events": [{"id": "hello", "kind": "text", "sender": "alice", "body": "Hi"},
//!                 {"kind": "reaction", "sender": "bob", "target": "hello", "key": "+1"}]}
//!
//! Users are localparts, made when missing. Kinds: text, emote, notice, html, image,
//! video, audio, voice, file, vcard, location, sticker, reply, edit, reaction,
//! redaction, encrypted, and "event" with a raw "type", "content" and optional
//! "state_key". "target" names the "id" of an earlier event. Media kinds take "url" or
//! get a small stored file. An event's "ts" (milliseconds) is its origin_server_ts, as a
//! bridge gives the history it imports; without it the event is stamped now. A "room_id"
//! adds the events to that room instead of making one (a message that arrives late).
//! Answers {"room_id", "events": {id: event id}}.
Json seedRoom(Homeserver& homeserver, const Json& fixture);

} // namespace pellum::homeserver
