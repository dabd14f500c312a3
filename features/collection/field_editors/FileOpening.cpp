/*
 * Decides where a record's file may be read from and carries out the opening through the functions
 * in Ports. localCopy and storageAddress are the two gates: a local path must lie inside the
 * storage root and exist, an address must share the storage origin. pictureAddress, playableSource
 * and stepFor ask them in that order, and open runs what stepFor chose. The text that address
 * returns has passed neither gate.
 */
#include "features/collection/field_editors/FileOpening.h"

#include "core/errors/Errors.h"
#include "services/files/models/FileKinds.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/paths/FilePaths.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtGui/QDesktopServices>

namespace pellum::collection {

namespace file_opening {
Q_LOGGING_CATEGORY(lcFileOpening, "pellum.collection.file_opening")
} // namespace file_opening

FileOpening::FileOpening(Ports ports) : m_ports(std::move(ports)) {}

FileOpening FileOpening::program(files::FileStorage storage)
{
    // The lambdas that need storage hold their own copies, so the ports stay usable after this
    // call returns. The endpoint is copied once here.
    Ports p;
    p.localPath = [storage](const files::RemoteFile& file) { return file.localPath(storage); };
    p.thumbnail = [storage](const files::RemoteFile& file) { return file.thumbnail(storage); };
    p.storageRoot = [storage] { return storage.requirePaths().permanentRoot() + QStringLiteral("/storage"); };
    p.storageAddress = [endpoint = storage.storageEndpoint] { return QUrl(endpoint); };
    // isFile is false for a folder, so a path naming a directory counts as no local copy.
    p.exists = [](const QString& path) { return QFileInfo(path).isFile(); };
    p.openLocal = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    p.showInFileManager = [](const QString& path) {
        // Opens the containing folder and not the file, so the file itself is not handed to an
        // application.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    };
    p.openAddress = [](const QUrl& address) { QDesktopServices::openUrl(address); };
    return FileOpening(std::move(p));
}

std::optional<QString> FileOpening::localCopy(const files::RemoteFile& file) const
{
    QString path;
    // A refusal by localPath arrives as an exception. It becomes "no local copy", so the callers
    // can still go on to the storage address.
    try {
        path = m_ports.localPath(file);
    } catch (const std::exception& error) {
        qCWarning(file_opening::lcFileOpening) << "refused the local copy of" << file.path << ":" << error.what();
        return std::nullopt;
    }
    // Tested before exists, so that port is not asked about a path outside the root.
    if (!files::liesInside(m_ports.storageRoot(), path)) {
        qCWarning(file_opening::lcFileOpening) << "refused a local copy outside the storage root:" << file.path;
        return std::nullopt;
    }
    if (!m_ports.exists(path))
        return std::nullopt;
    return path;
}

std::optional<files::RemoteFile> FileOpening::thumbnail(const files::RemoteFile& file) const
{
    if (!m_ports.thumbnail)
        return std::nullopt;
    return m_ports.thumbnail(file);
}

bool FileOpening::sameOrigin(const QUrl& address, const QUrl& origin)
{
    // A relative address has no scheme or host of its own to compare.
    if (!address.isValid() || address.isRelative() || !origin.isValid())
        return false;
    const QString scheme = address.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))
        return false;
    // Credentials in an address would let it name another account on the same host.
    if (!address.userInfo().isEmpty())
        return false;
    const int defaultPort = scheme == QStringLiteral("https") ? 443 : 80;
    const QString originScheme = origin.scheme().toLower();
    const int originDefault = originScheme == QStringLiteral("https") ? 443 : 80;
    return scheme == originScheme && address.host().compare(origin.host(), Qt::CaseInsensitive) == 0
           && address.port(defaultPort) == origin.port(originDefault);
}

QString FileOpening::pictureAddress(const files::RemoteFile& file) const
{
    // An opening made without ports (a view with no program behind it) finds nothing.
    if (!m_ports.localPath || !m_ports.storageRoot || !m_ports.exists || !m_ports.storageAddress)
        return {};
    if (std::optional<QString> local = localCopy(file))
        return QUrl::fromLocalFile(*local).toString();
    if (std::optional<QUrl> address = storageAddress(file))
        return address->toString(QUrl::FullyEncoded);
    return {};
}

QString FileOpening::address(const files::RemoteFile& file) const
{
    return m_ports.storageAddress ? file.url(m_ports.storageAddress().toString()) : file.storedUrl;
}

std::optional<QUrl> FileOpening::storageAddress(const files::RemoteFile& file) const
{
    const QString text = address(file);
    if (text.isEmpty())
        return std::nullopt;
    // Strict parsing leaves a malformed address invalid where the tolerant mode would try to
    // repair it, and sameOrigin then refuses it.
    const QUrl address(text, QUrl::StrictMode);
    if (!sameOrigin(address, m_ports.storageAddress())) {
        qCWarning(file_opening::lcFileOpening) << "refused an address off the storage origin for" << file.name;
        return std::nullopt;
    }
    return address;
}

std::optional<QString> FileOpening::playableSource(const files::RemoteFile& file) const
{
    // A local copy is returned as a plain path, not as the file URL pictureAddress builds, so the
    // receiver has to accept both a path and an address.
    if (std::optional<QString> local = localCopy(file))
        return local;
    if (std::optional<QUrl> address = storageAddress(file))
        return address->toString(QUrl::FullyEncoded);
    return std::nullopt;
}

bool FileOpening::isDocumentPath(const QString& path)
{
    const QString extension = files::RemoteFile::safeExtension(QFileInfo(path).fileName());
    if (extension.isEmpty())
        return false;
    // mid(1) drops the extension's first character, so the list is compared with the bare letters.
    return files::fileTypeExtensions(files::FileType::document).contains(extension.mid(1), Qt::CaseInsensitive);
}

FileOpenStep FileOpening::stepFor(const files::RemoteFile& file) const
{
    if (std::optional<QString> local = localCopy(file)) {
        // Judged by the path on disk, not by the file's MIME type. A path without a usable
        // extension is no document and goes to the file manager.
        if (isDocumentPath(*local))
            return {FileOpenAction::openLocal, *local};
        return {FileOpenAction::showInFileManager, *local};
    }
    if (std::optional<QUrl> address = storageAddress(file))
        return {FileOpenAction::openAddress, address->toString(QUrl::FullyEncoded)};
    return {};
}

FileOpenStep FileOpening::open(const files::RemoteFile& file) const
{
    const FileOpenStep step = stepFor(file);
    switch (step.action) {
    case FileOpenAction::openLocal:
        m_ports.openLocal(step.target);
        break;
    case FileOpenAction::showInFileManager:
        m_ports.showInFileManager(step.target);
        break;
    case FileOpenAction::openAddress:
        // stepFor wrote the target fully encoded, so strict parsing reads the same address back.
        m_ports.openAddress(QUrl(step.target, QUrl::StrictMode));
        break;
    case FileOpenAction::none:
        break;
    }
    return step;
}

} // namespace pellum::collection
