#pragma once

#include "services/files/models/FileStorage.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace pellum::files {
class RemoteFile;
}

namespace pellum::collection {

//! What opening one file of a file field does.
enum class FileOpenAction {
    //! Nothing: no safe local copy and no address of the storage origin.
    none,
    //! The local copy, a document, in the system's default application.
    openLocal,
    //! The local copy, of any other kind, shown in the file manager (never run).
    showInFileManager,
    //! The storage address in the browser.
    openAddress,
};

struct FileOpenStep
{
    FileOpenAction action = FileOpenAction::none;
    //! The local path or the address.
    QString target;
    bool operator==(const FileOpenStep&) const = default;
};

//! \brief Where the files of a record's file fields may be opened or played from, and the
//! opener the program hands them to.
//!
//! A file's bucket and path come from record data that other members and AI work write,
//! and its stored address may be any text. So a file opens only from its local copy at
//! `RemoteFile.localPath` (which refuses unknown buckets and empty, "." or ".." segments)
//! when that copy lies inside the storage root and exists, or from an http or https
//! address on the backend's storage origin. Only document kinds go to the default
//! application; any other local file is shown in the file manager, so a script or a
//! launcher that a chat sender supplied never runs.
class FileOpening
{
public:
    struct Ports
    {
        //! `RemoteFile.localPath`; throws for an unsafe bucket or path.
        std::function<QString(const files::RemoteFile&)> localPath;
        //! `RemoteFile.thumbnail`: the thumbnail object beside a file, or none. Unset, no
        //! file has one.
        std::function<std::optional<files::RemoteFile>(const files::RemoteFile&)> thumbnail;
        //! The folder every local copy lies in ("<permanent root>/storage").
        std::function<QString()> storageRoot;
        //! The backend's storage address ("<backend>/storage/v1"); its scheme, host and
        //! port are the only origin addresses may have.
        std::function<QUrl()> storageAddress;
        std::function<bool(const QString& path)> exists;
        std::function<void(const QString& path)> openLocal;
        std::function<void(const QString& path)> showInFileManager;
        std::function<void(const QUrl& address)> openAddress;
    };

    FileOpening() = default;
    explicit FileOpening(Ports ports);

    //! The program's form: the storage paths of the files area's \a storage, the desktop's
    //! opener and file manager. The roots \a storage names must outlive the opening.
    static FileOpening program(files::FileStorage storage);

    //! The checked local copy, when it exists.
    std::optional<QString> localCopy(const files::RemoteFile& file) const;
    //! The thumbnail object beside \a file, or none (also without the port).
    std::optional<files::RemoteFile> thumbnail(const files::RemoteFile& file) const;
    //! `RemoteFile.url` at the storage address, unchecked; without that port, only the
    //! address the file recorded.
    QString address(const files::RemoteFile& file) const;
    //! The file's address when it is http or https on the storage origin.
    std::optional<QUrl> storageAddress(const files::RemoteFile& file) const;
    //! What an image element may show of \a file: the local copy's file URL, else the
    //! storage address; empty when neither is safe.
    QString pictureAddress(const files::RemoteFile& file) const;
    //! What the video player may open: the local copy, else the storage address.
    std::optional<QString> playableSource(const files::RemoteFile& file) const;
    //! What opening a file that is neither an image nor a video does.
    FileOpenStep stepFor(const files::RemoteFile& file) const;
    //! Runs stepFor(file) through the opener; the step taken.
    FileOpenStep open(const files::RemoteFile& file) const;

    //! Whether \a address is http or https with the scheme, host and port of \a origin.
    static bool sameOrigin(const QUrl& address, const QUrl& origin);
    //! Whether \a path ends in one of the document extensions (case ignored).
    static bool isDocumentPath(const QString& path);

private:
    Ports m_ports;
};

} // namespace pellum::collection
