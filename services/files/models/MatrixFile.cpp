/*
 * Turns the content of a chat message into a file description and brings its bytes to a local
 * path. Every event passes through fromEvent(), which checks the JSON types and throws FormatError
 * on a wrong one; a ChatEvent is first written back to such JSON by contentOf(). download()
 * prepares the paths and cleans up, fill() reuses a cached copy or calls fetch(), and fetch()
 * transfers, checks and, if needed, decrypts. They share m_maxBytes, m_refusedSize, m_localFile
 * and m_downloaded, and the file roots must be initialized before localPath() can answer.
 */
#include "services/files/models/MatrixFile.h"
#include "services/files/models/FileUuid.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/MxcUri.h"
#include "services/files/bindings/MediaCalls.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "services/files/service/ChatMediaAccess.h"
#include "services/supabase/HttpClient.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace pellum::files {

namespace {

// Key of the content block that holds a voice message's duration and waveform; contentOf() writes
// it and fromEvent() checks it.
const QString kAudioExtension = QStringLiteral("org.matrix.msc1767.audio");

[[noreturn]] void typeError(const char* key, const char* expected)
{
    throw FormatError(std::string("MatrixFile: \"") + key + "\" is not " + expected);
}

//! The object under \a key, none when absent or null; FormatError for any other type.
std::optional<QJsonObject> objectAt(const QJsonObject& map, const char* key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    // A missing key reads as undefined and an explicit null as null; both count as absent, so only
    // a value of the wrong type is an error.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject())
        typeError(key, "an object");
    return value.toObject();
}

std::optional<QString> textAt(const QJsonObject& map, const char* key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        typeError(key, "text");
    return value.toString();
}

bool isInteger(const QJsonValue& value)
{
    // JSON has one number type, so 3.0 passes as an integer and 3.5 does not.
    return value.isDouble() && std::isfinite(value.toDouble()) && std::floor(value.toDouble()) == value.toDouble();
}

std::optional<std::int64_t> integerAt(const QJsonObject& map, const char* key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!isInteger(value))
        typeError(key, "an integer");
    return static_cast<std::int64_t>(value.toDouble());
}

// Returns nothing: its one effect is the FormatError for a waveform that is not an array of
// numbers. An absent waveform and an empty one both pass.
void checkWaveform(const QJsonObject& audio)
{
    const QJsonValue value = audio.value(QLatin1String("waveform"));
    if (value.isUndefined() || value.isNull())
        return;
    if (!value.isArray())
        typeError("waveform", "a list of numbers");
    for (const QJsonValue& v : value.toArray())
        if (!v.isDouble())
            typeError("waveform", "a list of numbers");
}

FileType kindOf(const QString& msgtype)
{
    if (msgtype == QLatin1String("m.image"))
        return FileType::image;
    if (msgtype == QLatin1String("m.video"))
        return FileType::video;
    if (msgtype == QLatin1String("m.audio"))
        return FileType::audio;
    if (msgtype == QLatin1String("m.file"))
        return FileType::document;
    return FileType::other;
}

// Used when the event states no MIME type. The choice also decides the extension of the cached
// copy: an "m.audio" without a type becomes audio/ogg and is stored as ".ogg".
QString fallbackMimeType(FileType kind)
{
    switch (kind) {
    case FileType::image:
        return QStringLiteral("image/jpeg");
    case FileType::video:
        return QStringLiteral("video/mp4");
    case FileType::audio:
        return QStringLiteral("audio/ogg");
    default:
        return QStringLiteral("application/octet-stream");
    }
}

// The reverse of kindOf() for content rebuilt from a ChatEvent. Stickers become images, and
// whatever has no media type of its own becomes "m.file".
QString msgtypeOf(chat::ChatContentType type)
{
    switch (type) {
    case chat::ChatContentType::image:
    case chat::ChatContentType::sticker:
        return QStringLiteral("m.image");
    case chat::ChatContentType::video:
        return QStringLiteral("m.video");
    case chat::ChatContentType::audio:
        return QStringLiteral("m.audio");
    default:
        return QStringLiteral("m.file");
    }
}

// Lenient where fromEvent() is strict: a thumbnail with odd fields gets defaults or is left out,
// so it cannot make the whole attachment fail.
std::shared_ptr<const MatrixFile> thumbnailFromInfo(const QJsonObject& info)
{
    const QJsonValue thumbnailFile = info.value(QLatin1String("thumbnail_file"));
    std::optional<QJsonObject> encrypted;
    QJsonValue url;
    // An encrypted thumbnail wins. Once thumbnail_file is an object, thumbnail_url is not
    // consulted, even if the object has no usable url.
    if (thumbnailFile.isObject()) {
        encrypted = thumbnailFile.toObject();
        url = encrypted->value(QLatin1String("url"));
    } else {
        url = info.value(QLatin1String("thumbnail_url"));
    }
    if (!url.isString())
        return {};
    const QJsonObject thumbInfo = info.value(QLatin1String("thumbnail_info")).toObject();
    const QJsonValue mime = thumbInfo.value(QLatin1String("mimetype"));
    const QJsonValue size = thumbInfo.value(QLatin1String("size"));
    return std::make_shared<const MatrixFile>(mime.isString() ? mime.toString() : QStringLiteral("image/jpeg"),
                                              url.toString(), QString(),
                                              isInteger(size) ? static_cast<std::int64_t>(size.toDouble()) : 0,
                                              encrypted);
}

// Gives -1 for a missing path or a directory and 0 for an empty file. Callers rely on the
// difference: "<= 0" means no usable copy, "< 0" means no file at all.
qint64 fileLength(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

//! Renames \a from to \a to, copying and deleting when a rename is refused (another volume).
void moveInto(const QString& from, const QString& to)
{
    // QFile::rename and QFile::copy both refuse to overwrite, so an existing target has to go
    // first.
    QFile::remove(to);
    if (QFile::rename(from, to))
        return;
    if (!QFile::copy(from, to))
        throw RecoverableError("MATRIX FILE: cannot move " + from.toStdString() + " to " + to.toStdString());
    QFile::remove(from);
}

//! The part file of one download, opened with the first piece of the body.
struct Sink
{
    explicit Sink(QString path) : file(std::move(path)) {}

    // Failures are remembered instead of thrown, since this runs inside the network callback;
    // finish() reports them. The received count grows even after a failed write, so the size limit
    // and progress keep working.
    void write(const QByteArray& piece)
    {
        if (!opened) {
            opened = true;
            failed = !QDir().mkpath(QFileInfo(file.fileName()).absolutePath())
                || !file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
        if (!failed && file.write(piece) != piece.size())
            failed = true;
        received += piece.size();
    }
    //! Closes the file, making it (empty) when the body had no bytes; a failed write throws.
    void finish()
    {
        // An empty body brings no piece, so an empty write creates the file that is moved into
        // place later.
        if (!opened)
            write({});
        if (failed || !file.flush())
            throw RecoverableError("MATRIX FILE: cannot write " + file.fileName().toStdString() + ": "
                                   + file.errorString().toStdString());
        // Closed before the caller renames the file, which some platforms refuse while it is open.
        file.close();
    }
    void discard()
    {
        file.close();
        QFile::remove(file.fileName());
    }

    QFile file;
    bool opened = false;
    bool failed = false;
    qint64 received = 0;
};

} // namespace

MatrixFile::MatrixFile(QString mimetype, std::optional<QString> url, QString name, std::optional<std::int64_t> size,
                       std::optional<QJsonObject> encryptionInfo, std::shared_ptr<const MatrixFile> thumbnail)
    : m_url(std::move(url)), m_name(std::move(name)), m_mimetype(std::move(mimetype)), m_size(size.value_or(0)),
      m_thumbnail(std::move(thumbnail)), m_encryptionInfo(std::move(encryptionInfo))
{
    // Without a url there is no media id to name the file by, so it gets an id that stays the same
    // for this object's local path.
    if (!m_url)
        m_localId = newFileUuid();
}

// Writes the event in the shape fromEvent() reads, so both ways of making a MatrixFile share one
// set of rules.
QJsonObject MatrixFile::contentOf(const chat::ChatEvent& event)
{
    QJsonObject content{{QStringLiteral("msgtype"), msgtypeOf(event.contentType())},
                        {QStringLiteral("body"), event.content()}};
    const auto& info = event.mediaInfo();
    if (info && info->fileName())
        content.insert(QStringLiteral("filename"), *info->fileName());
    if (event.mediaUrl())
        content.insert(QStringLiteral("url"), *event.mediaUrl());
    QJsonObject infoJson = info ? info->toJson() : QJsonObject();
    if (info && info->thumbnailFile())
        infoJson.insert(QStringLiteral("thumbnail_file"), *info->thumbnailFile());
    content.insert(QStringLiteral("info"), infoJson);
    if (info && info->file())
        content.insert(QStringLiteral("file"), *info->file());
    // The extension block is written only when there is a waveform; a duration alone does not
    // create it.
    if (const auto* audio = dynamic_cast<const chat::ChatAudioInfo*>(info.get()); audio && audio->waveform()) {
        QJsonObject extension;
        if (audio->duration())
            extension.insert(QStringLiteral("duration"), double(*audio->duration()));
        QJsonArray waveform;
        for (std::int64_t v : *audio->waveform())
            waveform.append(double(v));
        extension.insert(QStringLiteral("waveform"), waveform);
        content.insert(kAudioExtension, extension);
    }
    return content;
}

MatrixFile MatrixFile::fromChatEvent(const chat::ChatEvent& event)
{
    return fromEvent(contentOf(event));
}

// Absent fields get defaults, while a field of the wrong type throws FormatError. An absent url is
// accepted and gives a file that cannot be downloaded.
MatrixFile MatrixFile::fromEvent(const QJsonObject& content)
{
    const QJsonObject info = objectAt(content, "info").value_or(QJsonObject());
    const FileType kind = kindOf(content.value(QLatin1String("msgtype")).toString());
    const std::optional<QJsonObject> file = objectAt(content, "file");
    // With a "file" object the attachment is encrypted and its url stands inside; a top-level url
    // is then ignored.
    const std::optional<QString> url = file ? textAt(*file, "url") : textAt(content, "url");
    const std::optional<QString> filename = textAt(content, "filename");
    const std::optional<QString> body = textAt(content, "body");
    const std::optional<QString> mimetype = textAt(info, "mimetype");
    const std::optional<std::int64_t> size = integerAt(info, "size");
    // Validated only: the views read these from the stored event.
    const std::optional<QJsonObject> audio = objectAt(content, kAudioExtension.toLatin1().constData());
    // The extension's duration is checked only if info has no such key, as info takes precedence.
    if (!info.contains(QLatin1String("duration")) && audio)
        integerAt(*audio, "duration");
    integerAt(info, "duration");
    integerAt(info, "w");
    integerAt(info, "h");
    if (audio)
        checkWaveform(*audio);
    // The name is the filename, else the body, else empty. The "file" object is kept whole,
    // because fetch() hands it to the decryption.
    MatrixFile made(mimetype.value_or(fallbackMimeType(kind)), url, filename.value_or(body.value_or(QString())), size,
                    file, thumbnailFromInfo(info));
    return made;
}

MatrixFile MatrixFile::fromMxcUri(const QString& uri)
{
    // This type matches no image, video or audio container and the name is empty, so extension()
    // is empty and the cached file is named by the media id alone.
    MatrixFile made(QStringLiteral("application/octet-stream"), uri, QString());
    return made;
}

std::optional<MatrixFile::MxcParts> MatrixFile::mxcParts() const
{
    if (!m_url)
        return std::nullopt;
    const auto uri = chat::MxcUri::parse(*m_url);
    if (!uri)
        return std::nullopt;
    return MxcParts{uri->serverName(), uri->mediaId()};
}

// The MIME type decides first and the name is a fallback, so a file called "a.txt" with type
// image/png gets ".png". The result is part of the cache path: changing these rules makes copies
// cached under the former name go unfound.
QString MatrixFile::extension() const
{
    if (const auto image = fromMimeType<ImageContainer>(m_mimetype))
        return QLatin1Char('.') + files::extension(*image);
    if (const auto video = fromMimeType<VideoContainer>(m_mimetype))
        return QLatin1Char('.') + files::extension(*video);
    if (const auto audio = fromMimeType<AudioContainer>(m_mimetype))
        return QLatin1Char('.') + files::extension(*audio);
    static const QRegularExpression kShort(QStringLiteral("^[a-z0-9]+$"));
    const qsizetype dot = m_name.lastIndexOf(QLatin1Char('.'));
    // Leaves out names with only a leading dot (".profile") or a trailing one ("notes.").
    // "Report.PDF" gives ".pdf" and "archive.tar.gz" gives ".gz"; a part longer than eight
    // characters gives nothing.
    if (dot > 0 && dot < m_name.size() - 1) {
        const QString part = m_name.mid(dot + 1).toLower();
        if (part.size() <= 8 && kShort.match(part).hasMatch())
            return QLatin1Char('.') + part;
    }
    return {};
}

QString MatrixFile::attachmentName() const
{
    // The sender's name is used unchanged if it has 1 to 128 characters and no line break;
    // otherwise the media id or local id plus the extension stands in.
    if (!m_name.isEmpty() && m_name.size() <= 128 && !m_name.contains(QLatin1Char('\n'))
        && !m_name.contains(QLatin1Char('\r')))
        return m_name;
    const auto parts = mxcParts();
    return (parts ? parts->mediaId : m_localId) + extension();
}

// Names the file in log lines: the quoted name, else the url.
QString MatrixFile::label() const
{
    if (!m_name.isEmpty())
        return QLatin1Char('"') + m_name + QLatin1Char('"');
    return m_url.value_or(QStringLiteral("<unknown>"));
}

// Answers none for anything that goes wrong, exceptions included, and also before the roots are
// initialized; callers that can wait initialize them first.
std::optional<QString> MatrixFile::localPath(const FileStorage& storage) const
{
    try {
        if (!storage.paths)
            return std::nullopt;
        FilePaths& paths = *storage.paths;
        if (!paths.isInitialized())
            return std::nullopt;
        // The path follows from server, media id and extension alone, so separate objects for the
        // same attachment find the same copy: media id "abc" with image/png is "abc.png" in its
        // server's directory.
        if (const auto parts = mxcParts()) {
            const ChatPaths chat = paths.storage().chat();
            const QString path = chat.media(parts->server).file(parts->mediaId + extension());
            // The grammar already keeps both parts to one plain segment; this is the guard
            // should it ever widen.
            if (!liesInside(chat.directory(), path))
                return std::nullopt;
            return path;
        }
        // Without a parsable media address the file goes to the temporary directory. If a url was
        // given but does not parse, there is no local id and each call returns a new path.
        return paths.temp().file((m_localId.isEmpty() ? newFileUuid() : m_localId) + extension());
    } catch (...) {
        return std::nullopt;
    }
}

bool MatrixFile::isLocallyCached(const FileStorage& storage) const
{
    const auto path = localPath(storage);
    // An empty file counts as not cached, the same test fill() uses before it fetches.
    return path && fileLength(*path) > 0;
}

// Picks up a copy already on disk and never uses the network; with no copy it ends quietly and
// m_localFile stays unset. The storage is taken by value so that it lives in the coroutine across
// each wait.
Future<void> MatrixFile::loadLocal(FileStorage storage)
{
    if (m_localFile || !storage.paths)
        co_return;
    FilePaths& paths = *storage.paths;
    if (!paths.isInitialized()) {
        Future<void> started = paths.initialize();
        co_await started;
    }
    const auto path = localPath(storage);
    if (!path || fileLength(*path) <= 0)
        co_return;
    Future<std::shared_ptr<AppFile>> made = AppFile::fromFile(storage.media, *path, attachmentName());
    // The members change only after the detection has succeeded; if it throws, the object stays as
    // it was and the exception reaches the caller.
    m_localFile = co_await made;
    m_downloaded = true;
}

// Resolves to true once m_localFile is set. Failures of the transfer are logged and give false,
// and a file over maxBytes gives false with its size in m_refusedSize. This object and access,
// which is held by reference, must outlive the returned future.
Future<bool> MatrixFile::download(FileStorage storage, const ChatMediaAccess& access, Progress onProgress,
                                  std::optional<std::int64_t> maxBytes)
{
    m_maxBytes = maxBytes;
    m_refusedSize.reset();
    if (m_downloaded && m_localFile && !(maxBytes && m_localFile->size() > *maxBytes))
        co_return true;
    // Already loaded but over this call's limit: with 5000 bytes loaded and a limit of 4000 the
    // answer is false and the refused size 5000. The loaded file is kept.
    if (m_downloaded && m_localFile) {
        m_refusedSize = m_localFile->size();
        co_return false;
    }
    if (!mxcParts() || !storage.paths)
        co_return false;
    FilePaths& paths = *storage.paths;
    if (!paths.isInitialized()) {
        Future<void> started = paths.initialize();
        co_await started;
    }
    const auto cachePath = localPath(storage);
    if (!cachePath)
        co_return false;
    // A fresh suffix for each call keeps two downloads of the same attachment from writing into
    // one part file. Both working files lie beside the cache path, so moving them into place is
    // normally a plain rename.
    const QString unique = newFileUuid();
    Transfer transfer{*cachePath, *cachePath + QLatin1Char('.') + unique + QStringLiteral(".part"),
                      *cachePath + QLatin1Char('.') + unique + QStringLiteral(".enc")};
    bool ready = false;
    Future<bool> filling = fill(access, storage.media, transfer, std::move(onProgress));
    try {
        ready = co_await filling;
    } catch (...) {
        qCCritical(lcFiles).noquote() << logging::text("Download of " + label().toStdString() + " failed", std::current_exception());
        // A decryption that broke off may have left part of its output here, and any non-empty
        // file at this path would later pass for a cached copy.
        QFile::remove(transfer.cachePath);
        ready = false;
    }
    // Runs after success, refusal and failure alike. A working file already moved or never made is
    // simply not there to remove.
    QFile::remove(transfer.partPath);
    QFile::remove(transfer.encryptedPath);
    co_return ready;
}

Future<bool> MatrixFile::fill(const ChatMediaAccess& access, MediaCalls media, Transfer transfer, Progress onProgress)
{
    // A non-empty cached copy skips the network. An empty attachment is therefore fetched again on
    // each new download, and the zero length is accepted below.
    if (fileLength(transfer.cachePath) <= 0) {
        Future<bool> fetching = fetch(access, transfer, onProgress);
        if (!co_await fetching)
            co_return false;
    }
    const qint64 length = fileLength(transfer.cachePath);
    if (length < 0)
        co_return false;
    if (m_maxBytes && length > *m_maxBytes) {
        // Only a copy the chat cached before can be this long; it stays the chat's.
        m_refusedSize = length;
        // Returned, not thrown: after an exception download() would delete the cached copy.
        co_return false;
    }
    Future<std::shared_ptr<AppFile>> made = AppFile::fromFile(media, transfer.cachePath, attachmentName());
    m_localFile = co_await made;
    m_downloaded = true;
    // Reports the end also for a cached copy or an undeclared size, where no progress came before.
    if (onProgress)
        onProgress(1.0);
    co_return true;
}

// Refusals (no token, no client, over the limit, a status other than 200) give false; broken
// transfers and write errors throw, which download() logs and cleans up after.
Future<bool> MatrixFile::fetch(const ChatMediaAccess& access, Transfer transfer, Progress onProgress)
{
    const auto token = access.bearerToken ? access.bearerToken() : std::nullopt;
    supabase::HttpClient* http = access.http ? access.http() : nullptr;
    if (!token || !http || !access.homeserver)
        co_return false;
    const auto uri = chat::MxcUri::parse(m_url.value_or(QString()));
    if (!uri)
        co_return false;
    const chat::MediaDownload download = chat::MediaDownload::forHomeserver(access.homeserver(), token, *uri);
    supabase::HttpRequest request;
    request.url = download.url;
    for (const auto& [name, value] : download.headers)
        request.headers.emplace_back(name, value);
    // The chat client's own limit for media downloads.
    request.timeout = std::chrono::minutes(2);
    // The sink, the flag and the abort handle are shared, since the callback moves away with the
    // request while this coroutine still reads them.
    auto sink = std::make_shared<Sink>(transfer.partPath);
    // The size declared by the event, used just for the progress fraction; 0 means unknown and no
    // fractions are reported.
    const std::int64_t expected = m_size;
    const std::optional<std::int64_t> maxBytes = m_maxBytes;
    auto abort = std::make_shared<std::function<void()>>();
    request.abort = abort;
    auto stopped = std::make_shared<bool>(false);
    // Only the bytes of a 2xx reply arrive here; the part file is made with the first.
    // Past the limit the transfer is broken off: what a sender declares is no bound.
    request.onChunk = [sink, expected, onProgress, maxBytes, abort, stopped](const QByteArray& piece) {
        // Pieces that still arrive after the stop are dropped, so the part file and the count do
        // not grow further.
        if (*stopped)
            return;
        sink->write(piece);
        // Checked after the write, so the count can pass the limit by up to one piece: with a
        // limit of 1000 and pieces of 600, the second makes 1200 and stops. A body of exactly the
        // limit is accepted.
        if (maxBytes && sink->received > *maxBytes) {
            *stopped = true;
            if (*abort)
                (*abort)();
            return;
        }
        // Clamped because the body can be longer than declared: 300 bytes of a declared 200 report
        // 1.0.
        if (expected > 0 && onProgress)
            onProgress(std::clamp(double(sink->received) / double(expected), 0.0, 1.0));
    };
    Future<supabase::HttpResponse> sent = http->send(std::move(request));
    const supabase::HttpResponse response = co_await sent;
    // Has to come before the network check, so that a deliberate stop is not reported as a failed
    // connection.
    if (*stopped) {
        sink->discard();
        bool lengthStated = false;
        const qint64 stated = response.header("Content-Length").toLongLong(&lengthStated);
        // The stated length is preferred when it is larger than what came: 1200 received of a
        // stated 5000 gives 5000. Without a usable header the result is 1200, which is only a
        // lower bound.
        m_refusedSize = lengthStated && stated > sink->received ? stated : sink->received;
        qCWarning(lcFiles).noquote() << logging::text("Download of " + label().toStdString() + " stopped past "
                           + std::to_string(*maxBytes) + " bytes");
        co_return false;
    }
    if (response.status == 0 || response.incomplete)
        throw RecoverableError("MATRIX FILE: " + response.networkError.toStdString());
    // Other 2xx replies, such as a partial 206, are refused too. Their bytes may already be in the
    // part file, hence the discard.
    if (response.status != 200) {
        sink->discard();
        qCWarning(lcFiles).noquote() << logging::text("Download of " + label().toStdString() + " failed with HTTP "
                           + std::to_string(response.status));
        co_return false;
    }
    sink->finish();
    // A connection that closes early can still end without an error, and a request the
    // network stack resent after a broken start delivers its body again after the first
    // bytes: a body of another length than the stated one is a broken transfer, never a
    // cached file.
    bool lengthStated = false;
    const qint64 promised = response.header("Content-Length").toLongLong(&lengthStated);
    // Skipped for an encoded reply, whose stated length counts the encoded bytes and may differ
    // from the bytes received here.
    if (lengthStated && response.header("Content-Encoding").isEmpty() && sink->received != promised)
        throw RecoverableError(sink->received < promised ? "MATRIX FILE: the connection closed before the whole file came"
                                                         : "MATRIX FILE: more bytes came than the file has");
    if (!m_encryptionInfo) {
        // The cache path is filled only after the length check, so a short or doubled body never
        // gets that name.
        moveInto(transfer.partPath, transfer.cachePath);
        co_return true;
    }
    if (!access.decryptFile)
        throw StateError("MATRIX FILE: no decryption for encrypted attachments");
    // The encrypted bytes wait under their own name while the decryption writes to the cache path;
    // download() removes them afterwards.
    moveInto(transfer.partPath, transfer.encryptedPath);
    const QString fileJson = QString::fromUtf8(QJsonDocument(*m_encryptionInfo).toJson(QJsonDocument::Compact));
    Future<void> decrypted = access.decryptFile(transfer.encryptedPath, transfer.cachePath, fileJson);
    co_await decrypted;
    co_return true;
}

std::size_t qHash(const MatrixFile& file, std::size_t seed)
{
    // Hashes key() alone, so files that compare equal must have equal keys, or hash containers
    // would miss them.
    return qHash(file.key(), seed);
}

} // namespace pellum::files
