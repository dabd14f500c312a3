#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace pellum::ui {
class VideoPlayer;
}

namespace pellum::chat {
struct MediaDownload;
}

namespace pellum::chatui {

//! What the viewer's video pages need from the rest of the program; the program wires
//! the playback library, the loopback stream and the chat media cache, tests script them.
struct MediaViewerVideoPorts
{
    using Progress = std::function<void(double fraction)>;

    std::function<std::unique_ptr<ui::VideoPlayer>()> makePlayer;
    //! The playback library's once-per-process start.
    std::function<Future<void>()> initializePlayback;
    //! The file of a message still being sent, when it exists.
    std::function<std::optional<QString>(const chat::ChatEvent&)> localFile;
    //! The authenticated download of the event's media, when it has an address.
    std::function<std::optional<chat::MediaDownload>(const chat::ChatEvent&)> download;
    //! Whether the attachment carries encryption information.
    std::function<bool(const chat::ChatEvent&)> encrypted;
    //! An address a player may open for \a download: the credentials stay with the program.
    std::function<QString(const chat::MediaDownload& download)> streamSource;
    //! Downloads and decrypts the attachment into the media cache: its path, or none.
    std::function<Future<std::optional<QString>>(const chat::ChatEvent&, Progress)> resolveEncrypted;
    std::function<QString(const QString& key)> text;
};

//! \brief The video pages of the media viewer: one player for the current item, its
//! preparation, the controls that hide 2 s after playback starts, and the seek bar.
//!
//! Every preparation remembers its item: one that finishes after its item stopped being
//! the current one only disposes its own player. Updates from a replaced player are
//! ignored. State changes are published with one `changed` each.
class MediaViewerVideo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    //! 0..1, or -1 while no fraction is known.
    Q_PROPERTY(double progress READ progressValue NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY changed)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)
    Q_PROPERTY(qint64 seekMaximum READ seekMaximum NOTIFY changed)
    Q_PROPERTY(qint64 seekValue READ seekBarValue NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString lengthText READ lengthText NOTIFY changed)
    Q_PROPERTY(QObject* player READ playerObject NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kControlsHide{2000};

    explicit MediaViewerVideo(MediaViewerVideoPorts ports, QObject* parent = nullptr);
    ~MediaViewerVideo() override;

    //! Makes \a current the viewer's item and prepares its video: a non-video item only
    //! disposes the player. The viewer calls it after its first frame, after every page
    //! change and when the current item disappeared.
    Future<void> prepareCurrentVideo(std::optional<chat::ChatEvent> current);
    //! The viewer closed: the player goes, nothing that finishes later applies.
    Q_INVOKABLE void close();

    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void seekStarted();
    Q_INVOKABLE void seekMoved(double milliseconds);
    Q_INVOKABLE void seekEnded();

    bool loading() const { return m_loading; }
    std::optional<double> progress() const { return m_progress; }
    double progressValue() const { return m_progress.value_or(-1); }
    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool controlsVisible() const { return m_controlsVisible; }
    bool hasPlayer() const { return m_player != nullptr; }
    bool isPlaying() const;
    bool seeking() const { return m_seeking; }
    qint64 positionMs() const { return m_position; }
    qint64 lengthMs() const { return m_length; }
    qint64 seekMaximum() const { return m_length >= 1 ? m_length : 1; }
    qint64 seekBarValue() const;
    QString positionText() const;
    QString lengthText() const { return formatDuration(std::chrono::milliseconds(m_length)); }
    QObject* playerObject() const;
    bool hideTimerPending() const { return m_hidePending; }

    //! "mm:ss" under an hour, "hh:mm:ss" from one hour on.
    static QString formatDuration(std::chrono::milliseconds duration);
    //! Width over height of the event's media information, or 1.
    static double aspectRatio(const chat::ChatEvent& event);

signals:
    void changed();

private:
    bool isCurrent(const QString& id) const { return m_shown && m_currentId && *m_currentId == id; }
    void disposePlayer();
    void resetState(std::optional<QString> error, bool loading);
    void bindPlayer(ui::VideoPlayer* player);
    void scheduleControlsHide();
    void cancelHide();
    void onProgress(const QString& id, double fraction);
    static void disposeLater(std::unique_ptr<ui::VideoPlayer> player);

    MediaViewerVideoPorts m_ports;
    bool m_shown = true;
    std::optional<QString> m_currentId;
    std::optional<chat::ChatEvent> m_current;
    std::unique_ptr<ui::VideoPlayer> m_player;
    bool m_loading = false;
    std::optional<double> m_progress;
    std::optional<QString> m_error;
    bool m_controlsVisible = true;
    qint64 m_position = 0;
    qint64 m_length = 0;
    bool m_seeking = false;
    std::optional<qint64> m_seekValue;
    bool m_hidePending = false;
    int m_hideGeneration = 0;
};

} // namespace pellum::chatui
