/*
 * Plays one media at a time through the playback library and turns its callbacks into signals and
 * futures. The two library callbacks just queue a call: onRenderUpdate announces new frames and
 * drainEvents reads the event queue. The play state is not set by the commands but follows the
 * pause and end-of-file values the library reports, which updatePlaying merges. The future from
 * open normally ends through those events too. After dispose the handle is null, and the other
 * calls do nothing or fail.
 */
#include "core/ui/MpvVideoPlayer.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "core/ui/MpvLibrary.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtNetwork/QHostAddress>

#include <clocale>
#include <cmath>
#include <stdexcept>

namespace pellum::ui {

namespace {

enum PlayerProperty : std::uint64_t { kPause = 1, kTimePos, kDuration, kEofReached };

} // namespace

QList<QPair<QByteArray, QByteArray>> MpvVideoPlayer::playerOptions(const Options& options)
{
    // idle keeps the player alive with nothing loaded, pause makes a media open stopped, which
    // matches the initial m_paused, and keep-open holds the file at its end, so eof-reached can be
    // reported instead of the file closing.
    QList<QPair<QByteArray, QByteArray>> all{
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"terminal", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osc", "no"},
        {"idle", "yes"},
        {"pause", "yes"},
        {"keep-open", "yes"},
        {"load-unsafe-playlists", "no"},
        {"hwdec", "no"},
        // Nested sources (playlists, segment lists) may only reach files and plain http,
        // which the loopback stream is.
        {"demuxer-lavf-o", "protocol_whitelist=[file,http,tcp]"},
    };
    all.append(qMakePair(QByteArray("vo"), QByteArray(options.headless ? "null" : "libmpv")));
    if (options.headless)
        all.append(qMakePair(QByteArray("ao"), QByteArray("null")));
    return all;
}

bool MpvVideoPlayer::isAllowedSource(const QString& source)
{
    if (source.startsWith(QLatin1Char('/')))
        return QFileInfo(source).isFile();
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty())
        return false;
    // The host must be a literal address: a host name such as localhost gives a null QHostAddress
    // and is refused without a lookup.
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

// The order matters: options go in before initialize, the renderer is made before any media can be
// opened, and the callbacks are set once the object they point to exists.
std::unique_ptr<MpvVideoPlayer> MpvVideoPlayer::create(Options options)
{
    const MpvLibrary& lib = MpvLibrary::get();
    if (!lib.ready)
        return {};
    // The library refuses to start unless numbers are read and written the C way.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = lib.create();
    if (!handle)
        return {};
    for (const auto& [name, value] : playerOptions(options)) {
        if (lib.set_option_string(handle, name.constData(), value.constData()) < 0) {
            qCWarning(lcUi).noquote() << "VIDEO: the player refused option" << name;
            // Until the player object exists nothing else owns the handle, so the failing paths
            // have to end it themselves.
            lib.terminate_destroy(handle);
            return {};
        }
    }
    if (lib.initialize(handle) < 0) {
        lib.terminate_destroy(handle);
        return {};
    }
    // From here the destructor frees the handle, which is why the later failure just returns.
    std::unique_ptr<MpvVideoPlayer> player(new MpvVideoPlayer(handle));
    if (!options.headless) {
        // Frames are drawn by the software renderer into the surface's picture; the
        // context must exist before a media opens, or the library disables the video.
        const char* kind = MPV_RENDER_API_TYPE_SW;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(kind)}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (lib.render_context_create(&player->m_render, handle, params) < 0) {
            qCWarning(lcUi).noquote() << "VIDEO: the player has no software renderer";
            return {};
        }
        // The library forbids calling back into it from this callback, so the work is queued to
        // the object's thread.
        lib.render_context_set_update_callback(
            player->m_render,
            [](void* self) {
                QMetaObject::invokeMethod(static_cast<MpvVideoPlayer*>(self), &MpvVideoPlayer::onRenderUpdate, Qt::QueuedConnection);
            },
            player.get());
    }
    lib.observe_property(handle, kPause, "pause", MPV_FORMAT_FLAG);
    lib.observe_property(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    lib.observe_property(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
    lib.observe_property(handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);
    lib.set_wakeup_callback(
        handle,
        [](void* self) {
            // From the library's thread: the events are read on the UI thread. A queued
            // call to an object deleted meanwhile is dropped.
            QMetaObject::invokeMethod(static_cast<MpvVideoPlayer*>(self), &MpvVideoPlayer::drainEvents, Qt::QueuedConnection);
        },
        player.get());
    return player;
}

MpvVideoPlayer::MpvVideoPlayer(mpv_handle* handle) : m_handle(handle) {}

// The render context must be freed before the handle it was made from. Without an earlier dispose,
// terminate_destroy blocks this thread until the player has ended.
MpvVideoPlayer::~MpvVideoPlayer()
{
    const MpvLibrary& lib = MpvLibrary::get();
    if (m_render)
        lib.render_context_free(m_render);
    if (m_handle) {
        lib.set_wakeup_callback(m_handle, nullptr, nullptr);
        lib.terminate_destroy(m_handle);
    }
}

// Arrives as a queued call, so dispose may have freed the renderer since it was posted; hence the
// null check.
void MpvVideoPlayer::onRenderUpdate()
{
    // The library asks to be told that its call was heard; only a new frame is drawn.
    if (m_render && (MpvLibrary::get().render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        emit frameReady();
}

bool MpvVideoPlayer::renderFrame(QImage& target)
{
    if (!m_render || target.isNull() || target.format() != QImage::Format_RGB32)
        return false;
    const MpvLibrary& lib = MpvLibrary::get();
    int size[2] = {target.width(), target.height()};
    // On little-endian machines RGB32 pixels lie in memory as blue, green, red and an unused byte,
    // which is this layout; images of another format are refused above.
    const char* format = "bgr0";
    std::size_t stride = std::size_t(target.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format)},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, target.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return lib.render_context_render(m_render, params) >= 0;
}

Future<void> MpvVideoPlayer::open(QString source)
{
    if (!m_handle)
        return Future<void>::failed(std::make_exception_ptr(std::runtime_error("The player was disposed")));
    if (!isAllowedSource(source))
        return Future<void>::failed(std::make_exception_ptr(std::runtime_error("The player may not open this source")));
    // Only one opening can be pending: the earlier future is failed here, because emplace replaces
    // its completer and would leave its caller without this reason.
    if (m_opening && !m_opening->isCompleted())
        m_opening->completeError(std::runtime_error("Another media was opened"));
    m_opening.emplace();
    m_atEnd = false;
    const QByteArray path = source.toUtf8();
    const char* load[] = {"loadfile", path.constData(), "replace", nullptr};
    // Success here means just that the command was accepted; the loading goes on in the library
    // and its outcome arrives as an event.
    if (MpvLibrary::get().command(m_handle, load) < 0)
        m_opening->completeError(std::runtime_error("The player could not open the media"));
    return m_opening->future();
}

// Requests the change; m_paused follows when the library reports the property.
void MpvVideoPlayer::setPaused(bool paused)
{
    if (!m_handle)
        return;
    int flag = paused ? 1 : 0;
    MpvLibrary::get().set_property(m_handle, "pause", MPV_FORMAT_FLAG, &flag);
}

void MpvVideoPlayer::playOrPause()
{
    if (!m_handle)
        return;
    if (m_playing) {
        setPaused(true);
        return;
    }
    // m_playing is false both when paused and at the end; a finished media has to go back to the
    // start, or resuming would have nothing left to play.
    if (m_atEnd)
        seek(std::chrono::milliseconds(0));
    setPaused(false);
}

void MpvVideoPlayer::pause()
{
    setPaused(true);
}

void MpvVideoPlayer::seek(std::chrono::milliseconds position)
{
    if (!m_handle)
        return;
    // Seconds with three decimals, so 1500 ms becomes 1.500, written with a point whatever the
    // locale.
    const QByteArray at = QByteArray::number(double(position.count()) / 1000.0, 'f', 3);
    const char* args[] = {"seek", at.constData(), "absolute", "exact", nullptr};
    MpvLibrary::get().command(m_handle, args);
}

Future<void> MpvVideoPlayer::dispose()
{
    if (!m_handle)
        return Future<void>::ready();
    // The handle leaves the object first, so a second dispose is ready at once. The worker gets
    // just the handle, not this object, which may therefore be deleted before the player has
    // ended.
    mpv_handle* handle = std::exchange(m_handle, nullptr);
    const MpvLibrary& lib = MpvLibrary::get();
    // The renderer goes first, on this thread, as the library requires.
    if (m_render)
        lib.render_context_free(std::exchange(m_render, nullptr));
    lib.set_wakeup_callback(handle, nullptr, nullptr);
    if (m_opening && !m_opening->isCompleted())
        m_opening->completeError(std::runtime_error("The player was disposed"));
    // Ending the player waits for its threads: off the UI thread.
    return async::runOnWorker([handle] { MpvLibrary::get().terminate_destroy(handle); });
}

void MpvVideoPlayer::updatePlaying()
{
    const bool playing = !m_paused && !m_atEnd;
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

// One wakeup can stand for several events, so the queue is read until it is empty.
void MpvVideoPlayer::drainEvents()
{
    const MpvLibrary& lib = MpvLibrary::get();
    // Tested on each turn because a slot run by one of the signals below may dispose the player.
    while (m_handle) {
        // A zero timeout never blocks. The event belongs to the library and stays valid until the
        // next wait_event on this handle.
        const mpv_event* event = lib.wait_event(m_handle, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            if (m_opening && !m_opening->isCompleted())
                m_opening->complete();
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            // A file also ends when it is replaced or stopped; those reasons must not fail the
            // opening.
            if (end->reason == MPV_END_FILE_REASON_ERROR && m_opening && !m_opening->isCompleted())
                m_opening->completeError(std::runtime_error("The player could not open the media"));
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            if (m_opening && !m_opening->isCompleted())
                m_opening->completeError(std::runtime_error("The player stopped"));
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(event->data);
            // A property with no value, such as the duration with nothing loaded, comes with
            // another format and no data, so the format is tested before data is read.
            if (property->format == MPV_FORMAT_FLAG && event->reply_userdata == kPause) {
                m_paused = *static_cast<const int*>(property->data) != 0;
                updatePlaying();
            } else if (property->format == MPV_FORMAT_FLAG && event->reply_userdata == kEofReached) {
                m_atEnd = *static_cast<const int*>(property->data) != 0;
                updatePlaying();
            } else if (property->format == MPV_FORMAT_DOUBLE && event->reply_userdata == kTimePos) {
                // Seconds to the nearest millisecond: 1.2346 becomes 1235.
                emit positionChanged(qint64(std::llround(*static_cast<const double*>(property->data) * 1000.0)));
            } else if (property->format == MPV_FORMAT_DOUBLE && event->reply_userdata == kDuration) {
                emit lengthChanged(qint64(std::llround(*static_cast<const double*>(property->data) * 1000.0)));
            }
            break;
        }
        default:
            break;
        }
    }
}

} // namespace pellum::ui
