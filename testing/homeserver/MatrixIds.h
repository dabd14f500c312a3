#pragma once

#include <string>
#include <string_view>

namespace pellum::homeserver::ids {

//! A new id "<sigil><24 random letters and digits>", with ":<server>" when \a server is given.
std::string make(char sigil, const std::string& server = {});

//! Grammar checks of identifiers that arrive in paths and bodies. A user id is
//! "@localpart:server", a room id "!opaque:server", an event id "$opaque".
bool isLocalpart(std::string_view localpart);
bool isUserId(std::string_view id);
bool isRoomId(std::string_view id);
bool isEventId(std::string_view id);
bool isServerName(std::string_view name);
//! Transaction ids, event types, state keys, media ids and the like: printable, bounded text.
bool isOpaque(std::string_view text, std::size_t maxLength = 255);
//! The part after the first ':' of a user or room id ("" without one).
std::string serverOf(std::string_view id);
std::string localpartOf(std::string_view userId);

//! The localpart of the account of a backend user whose token subject is \a subject:
//! the subject with upper-case letters written as '_' and their lower-case form, '_' as
//! "__", and every other byte outside [a-z0-9.=-/] as '=' and two lower-case hex digits.
//! A lower-case UUID maps to itself.
std::string localpartFromSubject(std::string_view subject);

} // namespace pellum::homeserver::ids
