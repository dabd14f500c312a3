#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::files {

//! \brief A file in a storage bucket of the backend (a workspace logo, a profile
//! picture), with the local copy it may have on this device.
//!
//! Only the storage description travels in JSON; the local copy is set when the record
//! is built from a file on disk, never by `fromJson`.
class RemoteFile
{
public:
    QString name;
    //! Path inside the bucket: "<folder>/<name>".
    QString path;
    QString bucket = QStringLiteral("organisations");
    //! Name of the file's kind ("image", "video", ...).
    QString fileType = QStringLiteral("image");
    std::optional<QString> mimeType;
    std::optional<std::int64_t> size;
    std::optional<int> width;
    std::optional<int> height;
    //! Milliseconds.
    std::optional<std::int64_t> duration;
    bool hasThumbnail = false;
    bool downloaded = false;
    bool uploaded = false;
    //! Path of the copy on this device, if there is one.
    std::optional<QString> localFile;

    //! "name" and "path" are required text; other keys are optional. FormatError on a
    //! value of the wrong type.
    static RemoteFile fromJson(const QJsonObject& json);
    //! As fromJson, for a file the backend already holds: marked as uploaded.
    static RemoteFile fromRemoteJson(const QJsonObject& json);

    //! The storage form sent to the backend.
    QJsonObject toJson() const;
    //! toJson plus the "downloaded" and "uploaded" flags when set.
    QJsonObject toLocalJson() const;

    //! Deletes the local copy when there is one, then forgets it; `downloaded` is
    //! cleared. Nothing happens without a local copy.
    void deleteLocal();

    bool operator==(const RemoteFile& other) const = default;
};

} // namespace pellum::files
