#pragma once

#include "core/async/Future.h"
#include "services/files/models/FileKinds.h"
#include "services/files/models/FileStorage.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::chat {
class ChatEvent;
}

namespace pellum::files {

class AppFile;
struct ChatMediaAccess;

//! \brief The handle on one chat attachment: where it is cached, its download with the
//! chat client's token and its decryption by the native core.
//!
//! The media server and media id come from received events, so they are used only when
//! they pass the content-URI grammar (a Matrix server name; an id of letters, digits,
//! "_" and "-"); any other URI has no mxc parts, no download and a cache path in the
//! temporary root. The cache path is checked to lie inside chat/ before any use. The cache
//! lies below the file roots of the `FileStorage` its operations are given.
class MatrixFile
{
public:
    using Progress = std::function<void(double fraction)>;

    struct MxcParts
    {
        QString server;
        QString mediaId;
    };

    MatrixFile(QString mimetype, std::optional<QString> url, QString name, std::optional<std::int64_t> size = std::nullopt,
               std::optional<QJsonObject> encryptionInfo = std::nullopt, std::shared_ptr<const MatrixFile> thumbnail = {});

    //! The attachment of a stored chat event, read through its message content.
    static MatrixFile fromChatEvent(const chat::ChatEvent& event);
    //! The attachment of a Matrix message content. FormatError when "info", "file" or the
    //! audio extension object is not an object, "url", "filename", "body" or "mimetype" is
    //! not text, "duration", "size", "w" or "h" is not an integer, or "waveform" is not a
    //! list of numbers.
    static MatrixFile fromEvent(const QJsonObject& content);
    static MatrixFile fromMxcUri(const QString& uri);
    //! The message content of a stored chat event, as fromChatEvent reads it.
    static QJsonObject contentOf(const chat::ChatEvent& event);

    const std::optional<QString>& url() const { return m_url; }
    const QString& localId() const { return m_localId; }
    const QString& name() const { return m_name; }
    const QString& mimetype() const { return m_mimetype; }
    std::int64_t size() const { return m_size; }
    const std::shared_ptr<const MatrixFile>& thumbnail() const { return m_thumbnail; }
    const std::optional<QJsonObject>& encryptionInfo() const { return m_encryptionInfo; }
    const std::shared_ptr<AppFile>& localFile() const { return m_localFile; }
    bool downloaded() const { return m_downloaded; }

    //! The url, or localId for a file without one: the key of shared downloads.
    QString key() const { return m_url.value_or(m_localId); }
    //! The media server and id, or none for a URI outside the grammar.
    std::optional<MxcParts> mxcParts() const;
    //! ".jpg" from the MIME type's image, video or audio container, else a short lower-case
    //! extension of the name, else empty.
    QString extension() const;
    //! The name when it is a short single line, else the media id (or local id) and the
    //! extension.
    QString attachmentName() const;

    //! <root>/chat/<server>/<media id><extension>, or <temporary root>/<local id><extension>
    //! without mxc parts, below the roots of \a storage; none without roots, before they are
    //! known or for a path outside chat/.
    std::optional<QString> localPath(const FileStorage& storage) const;
    //! A file longer than 0 bytes is at localPath. Never fails.
    bool isLocallyCached(const FileStorage& storage) const;
    //! Fills localFile from the cache below the roots of \a storage when a non-empty file
    //! is there.
    Future<void> loadLocal(FileStorage storage);
    //! Makes sure the cache below the roots of \a storage holds the attachment, downloading
    //! (and decrypting) it through \a access when not. True when the cached file is ready; false, with a log line, for a
    //! missing token, a refused request, a broken transfer or a failed decryption. No part
    //! or encrypted file stays behind, and a partly written cache file is deleted.
    //! With \a maxBytes, a file longer than that is refused (false, see refusedSize): a
    //! transfer is stopped as soon as more bytes came, and nothing of it is kept.
    Future<bool> download(FileStorage storage, const ChatMediaAccess& access, Progress onProgress = {},
                          std::optional<std::int64_t> maxBytes = std::nullopt);
    //! After a download that refused the file for its length: the length the reply stated,
    //! else the bytes that had come when it was stopped (or the cached file's length); none
    //! otherwise.
    const std::optional<std::int64_t>& refusedSize() const { return m_refusedSize; }

    //! Equal urls, or equal local ids for files without one.
    bool operator==(const MatrixFile& other) const { return key() == other.key() && m_url.has_value() == other.m_url.has_value(); }

private:
    struct Transfer
    {
        QString cachePath;
        QString partPath;
        QString encryptedPath;
    };

    QString label() const;
    //! Detects the filled copy through \a media.
    Future<bool> fill(const ChatMediaAccess& access, MediaCalls media, Transfer transfer, Progress onProgress);
    Future<bool> fetch(const ChatMediaAccess& access, Transfer transfer, Progress onProgress);

    std::optional<QString> m_url;
    QString m_localId;
    QString m_name;
    QString m_mimetype;
    std::int64_t m_size = 0;
    std::shared_ptr<const MatrixFile> m_thumbnail;
    std::optional<QJsonObject> m_encryptionInfo;
    std::shared_ptr<AppFile> m_localFile;
    bool m_downloaded = false;
    std::optional<std::int64_t> m_maxBytes;
    std::optional<std::int64_t> m_refusedSize;
};

std::size_t qHash(const MatrixFile& file, std::size_t seed = 0);

} // namespace pellum::files
