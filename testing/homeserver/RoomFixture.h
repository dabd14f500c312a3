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
//! get a small stored file. Answers {"room_id", "events": {id: event id}}.
Json seedRoom(Homeserver& homeserver, const Json& fixture);

} // namespace pellum::homeserver
