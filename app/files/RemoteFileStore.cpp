#include "app/files/RemoteFileStore.h"

#include "core/errors/Errors.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace pellum::app {

namespace {

std::optional<files::RemoteFile> read(const QString& fileId)
{
    const QJsonDocument document = QJsonDocument::fromJson(fileId.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    try {
        return files::RemoteFile::fromJson(document.object());
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> RemoteFileStore::existingPath(const QString& fileId) const
{
    const auto file = read(fileId);
    if (!file)
        return std::nullopt;
    try {
        const QString local = file->localPath(m_storage);
        if (QFileInfo(local).isFile())
            return local;
    } catch (const ArgumentError&) {
        // A bucket or path that may not become a local path names nothing here.
    }
    return std::nullopt;
}

Future<void> RemoteFileStore::download(const QString& fileId)
{
    auto file = read(fileId);
    if (!file)
        throw ArgumentError("RemoteFileStore: not a stored file: " + fileId.toStdString());
    // The file layer logs a failed download; the view finds no local copy then.
    Future<bool> fetching = file->download(m_storage);
    co_await fetching;
}

} // namespace pellum::app
