#pragma once

#include "core/async/Clock.h"
#include "core/ui/PendingTimer.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::chatui {

//! \brief The sending line of a message the bridge has not confirmed: nothing for the first
//! 1.5 s after its server time, then "sending" until 10 s, then "sending in background".
//! It keeps its own timer, so the line changes without the list rebuilding it; the timer
//! goes with the line.
class BridgingLineState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime serverTime READ serverTime WRITE setServerTime NOTIFY serverTimeChanged)
    //! "nothing", "sending" or "inBackground".
    Q_PROPERTY(QString shows READ shows NOTIFY showsChanged)

public:
    explicit BridgingLineState(QObject* parent = nullptr);

    QDateTime serverTime() const { return m_serverTime; }
    //! Starts over from the current time.
    void setServerTime(const QDateTime& time);
    //! Starts over with \a now as the current wall time; later steps run on the app clock.
    void start(const QDateTime& serverTime, const QDateTime& now);
    QString shows() const { return m_shows; }

signals:
    void serverTimeChanged();
    void showsChanged();

private:
    void update();

    QDateTime m_serverTime;
    std::chrono::milliseconds m_ageAtStart{0};
    async::Clock::Duration m_clockAtStart{0};
    QString m_shows = QStringLiteral("nothing");
    ui::PendingTimer m_timer;
};

} // namespace pellum::chatui
