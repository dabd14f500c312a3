/*
 * Builds the description of a file in a storage bucket, from JSON or from a local file, and
 * fetches, stages or deletes its copies. The factories check neither bucket nor path; that happens
 * in checkLocation, when localPath, publicObjectPath or deleteRemote turns them into a disk path,
 * an address or a request. localFile carries the local state: factories for local files set it,
 * download fills it, stageLocal points it at the staged copy and deleteLocal clears it. JSON does
 * not hold it, so a file read back finds its copy again through download, which looks at localPath
 * before it fetches. Equality and qHash both go through distinctStoredUrl and have to stay in
 * step.
 */
#include "services/files/models/RemoteFile.h"
#include "services/files/models/FileUuid.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/FileCopy.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonValue>
#include <QtCore/QUrl>

#include <filesystem>

namespace pellum::files {

namespace {

[[noreturn]] void wrongType(const char* key)
{
    throw FormatError(std::string("RemoteFile: \"") + key + "\" has the wrong type");
}

QString requiredText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        wrongType(key);
    return v.toString();
}

// A missing key and an explicit null both give none; any other value that is not text throws, so a
// malformed record is not taken for one without the field.
std::optional<QString> optionalText(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        wrongType(key);
    return v.toString();
}

// Treats missing and null alike, as optionalText does. JSON has one number type, so a fraction
// passes the check and is cut toward zero: 12.9 becomes 12.
std::optional<std::int64_t> optionalInteger(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        wrongType(key);
    return static_cast<std::int64_t>(v.toDouble());
}

//! True when \a path, with links and ".." resolved as far as the file system has them,
//! lies strictly inside \a root.
bool isInside(const QString& root, const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code e1, e2;
    // weakly_canonical resolves links for the part of the path that exists and tidies the rest as
    // text, so a file not downloaded yet can be checked too. An error on either side counts as
    // outside.
    const fs::path r = fs::weakly_canonical(QFile::encodeName(root).toStdString(), e1);
    const fs::path p = fs::weakly_canonical(QFile::encodeName(path).toStdString(), e2);
    if (e1 || e2)
        return false;
    // The added slash keeps a sibling with the same beginning out: for root "/d/users",
    // "/d/users2/x" does not start with "/d/users/". The length test in the next line refuses the
    // bare root followed by a slash.
    const std::string rootText = r.string() + "/";
    return p.string().compare(0, rootText.size(), rootText) == 0 && p.string().size() > rootText.size();
}

QString lastComponent(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// An absent flag reads as false, which matches toJson and toLocalJson leaving false flags out.
bool flag(const QJsonObject& json, const char* key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return false;
    if (!v.isBool())
        wrongType(key);
    return v.toBool();
}

} // namespace

RemoteFile RemoteFile::newPng(const QString& bucket, const QString& folder, const QString& localPath)
{
    RemoteFile file;
    file.name = newFileUuid() + QStringLiteral(".png");
    file.path = folder + QLatin1Char('/') + file.name;
    file.bucket = bucket;
    file.fileType = FileType::image;
    file.mimeType = QStringLiteral("image/png");
    // QFileInfo reports 0 for a file that does not exist, so the image has to be written before
    // this call for the size to be right.
    file.size = QFileInfo(localPath).size();
    file.localFile = localPath;
    return file;
}

// Reads both forms, toJson's and toLocalJson's. Only types are checked here; a bad bucket or path
// is accepted and refused later by checkLocation, so one such record does not stop a list from
// loading.
RemoteFile RemoteFile::fromJson(const QJsonObject& json)
{
    RemoteFile f;
    f.name = requiredText(json, "name");
    f.path = requiredText(json, "path");
    f.bucket = optionalText(json, "bucket").value_or(QStringLiteral("organisations"));
    f.fileType = fileTypeFromString(optionalText(json, "fileType").value_or(QString()));
    f.mimeType = optionalText(json, "mimeType");
    f.size = optionalInteger(json, "size");
    if (auto w = optionalInteger(json, "width"))
        f.width = static_cast<int>(*w);
    if (auto h = optionalInteger(json, "height"))
        f.height = static_cast<int>(*h);
    f.duration = optionalInteger(json, "duration");
    f.hasThumbnail = flag(json, "hasThumbnail");
    f.downloaded = flag(json, "downloaded");
    f.uploaded = flag(json, "uploaded");
    return f;
}

RemoteFile RemoteFile::fromRemoteJson(const QJsonObject& json)
{
    RemoteFile f = fromJson(json);
    // toJson leaves the "uploaded" flag out, so the description alone would read back as not
    // uploaded.
    f.uploaded = true;
    return f;
}

QJsonObject RemoteFile::toJson() const
{
    QJsonObject o{{QStringLiteral("name"), name},
                  {QStringLiteral("path"), path},
                  {QStringLiteral("bucket"), bucket},
                  {QStringLiteral("fileType"), fileTypeName(fileType)}};
    // The optionals are tested for presence, not value: a width of 0 is written, while an unset
    // one leaves its key out and reads back as none.
    if (mimeType)
        o.insert(QStringLiteral("mimeType"), *mimeType);
    // The cast picks QJsonValue's 64-bit constructor; on platforms where std::int64_t is long and
    // qint64 is long long, the call would otherwise be ambiguous.
    if (size)
        o.insert(QStringLiteral("size"), static_cast<qint64>(*size));
    if (width)
        o.insert(QStringLiteral("width"), *width);
    if (height)
        o.insert(QStringLiteral("height"), *height);
    if (duration)
        o.insert(QStringLiteral("duration"), static_cast<qint64>(*duration));
    if (hasThumbnail)
        o.insert(QStringLiteral("hasThumbnail"), true);
    return o;
}

QJsonObject RemoteFile::toLocalJson() const
{
    QJsonObject o = toJson();
    if (downloaded)
        o.insert(QStringLiteral("downloaded"), true);
    if (uploaded)
        o.insert(QStringLiteral("uploaded"), true);
    return o;
}

RemoteFile RemoteFile::fromAppFile(const AppFile& file, const RecordPlace& record)
{
    RemoteFile r;
    r.name = file.name();
    // The user's file name survives only in name; the path takes a new UUID and the checked
    // extension. "Scan 1.PDF" in record r of collection c becomes "<organisation>/c/r/<uuid>.pdf",
    // so two files of the same name in one record do not overwrite each other.
    r.path = record.organisation + QLatin1Char('/') + record.collection + QLatin1Char('/') + record.record
        + QLatin1Char('/') + newFileUuid() + safeExtension(file.name());
    r.mimeType = file.mimeType();
    r.size = file.size();
    r.fileType = file.kind();
    // Sizes and lengths exist only on the concrete kinds; for any other kind width, height and
    // duration stay unset and are left out of the JSON.
    if (const auto* image = dynamic_cast<const ImageFile*>(&file)) {
        r.width = image->width();
        r.height = image->height();
    } else if (const auto* video = dynamic_cast<const VideoFile*>(&file)) {
        r.width = video->width();
        r.height = video->height();
        r.duration = std::chrono::duration_cast<std::chrono::milliseconds>(video->duration()).count();
    } else if (const auto* audio = dynamic_cast<const AudioFile*>(&file)) {
        r.duration = std::chrono::duration_cast<std::chrono::milliseconds>(audio->duration()).count();
    }
    r.localFile = file.path();
    return r;
}

RemoteFile RemoteFile::collectionExport(const AppFile& file, SheetFormat format, const QString& collectionUid,
                                        const QString& organisationUid)
{
    RemoteFile r;
    r.name = file.name();
    // "exports" stands where fromAppFile puts the record, which keeps exports apart from the files
    // of records.
    r.path = organisationUid + QLatin1Char('/') + collectionUid + QStringLiteral("/exports/") + newFileUuid()
        + safeExtension(file.name());
    r.fileType = FileType::document;
    r.mimeType = files::mimeType(format);
    r.size = file.size();
    r.localFile = file.path();
    return r;
}

namespace {

// Shared by logos and profile pictures. Unlike fromAppFile it drops the picture's own name and
// uses the UUID for name and path alike, so a replacement gets a new path and thus a new public
// address.
RemoteFile pictureIn(const QString& bucket, const ImageFile& png, const QString& ownerUid)
{
    RemoteFile r;
    r.bucket = bucket;
    r.name = newFileUuid() + QStringLiteral(".png");
    r.path = ownerUid + QLatin1Char('/') + r.name;
    r.mimeType = QStringLiteral("image/png");
    r.fileType = FileType::image;
    r.size = png.size();
    r.localFile = png.path();
    return r;
}

} // namespace

RemoteFile RemoteFile::organisationLogo(const ImageFile& png, const QString& organisationUid)
{
    return pictureIn(QStringLiteral("organisations"), png, organisationUid);
}

RemoteFile RemoteFile::userProfilePic(const ImageFile& png, const QString& userUid)
{
    return pictureIn(QStringLiteral("users"), png, userUid);
}

void RemoteFile::checkLocation(const QString& bucket, const QString& path)
{
    if (bucket != QLatin1String("organisations") && bucket != QLatin1String("users"))
        throw ArgumentError("RemoteFile: not a storage bucket: " + bucket.toStdString());
    if (path.isEmpty())
        throw ArgumentError("RemoteFile: empty storage path");
    // split keeps empty parts, so a leading, trailing or doubled slash is refused as well: "/a/b"
    // gives "", "a", "b" and fails on the first segment.
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(QLatin1Char('\\')) || segment.contains(QChar(0)))
            throw ArgumentError("RemoteFile: not a storage path: " + path.toStdString());
    }
}

// Checks twice: checkLocation judges the text of bucket and path, then isInside judges where the
// result really lies, which catches a link within the bucket folder that leads out of it.
QString RemoteFile::localPath(const FileStorage& storage) const
{
    checkLocation(bucket, path);
    const StorageBucketPaths folder = storage.requirePaths().storage().bucket(bucket);
    const QString local = folder.file(path);
    if (!isInside(folder.directory(), local))
        throw ArgumentError("RemoteFile: " + path.toStdString() + " leaves its bucket folder");
    return local;
}

QString RemoteFile::publicObjectPath() const
{
    if (path.isEmpty())
        return {};
    try {
        checkLocation(bucket, path);
    } catch (const ArgumentError&) {
        // Equality and qHash reach this through distinctStoredUrl, so a bad location becomes an
        // empty result here instead of an exception in a container lookup.
        return {};
    }
    // Encoding goes segment by segment because toPercentEncoding would turn "/" into "%2F". Path
    // "o/a b.png" gives "/o/a%20b.png".
    QString encoded;
    for (const QString& segment : path.split(QLatin1Char('/')))
        encoded += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return QStringLiteral("/object/public/") + bucket + encoded;
}

QString RemoteFile::url(const QString& storageEndpoint) const
{
    // A recorded address wins and is returned as it is, without a look at bucket or path.
    if (!storedUrl.isEmpty())
        return storedUrl;
    const QString objectPath = publicObjectPath();
    return objectPath.isEmpty() ? QString() : storageEndpoint + objectPath;
}

QString RemoteFile::distinctStoredUrl() const
{
    const QString objectPath = publicObjectPath();
    // With no backend address, storageEndpointOf gives just "/storage/v1", so the comparison is by
    // ending and does not depend on the host. For bucket "users" and path "u/a.png", a stored
    // address ending in "/storage/v1/object/public/users/u/a.png" counts as none.
    if (!objectPath.isEmpty() && storedUrl.endsWith(storageEndpointOf(QString()) + objectPath))
        return {};
    return storedUrl;
}

QString RemoteFile::storageEndpointOf(const QString& backendUrl)
{
    return backendUrl + QStringLiteral("/storage/v1");
}

QString RemoteFile::safeExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers a name without a dot (-1), a name whose only dot comes first, such as ".profile", and
    // a name ending in a dot. For "a.tar.gz" only ".gz" is kept.
    if (dot <= 0 || dot == fileName.size() - 1)
        return {};
    const QString ext = fileName.mid(dot + 1).toLower();
    if (ext.size() > 8)
        return {};
    // Compares against ASCII ranges, so accented letters, spaces and slashes make the whole
    // extension empty rather than being stripped out.
    for (const QChar c : ext)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return {};
    return QLatin1Char('.') + ext;
}

// Used by both thumbnail and deleteRemote, so they agree on the object's name: "r/u.png" gives
// "r/u_thumb.jpg".
QString RemoteFile::thumbnailPath() const
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Only a dot of the last component ends the name: "a.b/c" keeps its folder.
    const QString stem = dot > slash ? path.left(dot) : path;
    return stem + QStringLiteral("_thumb.jpg");
}

// Tries two names in turn. "<stem>_thumb.jpg" is taken when hasThumbnail is set or its local copy
// exists; "thumb_<stem>.jpg" is taken only when a local copy exists. The result has no localFile
// even when downloaded is true; calling download on it picks up the copy on disk without a fetch.
std::optional<RemoteFile> RemoteFile::thumbnail(const FileStorage& storage) const
{
    QString thumbPath = thumbnailPath();
    bool found = false;
    // Runs a candidate through localPath's checks by way of a throwaway file, and turns a refused
    // location into none so that the search goes on.
    auto localOf = [this, &storage](const QString& p) -> std::optional<QString> {
        try {
            RemoteFile probe;
            probe.bucket = bucket;
            probe.path = p;
            return probe.localPath(storage);
        } catch (const ArgumentError&) {
            return std::nullopt;
        }
    };
    if (const auto local = localOf(thumbPath))
        found = QFileInfo(*local).isFile();
    if (!hasThumbnail && !found) {
        const QString component = lastComponent(path);
        const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? component.left(dot) : component;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // For "o/r/u.png" this gives "o/r/thumb_u.jpg": the folder stays and only the last
        // component changes.
        const QString candidate =
            (slash >= 0 ? path.left(slash + 1) : QString()) + QStringLiteral("thumb_") + stem + QStringLiteral(".jpg");
        const auto local = localOf(candidate);
        if (!local || !QFileInfo(*local).isFile())
            return std::nullopt;
        thumbPath = candidate;
        found = true;
    }
    RemoteFile thumb;
    thumb.name = lastComponent(thumbPath);
    thumb.path = thumbPath;
    thumb.bucket = bucket;
    thumb.mimeType = QStringLiteral("image/jpeg");
    thumb.fileType = FileType::image;
    thumb.downloaded = found;
    thumb.uploaded = uploaded;
    return thumb;
}

// The object has to outlive the returned future, because the flags are written through it after
// the waits. The storage is taken by value, so the coroutine holds its own.
Future<bool> RemoteFile::download(FileStorage storage)
{
    if (localFile)
        co_return true;
    try {
        const QString local = localPath(storage);
        // A copy left by an earlier run is adopted without asking the backend.
        if (!QFileInfo(local).isFile()) {
            Future<void> folder = ensureParentDirectory(local);
            co_await folder;
            Future<QString> fetched = storage.requireRemote().downloadFile(bucket, local, path);
            co_await fetched;
        }
        // Set only once the file is in place, so a failed fetch leaves both members as they were.
        downloaded = true;
        localFile = local;
        co_return true;
    } catch (...) {
        qCDebug(lcFiles).noquote() << logging::text("Failed to download \"" + name.toStdString() + "\": "
                                 + errorText(std::current_exception()) + "\n");
        co_return false;
    }
}

Future<bool> RemoteFile::deleteRemote(FileStorage storage) const
{
    try {
        QStringList paths{path};
        if (hasThumbnail)
            paths << thumbnailPath();
        // Both paths are checked before the request goes out, so a bad one deletes nothing.
        for (const QString& p : paths)
            checkLocation(bucket, p);
        Future<void> removed = storage.requireRemote().deleteFiles(bucket, paths);
        co_await removed;
        co_return true;
    } catch (...) {
        qCDebug(lcFiles).noquote() << logging::text("Failed to delete \"" + name.toStdString() + "\" from remote: "
                                 + errorText(std::current_exception()) + "\n");
        co_return false;
    }
}

// Failures are not caught here but reach whoever awaits the result; localFile then still names the
// source.
Future<void> RemoteFile::stageLocal(FileStorage storage, QString target)
{
    if (!localFile || *localFile == target)
        co_return;
    const QString source = *localFile;
    Future<void> folder = ensureParentDirectory(target);
    co_await folder;
    const bool temporary = isInside(storage.requirePaths().temporaryRoot(), source);
    // The paths are captured by value, so the worker thread does not touch this object while it
    // moves or copies.
    Future<void> placed = async::runOnWorker([source, target, temporary] {
        if (temporary)
            moveFile(source, target);
        else
            copyFile(source, target);
    });
    co_await placed;
    localFile = target;
}

bool RemoteFile::operator==(const RemoteFile& other) const
{
    // hasThumbnail takes no part here or in qHash. A field hashed there but not compared here
    // would let equal files have different hashes.
    return name == other.name && path == other.path && bucket == other.bucket && mimeType == other.mimeType
        && size == other.size && fileType == other.fileType && width == other.width && height == other.height
        && duration == other.duration && distinctStoredUrl() == other.distinctStoredUrl();
}

std::size_t qHash(const RemoteFile& file, std::size_t seed)
{
    // Unset numbers hash as -1 and an unset MIME type as empty text. A file whose size really is
    // -1 would only share a hash with one without a size; equality still tells them apart.
    return qHashMulti(seed, file.name, file.path, file.bucket, file.mimeType.value_or(QString()), file.size.value_or(-1),
                      static_cast<int>(file.fileType), file.width.value_or(-1), file.height.value_or(-1),
                      file.duration.value_or(-1), file.distinctStoredUrl());
}

void RemoteFile::deleteLocal()
{
    if (localFile && QFile::exists(*localFile))
        QFile::remove(*localFile);
    // Forgetting the path makes the next download look at localPath again instead of returning at
    // once.
    localFile.reset();
    downloaded = false;
}

} // namespace pellum::files
