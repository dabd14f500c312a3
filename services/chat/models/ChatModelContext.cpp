#include "services/chat/models/ChatModelContext.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace pellum::chat {

namespace {

bool isInside(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.size() > prefix.size() && path.startsWith(prefix);
}

bool isCanonicalAbsolute(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(u'\0')) && QDir::isAbsolutePath(path)
        && QDir::cleanPath(path) == path;
}

//! \a path with links resolved in its longest existing leading part, so that a file that
//! does not exist yet is judged by the real folder it would be written to.
QString resolvedPath(const QString& path)
{
    QString head = path;
    QString tail;
    while (!head.isEmpty() && !QFileInfo::exists(head)) {
        const auto cut = head.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0)
            return path;
        tail = head.mid(cut) + tail;
        head = head.left(cut);
    }
    const QString real = QFileInfo(head).canonicalFilePath();
    return real.isEmpty() ? path : real + tail;
}

} // namespace

std::optional<MediaDownload> ChatModelContext::mediaDownload(const QString& mxcUri) const
{
    const auto uri = MxcUri::parse(mxcUri);
    const auto server = homeserver();
    if (!uri || !server)
        return std::nullopt;
    return MediaDownload::forHomeserver(*server, accessToken(), *uri);
}

std::optional<QString> ChatModelContext::acceptLocalPath(const QString& path) const
{
    return acceptLocalPathIn(path, localFileFolders());
}

std::optional<QString> acceptLocalPathIn(const QString& path, const QStringList& folders)
{
    if (!isCanonicalAbsolute(path))
        return std::nullopt;
    // The path must stay inside the folder once links are resolved, so that a link planted
    // in the cache cannot point the program at another file.
    const QString resolved = resolvedPath(path);
    for (const auto& raw : folders) {
        const QString folder = QDir::cleanPath(raw);
        if (!isCanonicalAbsolute(folder) || !isInside(path, folder))
            continue;
        if (isInside(resolved, resolvedPath(folder)))
            return path;
    }
    return std::nullopt;
}

} // namespace pellum::chat
