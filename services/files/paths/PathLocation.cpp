/*
 * Builds file paths by joining a root, a location's fixed segments and the caller's parts. The
 * chat and bucket helpers only choose segments and pass the root callback on, so the joining
 * happens in filePath() alone. Nothing here touches the disk.
 */
#include "services/files/paths/PathLocation.h"

#include "core/errors/Errors.h"

#include <QtCore/QRegularExpression>

namespace pellum::files {

QString PathLocation::directory() const
{
    return filePath({});
}

QString PathLocation::filePath(const QStringList& components) const
{
    // With root "/r", segments {"chat"} and components {"", "a.png"} the result is
    // "/r/chat/a.png".
    QString path = m_root();
    for (const QStringList* list : {&m_segments, &components})
        for (const QString& part : *list)
            if (!part.isEmpty())
                path += QLatin1Char('/') + part;
    // No cleaning: a ".." stays visible to the checks of whoever resolves outside input.
    return path;
}

QString StorageBucketPaths::file(const QString& storagePath) const
{
    // Splitting lets filePath() drop empty parts, so "a//b.png" and "/a/b.png" both end in
    // "a/b.png".
    return filePath(storagePath.split(QLatin1Char('/')));
}

StorageLocation ChatPaths::media(const QString& name) const
{
    return StorageLocation(root(), {QStringLiteral("chat"), name});
}

StorageLocation ChatPaths::thumbnails() const
{
    return StorageLocation(root(), {QStringLiteral("chat"), QStringLiteral("thumbnails")});
}

ChatRoomPaths ChatPaths::room(const QString& roomId) const
{
    // "!abc:example.org" and "!abc" both give "abc". Slashes and dots are not allowed in the
    // captured part, so a room id cannot name a folder outside chat/.
    static const QRegularExpression pattern(QStringLiteral("^!([a-zA-Z0-9_-]+)(?::.+)?$"));
    const auto match = pattern.match(roomId);
    if (!match.hasMatch())
        throw FormatError("Invalid Matrix room ID: " + roomId.toStdString());
    return ChatRoomPaths(root(), match.captured(1));
}

} // namespace pellum::files
