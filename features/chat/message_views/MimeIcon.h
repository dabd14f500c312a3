#pragma once

#include <QtCore/QString>

namespace pellum::chatui {

//! The icon (a name in the app's icon font) of a file of \a mimeType, tried in order and
//! case-sensitively: image, video and audio by their prefix; then, unless \a compact, PDF,
//! word-processor documents ("word", "document"), tables ("spreadsheet", "excel"), slide
//! shows ("presentation", "powerpoint") and archives ("zip", "archive"); else a generic file,
//! or a paper clip when \a compact (the reply label). The document rule comes before the
//! table and slide rules, so the open XML office types all read as documents. An empty
//! type is a generic file.
QString fileMessageIcon(const QString& mimeType, bool compact);

//! True for the MIME types of a shared contact card ("text/vcard", "text/x-vcard").
bool isContactCardMime(const QString& mimeType);

} // namespace pellum::chatui
