#pragma once

#include "core/ui/VideoPlayer.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>

#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_render_context;
class QImage;

namespace pellum::ui {

//! \brief A video player on the playback library: a fixed configuration (no user
//! configuration, no scripts, no web-video helper, no playlists from the media) that opens
//! only local files and loopback addresses, so no credentials ever reach it.
class MpvVideoPlayer : public VideoPlayer
{
    Q_OBJECT

public:
    struct Options
    {
        //! No picture and no sound device: for checks on machines without either.
        bool headless = false;
    };

    //! A player, or null when the library is missing or refuses the configuration.
    static std::unique_ptr<MpvVideoPlayer> create(Options options);
    static std::unique_ptr<MpvVideoPlayer> create() { return create(Options{}); }
    ~MpvVideoPlayer() override;

    //! The options every player is made with, name and value.
    static QList<QPair<QByteArray, QByteArray>> playerOptions(const Options& options);
    //! An absolute path of an existing local file, or an http address on the loopback
    //! interface.
    static bool isAllowedSource(const QString& source);

    Future<void> open(QString source) override;
    void playOrPause() override;
    void pause() override;
    void seek(std::chrono::milliseconds position) override;
    Future<void> dispose() override;
    bool isPlaying() const override { return m_playing; }

    //! Draws the current frame scaled into \a target (RGB32); false without one.
    bool renderFrame(QImage& target);

signals:
    //! A new frame is ready to draw.
    void frameReady();

private:
    explicit MpvVideoPlayer(mpv_handle* handle);
    void drainEvents();
    void onRenderUpdate();
    void setPaused(bool paused);
    void updatePlaying();

    mpv_handle* m_handle = nullptr;
    mpv_render_context* m_render = nullptr;
    std::optional<Completer<void>> m_opening;
    bool m_paused = true;
    bool m_atEnd = false;
    bool m_playing = false;
};

} // namespace pellum::ui
