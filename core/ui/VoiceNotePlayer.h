#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::ui {

//! \brief The application's one voice-note player, as the audio controls see it: at most
//! one loaded clip, shared by every player on screen.
//!
//! The program builds its player and gives it to the QML engine of its window
//! (`QmlProgramObjects::provide<VoiceNotePlayer>`); the audio controls that QML makes take it
//! from their engine when they start. A control whose engine was given none plays nothing.
class VoiceNotePlayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The media service provides the player")
    Q_PROPERTY(QString currentId READ currentId NOTIFY currentIdChanged)
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(double position READ position NOTIFY progressChanged)
    Q_PROPERTY(double duration READ duration NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    enum class State { Idle, Loading, Playing, Paused, Completed, Error };
    Q_ENUM(State)

    using QObject::QObject;

    //! Empty when nothing is loaded.
    virtual QString currentId() const = 0;
    virtual State state() const = 0;
    //! Seconds.
    virtual double position() const = 0;
    //! Seconds; 0 while unknown.
    virtual double duration() const = 0;
    double progress() const;

    //! Pauses \a id when it plays, resumes it when paused, else stops the current clip and
    //! starts this one.
    virtual void play(const QString& id, const QString& filePath, bool local) = 0;
    virtual void seek(double seconds) = 0;
    bool isLoaded(const QString& id) const { return !id.isEmpty() && currentId() == id; }
    bool isPlaying(const QString& id) const { return isLoaded(id) && state() == State::Playing; }

signals:
    void currentIdChanged();
    //! \a currentId is the clip loaded at the moment of the change, before an error clears it.
    void stateChanged(pellum::ui::VoiceNotePlayer::State state, const QString& currentId);
    void progressChanged();
};

} // namespace pellum::ui
