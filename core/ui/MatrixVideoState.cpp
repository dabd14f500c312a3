/*
 * Finds or makes the still of a chat video as a chain of asynchronous steps. A changed input
 * queues a reload, which resets the outputs and runs resolve; that looks at the remembered
 * resolutions, then asks for the sender's thumbnail, and falls back to a still generated from the
 * video. An answer carries the value m_generation had when its work began and is not shown once
 * that counter has moved on. Input changes before componentComplete start nothing.
 */
#include "core/ui/MatrixVideoState.h"

#include "core/logging/LogCategories.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/VideoThumbnailUtils.h"

#include <QtCore/QFileInfo>
#include <QtQml/QQmlEngine>

namespace pellum::ui {

MatrixVideoState::MatrixVideoState(QObject* parent)
    : MatrixVideoState(nullptr, nullptr, {}, parent)
{
    m_filesFromEngine = true;
}

MatrixVideoState::MatrixVideoState(ChatMediaFiles* files, VideoFrameExtractor* extractor,
                                   const VideoStillsFolder* stills, QObject* parent)
    : QObject(parent), m_files(files), m_extractor(extractor), m_stillsFolder(stills ? stills->root() : QString()),
      m_stillsMemory(stills ? stills->memory() : nullptr)
{
    // Listening to the object's own signal also catches the MEMBER properties, which have no
    // setter here that could call inputChanged.
    connect(this, &MatrixVideoState::inputsChanged, this, &MatrixVideoState::inputChanged);
}

MatrixVideoState::~MatrixVideoState()
{
    // A QPointer is cleared only in ~QObject, so until then the raised counter is what marks a
    // pending answer as stale.
    ++m_generation;
}

void MatrixVideoState::setContentUri(const QString& uri)
{
    if (uri == m_contentUri)
        return;
    m_contentUri = uri;
    emit inputsChanged();
}

void MatrixVideoState::setLocalPath(const QString& path)
{
    if (path == m_localPath)
        return;
    m_localPath = path;
    emit inputsChanged();
}

QString MatrixVideoState::formatDuration(double ms)
{
    // The negated test also turns away NaN, which would pass "ms <= 0" and reach the integer cast.
    if (!(ms > 0))
        return {};
    const qint64 total = qint64(ms);
    // Whole hours are dropped: 3725000 ms is 62 minutes and 5 seconds, and 62 % 60 gives "02:05".
    // Anything from 1 to 999 ms reads "00:00".
    const qint64 minutes = (total / 60000) % 60;
    const qint64 seconds = (total / 1000) % 60;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString MatrixVideoState::cacheKey() const
{
    if (!m_thumbnailUri.isEmpty())
        return m_thumbnailUri;
    if (!m_thumbnailName.isEmpty())
        return m_thumbnailName;
    return QStringLiteral("event:") + m_eventId;
}

ChatMediaFile MatrixVideoState::videoFile() const
{
    // A size of 0 is passed on as known; only a negative one becomes "no size".
    return {m_contentUri, m_fileName, m_fileSize < 0 ? std::nullopt : std::optional<qint64>(qint64(m_fileSize)), m_encrypted};
}

ChatMediaFile MatrixVideoState::thumbnailFile() const
{
    return {m_thumbnailUri, m_thumbnailName, std::nullopt, m_encrypted};
}

// The synchronous attempt for a new view. True means the state is settled, which includes a
// remembered failure, so the caller must not go on to resolve.
bool MatrixVideoState::showImmediate()
{
    ChatMediaFiles* files = m_files;
    if (hasThumbnail() && files) {
        const auto cached = files->locallyCached(thumbnailFile());
        if (cached && QFileInfo(*cached).isFile()) {
            m_thumbnailPath = *cached;
            emit stateChanged();
            return true;
        }
    }
    // Two optionals are nested here: an empty outer one is a miss, while an outer one holding
    // nothing is a remembered failure and sets m_failed.
    if (const auto hit = files ? files->videoThumbnailResolutions().take(cacheKey()) : std::nullopt) {
        m_thumbnailPath = hit->value_or(QString());
        m_failed = !hit->has_value();
        emit stateChanged();
        return true;
    }
    return false;
}

void MatrixVideoState::componentComplete()
{
    // One that QML made knows its engine by now.
    if (m_filesFromEngine) {
        m_files = QmlProgramObjects::provided<ChatMediaFiles>(qmlEngine(this));
        m_extractor = QmlProgramObjects::provided<VideoFrameExtractor>(qmlEngine(this));
        if (const auto* folder = QmlProgramObjects::provided<VideoStillsFolder>(qmlEngine(this))) {
            m_stillsFolder = folder->root();
            m_stillsMemory = folder->memory();
        }
    }
    m_complete = true;
    // Recorded before the first lookup, so a later reload with the same three values does nothing.
    // The line breaks keep "ab" + "c" apart from "a" + "bc".
    m_shown = m_eventId + QLatin1Char('\n') + m_contentUri + QLatin1Char('\n') + m_localPath;
    if (!showImmediate())
        resolve();
}

void MatrixVideoState::inputChanged()
{
    // QML assigns the initial properties one by one before completion, and componentComplete then
    // does the first lookup for all of them.
    if (!m_complete || m_reloadQueued)
        return;
    // Several inputs usually change together; look at them after the current frame.
    m_reloadQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared first, so that an input changed by a listener during reset or resolve can queue
        // another reload.
        m_reloadQueued = false;
        const QString shown = m_eventId + QLatin1Char('\n') + m_contentUri + QLatin1Char('\n') + m_localPath;
        // The event, content address and local path decide whether to start over; a new maxWidth
        // or duration alone does not.
        if (shown == m_shown)
            return;
        m_shown = shown;
        // The flags must be cleared before resolve, because makeFallback returns at once while one
        // of them is set.
        reset();
        resolve();
    }, Qt::QueuedConnection);
}

void MatrixVideoState::reset()
{
    ++m_generation;
    m_thumbnailPath.clear();
    m_picture = QImage();
    m_hasBytes = false;
    m_failed = false;
    m_generating = false;
    emit stateChanged();
}

void MatrixVideoState::resolve()
{
    const unsigned generation = ++m_generation;
    ChatMediaFiles* files = m_files;
    if (const auto hit = files ? files->videoThumbnailResolutions().take(cacheKey()) : std::nullopt) {
        m_thumbnailPath = hit->value_or(QString());
        m_failed = !hit->has_value();
        emit stateChanged();
        return;
    }
    if (!hasThumbnail() || !files)
        return makeFallback();
    QPointer<MatrixVideoState> self(this);
    const QString key = cacheKey();
    ChatMediaFiles::PathFuture answer = files->resolveChatMedia(thumbnailFile());
    // Both the object and the store are held weakly, as either may be gone when the answer
    // arrives.
    answer.onComplete([self, files = m_files, generation, answer, key] {
        if (!self || self->m_generation != generation)
            return;
        const std::optional<QString> path = answer.hasError() ? std::nullopt : answer.result();
        // A failed download is not stored as a failure, since the video itself may still yield a
        // picture.
        if (!path)
            return self->makeFallback();
        // The key from the start of the request is used: inputs may have changed since, with their
        // reload still queued.
        if (files)
            files->videoThumbnailResolutions().store(key, path);
        self->m_thumbnailPath = *path;
        emit self->stateChanged();
    });
}

void MatrixVideoState::makeFallback()
{
    // Allows one generation at a time, keeps a still already made, and does not retry a failure
    // until reset clears it.
    if (m_generating || m_hasBytes || m_failed)
        return;
    VideoThumbnailRequest request{m_eventId, {}, m_maxWidth > 0 ? m_maxWidth : kDefaultMaxWidth, m_roomId, videoFile(), {},
                                  m_files, m_extractor, m_stillsFolder, m_stillsMemory};
    // Only a file this program is sending is read straight from its path.
    if (!m_localPath.isEmpty() && OwnMediaPaths::isOwn(m_localPath) && QFileInfo(m_localPath).isFile()) {
        request.source = m_localPath;
    } else if (ChatMediaFiles* files = m_files) {
        if (const auto download = files->downloadRequest(request.file)) {
            request.source = download->url;
            request.headers = download->headers;
        }
    }
    // With neither a local file nor a download address, the failure is kept in this object and not
    // written to the cache.
    if (request.source.isEmpty()) {
        m_generating = false;
        m_failed = true;
        emit stateChanged();
        return;
    }
    m_generating = true;
    emit stateChanged();
    // The counter is read, not raised, because the fallback continues the same lookup.
    const unsigned generation = m_generation;
    const QString key = cacheKey();
    QPointer<MatrixVideoState> self(this);
    VideoThumbnailUtils::BytesFuture answer = VideoThumbnailUtils::generate(request);
    answer.onComplete([self, files = m_files, generation, key, answer] {
        const bool error = answer.hasError();
        if (error)
            qCWarning(lcUi).noquote() << "MatrixVideo: FFmpeg thumbnail generation failed";
        // An error says something about the video rather than this view, so it is remembered even
        // when the view has moved on or is gone.
        if (!self || self->m_generation != generation) {
            if (error && files)
                files->videoThumbnailResolutions().store(key, std::nullopt);
            return;
        }
        self->onGenerated(key, error ? std::nullopt : answer.result());
    });
}

void MatrixVideoState::onGenerated(const QString& key, const std::optional<QByteArray>& bytes)
{
    m_generating = false;
    m_hasBytes = bytes.has_value() && !bytes->isEmpty();
    m_picture = m_hasBytes ? QImage::fromData(*bytes) : QImage();
    m_failed = !m_hasBytes;
    // Only failures are stored here, as the cache holds file paths and a generated still arrives
    // as bytes.
    if (!m_hasBytes && m_files)
        m_files->videoThumbnailResolutions().store(key, std::nullopt);
    emit stateChanged();
}

void MatrixVideoState::thumbnailUnreadable()
{
    // The path is cleared and announced first, so the view lets go of the unreadable file even if
    // makeFallback returns early.
    m_thumbnailPath.clear();
    emit stateChanged();
    makeFallback();
}

} // namespace pellum::ui
