#pragma once

#include "services/chat/models/ChatEvent.h"

#include <QtCore/QJsonObject>

namespace pellum::test {

//! A message of \a type from Anna with \a body and, when given, the media information
//! \a info.
inline chat::ChatEvent messageEvent(chat::ChatContentType type, const QString& body, const QJsonObject& info = {})
{
    chat::ChatEvent::Fields f;
    f.id = QStringLiteral("$e");
    f.roomId = QStringLiteral("!r:pellum.test");
    f.senderId = QStringLiteral("@anna:pellum.test");
    f.content = body;
    f.contentType = type;
    if (!info.isEmpty())
        f.mediaInfo = chat::ChatMediaInfo::forContentType(type, info);
    return chat::ChatEvent(std::move(f));
}

} // namespace pellum::test
