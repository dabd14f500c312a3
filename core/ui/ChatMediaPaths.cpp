#include "core/ui/ChatMediaPaths.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

namespace pellum::ui {

namespace {

// Host name, IPv4 or bracketed IPv6 literal, with an optional port.
const QRegularExpression kServerName(QStringLiteral(
    "^(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,62})(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,62}))*\\.?|\\[[0-9A-Fa-f:.]{2,45}\\])(?::[0-9]{1,5})?$"));
const QRegularExpression kMediaId(QStringLiteral("^[A-Za-z0-9_-]{1,255}$"));
const QRegularExpression kPlainName(QStringLiteral("^[A-Za-z0-9._=-]{1,255}$"));
const QRegularExpression kExtension(QStringLiteral("^[A-Za-z0-9]{1,10}$"));

bool isDotName(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

QString chatFolder(const QString& storageRoot)
{
    return QDir::cleanPath(storageRoot + QStringLiteral("/chat"));
}

} // namespace

std::optional<ChatMediaPaths::ContentAddress> ChatMediaPaths::parseContentUri(const QString& uri)
{
    static const QString kScheme = QStringLiteral("mxc://");
    if (!uri.startsWith(kScheme))
        return std::nullopt;
    const QString rest = uri.mid(kScheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return std::nullopt;
    ContentAddress address{rest.left(slash), rest.mid(slash + 1)};
    if (!kServerName.match(address.server).hasMatch() || !kMediaId.match(address.mediaId).hasMatch())
        return std::nullopt;
    return address;
}

QString ChatMediaPaths::thumbnails(const QString& storageRoot)
{
    return chatFolder(storageRoot) + QStringLiteral("/thumbnails");
}

QString ChatMediaPaths::room(const QString& storageRoot, const QString& roomId)
{
    QString local = roomId.startsWith(QLatin1Char('!')) ? roomId.mid(1) : roomId;
    local = local.section(QLatin1Char(':'), 0, 0);
    // "thumbnails" is taken by the folder of room-less videos.
    if (isDotName(local) || local == QLatin1String("thumbnails") || !kPlainName.match(local).hasMatch())
        local = digest(roomId);
    return chatFolder(storageRoot) + QLatin1Char('/') + local;
}

QString ChatMediaPaths::videoThumbnail(const QString& storageRoot, const QString& roomId, const QString& eventId)
{
    QString name = eventId;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool plain = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!plain)
            c = QLatin1Char('_');
    }
    if (name.isEmpty() || name.size() > 200)
        name = digest(eventId);
    return room(storageRoot, roomId) + QLatin1Char('/') + name + QStringLiteral("_thumb.jpg");
}

std::optional<QString> ChatMediaPaths::mediaFile(const QString& storageRoot, const QString& contentUri, const QString& fileName)
{
    const auto address = parseContentUri(contentUri);
    if (!address)
        return std::nullopt;
    QString server = address->server;
    if (isDotName(server) || server == QLatin1String("thumbnails"))
        server = digest(server);
    QString path = chatFolder(storageRoot) + QLatin1Char('/') + server + QLatin1Char('/') + address->mediaId;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        const QString extension = fileName.mid(dot + 1);
        if (kExtension.match(extension).hasMatch())
            path += QLatin1Char('.') + extension.toLower();
    }
    if (!isInside(storageRoot, path))
        return std::nullopt;
    return path;
}

bool ChatMediaPaths::isInside(const QString& root, const QString& path)
{
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    return cleanPath.startsWith(cleanRoot + QLatin1Char('/'));
}

QString ChatMediaPaths::digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace pellum::ui
