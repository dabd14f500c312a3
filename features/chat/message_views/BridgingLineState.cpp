/*
 * Derives the line to show from the message's age and sets a timer for the moment the next phase
 * is due, so update() keeps calling itself until no change is left.
 */
#include "features/chat/message_views/BridgingLineState.h"

#include "features/chat/message_views/MessageDecorations.h"

namespace pellum::chatui {

BridgingLineState::BridgingLineState(QObject* parent) : QObject(parent) {}

void BridgingLineState::setServerTime(const QDateTime& time)
{
    start(time, QDateTime::currentDateTimeUtc());
}

void BridgingLineState::start(const QDateTime& serverTime, const QDateTime& now)
{
    const bool changed = serverTime != m_serverTime;
    m_serverTime = serverTime;
    // An unset server time counts as age zero.
    m_ageAtStart = std::chrono::milliseconds(serverTime.isValid() ? serverTime.msecsTo(now) : 0);
    m_clockAtStart = async::Clock::now();
    if (changed)
        emit serverTimeChanged();
    update();
}

void BridgingLineState::update()
{
    // A message 3 s old at the start is 5 s old once the clock has moved on by 2 s; the wall time
    // is not read again.
    const auto age = m_ageAtStart + (async::Clock::now() - m_clockAtStart);
    const BridgingPhase phase = bridgingPhase(age);
    const QString shows = phase.shows == BridgingPhase::Shows::nothing   ? QStringLiteral("nothing")
                          : phase.shows == BridgingPhase::Shows::sending ? QStringLiteral("sending")
                                                                         : QStringLiteral("inBackground");
    // A restart may find the old message's timer still running.
    m_timer.cancel();
    if (phase.nextChange)
        m_timer.start(*phase.nextChange, [this] { update(); });
    if (shows != m_shows) {
        m_shows = shows;
        emit showsChanged();
    }
}

} // namespace pellum::chatui
