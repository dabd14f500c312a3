/*
 * Picks the source of an image and takes a video's player from creation to release. start()
 * detaches the prepare() coroutine, which keeps the player in a local variable and moves it into
 * m_player only once it is ready. close(), dispose() and the destructor all end in release().
 * Since close() can run while prepare() is waiting, m_closed is read again after each wait.
 */
#include "features/collection/field_editors/MediaViewerState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/ui/VideoPlayer.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QScopeGuard>
#include <QtCore/QUrl>

#include <stdexcept>

namespace pellum::collection {

namespace media_viewer_state {
Q_LOGGING_CATEGORY(lcMediaViewer, "pellum.collection.media_viewer")
} // namespace media_viewer_state

MediaViewerState::MediaViewerState(MediaViewerPorts ports, FileOpening opening, files::RemoteFile file,
                                   std::function<void()> onDelete, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_opening(std::move(opening)), m_file(std::move(file)),
      m_onDelete(std::move(onDelete))
{
}

MediaViewerState::~MediaViewerState()
{
    release();
}

QString MediaViewerState::imageSource() const
{
    if (std::optional<QString> local = m_opening.localCopy(m_file))
        return QUrl::fromLocalFile(*local).toString();
    if (std::optional<QUrl> address = m_opening.storageAddress(m_file))
        return address->toString(QUrl::FullyEncoded);
    return {};
}

QObject* MediaViewerState::playerObject() const
{
    return m_player.get();
}

void MediaViewerState::start()
{
    async::detach(prepare(), "media viewer: preparing the video");
}

Future<void> MediaViewerState::prepare()
{
    // m_started is never cleared, so a failed preparation is not tried again.
    if (!isVideo() || m_started || m_closed)
        co_return;
    m_started = true;
    m_loading = true;
    emit changed();

    // Declared before the guard, so on every way out the guard runs first and still finds this
    // pointer alive.
    std::unique_ptr<ui::VideoPlayer> player;
    // A player still held here (a failure, or the viewer closed meanwhile) is released.
    const auto handOff = qScopeGuard([&player] { ui::disposeLater(std::move(player)); });
    try {
        Future<void> starting = m_ports.initializePlayback();
        co_await async::guarded(this, starting);
        if (m_closed)
            co_return;
        player = m_ports.makePlayer();
        if (!player)
            throw std::runtime_error("No video player");
        const std::optional<QString> source = m_opening.playableSource(m_file);
        if (source) {
            Future<void> opening = player->open(*source);
            co_await async::guarded(this, opening);
            m_openedSource = *source;
            if (!m_closed)
                player->playOrPause();
        }
        if (m_closed)
            co_return;
        // Connected after playback was requested, so a change before this point is not seen here;
        // isPlaying() below supplies the state reached by then.
        connect(player.get(), &ui::VideoPlayer::playingChanged, this, [this](bool playing) {
            if (m_closed || m_playing == playing)
                return;
            m_playing = playing;
            emit changed();
        });
        m_playing = player->isPlaying();
        // Both the player and the loading flag are set before changed() is emitted: a reader that
        // saw loading off and no player would take failed() as true.
        m_player = std::move(player);
        m_loading = false;
        emit changed();
    } catch (const std::exception& error) {
        qCWarning(media_viewer_state::lcMediaViewer) << "the video did not start:" << error.what();
        if (!m_closed) {
            m_loading = false;
            emit changed();
        }
    }
}

void MediaViewerState::togglePlayback()
{
    if (m_player)
        m_player->playOrPause();
}

void MediaViewerState::release()
{
    if (!m_player)
        return;
    // Emptying m_player first makes a second release() a no-op, and disconnecting before the pause
    // keeps the resulting playingChanged from reaching this object.
    std::unique_ptr<ui::VideoPlayer> player = std::move(m_player);
    player->disconnect(this);
    player->pause();
    ui::disposeLater(std::move(player));
}

void MediaViewerState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    release();
}

void MediaViewerState::dispose()
{
    close();
    deleteLater();
}

void MediaViewerState::confirmDelete()
{
    if (!m_onDelete)
        return;
    // Copied to the stack because a slot on closeRequested may delete this object; after that
    // signal no member is touched.
    const std::function<void()> onDelete = m_onDelete;
    close();
    emit closeRequested();
    onDelete();
}

} // namespace pellum::collection
