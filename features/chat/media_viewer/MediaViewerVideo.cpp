/*
 * Prepares and controls the single player that belongs to the current item. prepareCurrentVideo
 * drops the old player, picks a source, opens a new player and installs it in m_player only if the
 * item is still current after the waits. Player signals are connected before that point and
 * ignored until the player is the installed one. The controls' hide timer is invalidated through a
 * generation counter instead of being stopped. Once m_shown is false, late results no longer
 * change what is displayed.
 */
#include "features/chat/media_viewer/MediaViewerVideo.h"

#include "core/async/Clock.h"
#include "core/async/Guarded.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/ui/VideoPlayer.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/MxcUri.h"

#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>

#include <cmath>
#include <stdexcept>

namespace pellum::chatui {

using namespace std::chrono_literals;

MediaViewerVideo::MediaViewerVideo(MediaViewerVideoPorts ports, QObject* parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
}

// The player is handed to disposeLater here, so the member's own destructor finds nothing left to
// destroy.
MediaViewerVideo::~MediaViewerVideo()
{
    m_shown = false;
    disposePlayer();
}

bool MediaViewerVideo::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

// The pointer stays owned by m_player and is valid only until the next disposal, so users must
// read it again on changed.
QObject* MediaViewerVideo::playerObject() const
{
    return m_player.get();
}

// Between seekStarted and the first seekMoved there is no drag value yet, so the playback position
// is used. seekMaximum is at least 1, which keeps the clamp range valid before the length is
// known.
qint64 MediaViewerVideo::seekBarValue() const
{
    const qint64 value = m_seeking && m_seekValue ? *m_seekValue : m_position;
    return std::clamp<qint64>(value, 0, seekMaximum());
}

QString MediaViewerVideo::positionText() const
{
    return formatDuration(std::chrono::milliseconds(m_seeking && m_seekValue ? *m_seekValue : m_position));
}

// Fractions of a second are cut off, so 59,999 ms reads 00:59. For 3,725,000 ms the total is 3725
// s: 1 hour, 62 - 60 = 2 minutes and 3725 - 3720 = 5 seconds, giving 01:02:05.
QString MediaViewerVideo::formatDuration(std::chrono::milliseconds duration)
{
    const auto totalSeconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    const auto hours = totalSeconds / 3600;
    const auto minutes = totalSeconds / 60 - 60 * hours;
    const auto seconds = totalSeconds - 60 * (totalSeconds / 60);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours < 1)
        return two(minutes) + QLatin1Char(':') + two(seconds);
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

double MediaViewerVideo::aspectRatio(const chat::ChatEvent& event)
{
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    // Casting a null media info yields null, so an event without one falls through to 1. The
    // height check below also prevents a division by zero.
    if (const auto* video = dynamic_cast<const chat::ChatVideoInfo*>(event.mediaInfo().get())) {
        width = video->width();
        height = video->height();
    } else if (const auto* image = dynamic_cast<const chat::ChatImageInfo*>(event.mediaInfo().get())) {
        width = image->width();
        height = image->height();
    }
    if (!width || !height || *height < 1)
        return 1.0;
    return double(*width) / double(*height);
}

// Works on its own copy of the event, since m_current may already name another item after a wait.
// The id taken from it is what isCurrent compares later.
Future<void> MediaViewerVideo::prepareCurrentVideo(std::optional<chat::ChatEvent> current)
{
    m_current = current;
    m_currentId = current ? std::optional<QString>(current->id()) : std::nullopt;
    if (!current || current->contentType() != chat::ChatContentType::video) {
        disposePlayer();
        resetState(std::nullopt, false);
        co_return;
    }
    const QString failed = m_ports.text(QStringLiteral("chat.media_viewer.failed_to_load_video"));
    const std::optional<QString> local = m_ports.localFile(*current);
    const std::optional<chat::MediaDownload> download = m_ports.download(*current);
    // One source is enough. Passing this check also guarantees that download holds a value
    // wherever local does not, which the streaming branch relies on.
    if (!local && !download) {
        disposePlayer();
        resetState(failed, false);
        co_return;
    }
    // The old player goes before the first wait, so the previous video does not play on while the
    // next one loads. The loading flag set here is also a condition for installing the new player.
    disposePlayer();
    resetState(std::nullopt, true);

    const QString id = current->id();
    std::unique_ptr<ui::VideoPlayer> player;
    // A player still held here when the viewer goes meanwhile is disposed in the background,
    // as every other player not installed.
    const auto handOff = qScopeGuard([&player] { disposeLater(std::move(player)); });
    try {
        Future<void> starting = m_ports.initializePlayback();
        co_await guarded(this, starting);
        player = m_ports.makePlayer();
        if (!player)
            throw std::runtime_error("No video player");
        // Connected before opening so that no signal is missed later; until m_player is this
        // player, the handlers return without effect.
        bindPlayer(player.get());
        QString source;
        if (local) {
            source = *local;
        } else if (!m_ports.encrypted(*current)) {
            source = m_ports.streamSource(*download);
        } else {
            // The callback may outlive this object, hence the QPointer; the id lets onProgress
            // discard fractions that belong to an item no longer shown.
            Future<std::optional<QString>> resolving = m_ports.resolveEncrypted(*current, [self = QPointer<MediaViewerVideo>(this), id](double fraction) {
                if (self)
                    self->onProgress(id, fraction);
            });
            const std::optional<QString> path = co_await guarded(this, resolving);
            if (!path)
                throw std::runtime_error("Failed to decrypt video");
            source = *path;
        }
        // Resolving can take long, so a player whose item was left meanwhile is dropped before it
        // opens anything.
        if (!isCurrent(id)) {
            disposeLater(std::move(player));
            co_return;
        }
        // The player reports the length once, as the media opens: before it is installed
        // here. What it reported is kept for the installation.
        auto reportedLength = std::make_shared<qint64>(0);
        // The player is its own context object, so this connection does not depend on the viewer.
        // The shared value stays valid even if the signal fires after the coroutine has ended.
        connect(player.get(), &ui::VideoPlayer::lengthChanged, player.get(),
                [reportedLength](qint64 milliseconds) { *reportedLength = milliseconds; });
        Future<void> opening = player->open(source);
        co_await guarded(this, opening);
        // Only the newest preparation of the current item installs its player: an item
        // prepared twice must not end up with two.
        if (isCurrent(id) && !m_player && m_loading) {
            // Filling m_player and clearing m_loading makes the test above fail for another
            // preparation of the same item that is still running.
            m_player = std::move(player);
            m_loading = false;
            if (*reportedLength > 0)
                m_length = *reportedLength;
            emit changed();
        } else {
            disposeLater(std::move(player));
        }
    } catch (...) {
        qCCritical(lcChatScreens).noquote() << logging::text("MEDIA VIEWER: video failed", std::current_exception());
        if (player)
            disposeLater(std::move(player));
        // A failure of an item that is no longer current is only logged; showing its error would
        // overwrite the state of the item now on screen.
        if (isCurrent(id)) {
            disposePlayer();
            resetState(failed, false);
        }
    }
}

// Final for this object, as nothing sets m_shown back to true. Running preparations then fail
// isCurrent and dispose their own players.
void MediaViewerVideo::close()
{
    m_shown = false;
    m_currentId.reset();
    m_current.reset();
    disposePlayer();
}

void MediaViewerVideo::onProgress(const QString& id, double fraction)
{
    if (!isCurrent(id))
        return;
    const double shown = m_progress.value_or(0);
    // Steps under 0.01 are dropped to limit signals, but 1 always passes: after 0.40, 0.405 is
    // ignored and 0.42 is published.
    if (fraction < 1 && std::abs(fraction - shown) < 0.01)
        return;
    m_progress = fraction;
    emit changed();
}

// The captured pointer is only compared with m_player, never dereferenced, so signals of a
// replaced player are recognised and ignored.
void MediaViewerVideo::bindPlayer(ui::VideoPlayer* player)
{
    connect(player, &ui::VideoPlayer::playingChanged, this, [this, player](bool playing) {
        if (!m_shown || m_player.get() != player)
            return;
        if (playing) {
            scheduleControlsHide();
        } else {
            // Paused playback brings the controls back and keeps them, since the pending hide is
            // made void.
            cancelHide();
            if (!m_controlsVisible)
                m_controlsVisible = true;
        }
        emit changed();
    });
    connect(player, &ui::VideoPlayer::positionChanged, this, [this, player](qint64 milliseconds) {
        // While the user drags, position reports are ignored so that they do not compete with the
        // drag value.
        if (!m_shown || m_player.get() != player || m_seeking)
            return;
        m_position = milliseconds;
        emit changed();
    });
    connect(player, &ui::VideoPlayer::lengthChanged, this, [this, player](qint64 milliseconds) {
        if (!m_shown || m_player.get() != player)
            return;
        m_length = milliseconds;
        emit changed();
    });
}

void MediaViewerVideo::scheduleControlsHide()
{
    cancelHide();
    m_hidePending = true;
    const int generation = m_hideGeneration;
    async::Clock::schedule(kControlsHide, [this, self = QPointer<MediaViewerVideo>(this), generation] {
        // self is tested first because this may be gone when the timer fires. A timer started with
        // generation 4 does nothing once a later schedule or cancel has raised the counter to 5.
        if (!self || generation != m_hideGeneration)
            return;
        m_hidePending = false;
        if (m_shown && isPlaying() && m_controlsVisible) {
            m_controlsVisible = false;
            emit changed();
        }
    });
}

void MediaViewerVideo::cancelHide()
{
    ++m_hideGeneration;
    m_hidePending = false;
}

void MediaViewerVideo::togglePlayback()
{
    if (!m_player)
        return;
    // Read before playOrPause, which may change the answer. Starting playback begins the hide
    // countdown; pausing leaves its cancellation to the playingChanged handler.
    const bool wasPlaying = m_player->isPlaying();
    m_player->playOrPause();
    m_controlsVisible = true;
    if (!wasPlaying)
        scheduleControlsHide();
    emit changed();
}

void MediaViewerVideo::toggleControls()
{
    if (!m_current || m_current->contentType() != chat::ChatContentType::video || !m_player)
        return;
    m_controlsVisible = !m_controlsVisible;
    // With playback stopped no countdown starts, so controls that are shown stay until toggled
    // again.
    if (m_controlsVisible && isPlaying())
        scheduleControlsHide();
    else
        cancelHide();
    emit changed();
}

void MediaViewerVideo::seekStarted()
{
    m_seeking = true;
    emit changed();
}

// Moves only the displayed value; the player is not asked to seek until the drag ends.
void MediaViewerVideo::seekMoved(double milliseconds)
{
    m_seekValue = qint64(std::llround(milliseconds));
    emit changed();
}

void MediaViewerVideo::seekEnded()
{
    // Must come before the seek state is cleared, because seekBarValue returns the drag target
    // only while m_seeking is set. The target is clamped to the known length.
    if (m_player)
        m_player->seek(std::chrono::milliseconds(seekBarValue()));
    m_seeking = false;
    m_seekValue.reset();
    if (isPlaying())
        scheduleControlsHide();
    emit changed();
}

// Does nothing after close, so a late preparation cannot bring back a loading or error display.
void MediaViewerVideo::resetState(std::optional<QString> error, bool loading)
{
    if (!m_shown)
        return;
    m_loading = loading;
    m_error = std::move(error);
    m_progress.reset();
    m_controlsVisible = true;
    m_length = 0;
    m_position = 0;
    m_seeking = false;
    m_seekValue.reset();
    emit changed();
}

void MediaViewerVideo::disposePlayer()
{
    cancelHide();
    if (!m_player)
        return;
    std::unique_ptr<ui::VideoPlayer> player = std::move(m_player);
    // Disconnected before pausing, so the pause does not come back as a playingChanged that alters
    // the controls. No changed is emitted here; callers that stay open follow with resetState.
    player->disconnect(this);
    player->pause();
    disposeLater(std::move(player));
}

// Static, so the scope guard in prepareCurrentVideo can use it even when the viewer object no
// longer exists.
void MediaViewerVideo::disposeLater(std::unique_ptr<ui::VideoPlayer> player)
{
    ui::disposeLater(std::move(player));
}

} // namespace pellum::chatui
