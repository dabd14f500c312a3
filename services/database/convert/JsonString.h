#pragma once

// JSON text of Qt strings for the arguments of json_each() and the like, written straight
// into the statement's text without a JSON value built first.

#include <QtCore/QString>

#include <string>

namespace pellum::database {

//! \a text as a JSON string, quotes included, appended to \a out. ASCII that needs no
//! escape (ids, uids) goes in as it stands, without a UTF-8 copy; anything else is written
//! from its UTF-8 with the usual escapes.
void appendJsonString(std::string& out, const QString& text);

} // namespace pellum::database
