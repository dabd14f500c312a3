#pragma once

#include "core/ui/VoiceNotePlayer.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::ui {

//! \brief One clip's view of the shared voice-note player: whether it is the active clip,
//! the progress and time it shows, seeking (taps and drags on the waveform) and the
//! failure notice.
class AudioPlayerState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString clipId READ clipId WRITE setClipId NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY changed)
    //! Milliseconds; negative when unknown.
    Q_PROPERTY(double durationMs READ durationMs WRITE setDurationMs NOTIFY changed)
    Q_PROPERTY(bool bubble READ bubble WRITE setBubble NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(double shownProgress READ shownProgress NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)

public:
    //! For QML: takes the player its engine was given when it starts.
    explicit AudioPlayerState(QObject* parent = nullptr);
    //! Over \a player; without one nothing plays.
    explicit AudioPlayerState(VoiceNotePlayer* player, QObject* parent = nullptr);

    QString clipId() const { return m_clipId; }
    void setClipId(const QString& id);
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    double durationMs() const { return m_durationMs; }
    void setDurationMs(double ms);
    bool bubble() const { return m_bubble; }
    void setBubble(bool bubble);

    bool active() const;
    bool playing() const;
    double shownProgress() const;
    QString timeText() const;
    bool unavailable() const { return m_unavailable; }
    bool dragging() const { return m_dragRatio.has_value(); }

    Q_INVOKABLE void handlePlayPause();
    Q_INVOKABLE void handleSeek(double fraction);
    //! Pointer input on the waveform, in the waveform's own coordinates.
    Q_INVOKABLE void tapDown(double x, double width);
    Q_INVOKABLE void dragTo(double x, double width);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void dragCancel();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    //! Just before this clip replaces another (or none) in the shared player.
    void playStart();

private:
    void attach(VoiceNotePlayer* player);
    bool dragSeeking() const { return active() && m_bubble; }

    QPointer<VoiceNotePlayer> m_player;
    //! Made by QML: the player comes from its engine at the start.
    bool m_playerFromEngine = false;
    QString m_clipId;
    QString m_filePath;
    double m_durationMs = -1;
    bool m_bubble = false;
    bool m_unavailable = false;
    std::optional<double> m_dragRatio;
};

} // namespace pellum::ui
