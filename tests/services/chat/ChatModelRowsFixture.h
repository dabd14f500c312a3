/*
 * Supplies the input that chat model tests start from: JSON objects from literals, an event row
 * and a member row that share room and sender, and a counter for captured log lines. The rows are
 * returned by value, so a test can change single fields without affecting others.
 */
#pragma once

#include "services/chat/data/tables/ChatEventRow.h"
#include "services/chat/data/tables/ChatRoomMemberRow.h"
#include "services/chat/data/tables/ChatRoomRow.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTimeZone>

namespace pellum::test {

//! How many captured lines begin with \a prefix.
template<class Capture>
int linesStartingWith(const Capture& log, const QString& prefix)
{
    int n = 0;
    for (const auto& line : log.lines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

inline QJsonObject json(const char* text)
{
    // Text that does not parse, or whose root is not an object, yields an empty object without an
    // error.
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

inline chat::ChatEventRow eventRow(const QString& id = QStringLiteral("$e1"))
{
    chat::ChatEventRow row;
    row.id = id;
    row.roomId = QStringLiteral("!r:x.org");
    row.senderId = QStringLiteral("@ann:x.org");
    row.content = QStringLiteral("hello");
    row.contentType = QStringLiteral("text");
    // A fixed time in UTC keeps results independent of the clock and time zone of the machine.
    row.serverTs = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    row.sendStatus = chat::ChatSendStatus::sent;
    return row;
}

inline chat::ChatRoomMemberRow memberRow(const QString& userId = QStringLiteral("@ann:x.org"))
{
    chat::ChatRoomMemberRow row;
    row.roomId = QStringLiteral("!r:x.org");
    row.userId = userId;
    row.membership = QStringLiteral("join");
    row.lastUpdated = QDateTime::fromMSecsSinceEpoch(1, Qt::UTC);
    return row;
}

} // namespace pellum::test
