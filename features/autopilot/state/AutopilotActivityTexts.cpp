// The status texts of the autopilot's derived state.
#include "features/autopilot/state/AutopilotActivity.h"

#include "features/autopilot/state/AutopilotDates.h"

#include <cmath>

namespace pellum::autopilot {

namespace {

using extraction::ExtractionSchedulerState;

} // namespace

// The checks run from the most immediate state to the least, and the first that holds gives the
// text: a run under way hides an offline device, and a switched-off autopilot hides both
// connection states.
QString AutopilotActivity::statusText() const
{
    const auto key = [this](const char* name) { return m_ports.text(QString::fromLatin1(name), {}); };
    if (isStarting())
        return key("settings.ai_autopilot.status_starting_now");
    if (isRunning())
        return key("settings.ai_autopilot.status_running");
    if (!isAnyOn())
        return key("settings.ai_autopilot.status_off");
    if (!m_ports.online())
        return key("settings.ai_autopilot.status_offline");
    if (!m_ports.chatsConnected())
        return key("settings.ai_autopilot.status_waiting_for_chats");
    const std::optional<extraction::ExtractionAgent> agent = m_ports.agent();
    if (agent && agent->nextRunAt() && *agent->nextRunAt() > m_ports.now())
        return nextRunText(*agent->nextRunAt());
    // Reached with everything connected and no next run ahead: the time is missing, or already
    // due.
    return key("settings.ai_autopilot.status_starting_now");
}

QString AutopilotActivity::nextRunText(utils::Instant time) const
{
    const utils::Instant now = m_ports.now();
    const auto untilThen = time - now;
    // A time already past gives a negative span and lands here too.
    if (untilThen < std::chrono::hours(1))
        return m_ports.text(QStringLiteral("settings.ai_autopilot.next_under_hour"), {});
    const QDate today = dates::localDay(now);
    const QDate day = dates::localDay(time);
    // Calendar days decide, not the span: at 23:30 a run due at 01:00 is 90 minutes off, yet gets
    // the tomorrow text.
    if (day == today) {
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(untilThen).count();
        // Rounds to the nearest hour, so 89 minutes reads as 1 hour and 90 minutes as 2.
        const int hours = std::max(1, int(std::lround(double(minutes) / 60.0)));
        return m_ports.plural(QStringLiteral("settings.ai_autopilot.next_in_hours"), hours);
    }
    if (day == today.addDays(1))
        return m_ports.text(QStringLiteral("settings.ai_autopilot.next_tomorrow"), {dates::timeOfDay(time)});
    return m_ports.text(QStringLiteral("settings.ai_autopilot.status_next"), {dates::when(time)});
}

QString AutopilotActivity::planningText() const
{
    if (isStarting()) {
        const std::optional<utils::Instant> connectedAt = m_ports.chatsConnectedAt();
        // Chats connected 59 seconds ago still count as settling, at 60 seconds no longer. Without
        // a known connection time only the connected flag decides.
        const bool settling = connectedAt && m_ports.now() - *connectedAt < kChatsSettle;
        if (!m_ports.chatsConnected() || settling)
            return m_ports.text(QStringLiteral("settings.ai_autopilot.status_waiting_for_chats"), {});
    }
    return m_ports.text(QStringLiteral("collections.autopilot.planning"), {});
}

QString AutopilotActivity::summaryText(const extraction::ExtractionAgent& agent) const
{
    // Whole hours only: a cadence of 180 minutes gives 3, and a remainder would be cut off.
    const int hours = extraction::cadenceMinutes(agent.cadence()) / 60;
    const QString interval = m_ports.plural(QStringLiteral("settings.ai_autopilot.interval_hours"), hours);
    const int pastMessages = catchUp();
    const QString past = pastMessages != 0
                             ? m_ports.text(QStringLiteral("settings.ai_autopilot.past_messages_summary"),
                                            {QString::number(pastMessages)})
                             : m_ports.text(QStringLiteral("collections.autopilot.past_messages_none"), {});
    return interval + QStringLiteral(". ") + past;
}

QString AutopilotActivity::timeLeftText(const extraction::ExtractionRun& run)
{
    const utils::Instant now = m_ports.now();
    auto found = m_timeLeft.find(run.uid());
    // The estimator starts at the first question about a run and is kept by run uid, so later
    // calls build on what it has already seen.
    if (found == m_timeLeft.end())
        found = m_timeLeft.insert(run.uid(), RunTimeLeft(now));
    const std::optional<double> seconds = found->describe(run, now);
    if (!seconds)
        return m_ports.text(QStringLiteral("varnel.fill.estimating"), {});
    const auto whole = static_cast<long long>(*seconds);
    // Minutes begin at 50 seconds, where rounding already gives 1: 50 to 89 seconds read as 1
    // minute, 90 as 2.
    if (whole >= 50)
        return m_ports.plural(QStringLiteral("varnel.fill.minutes_left"), int(std::lround(*seconds / 60.0)));
    return m_ports.text(QStringLiteral("varnel.fill.under_a_minute"), {});
}

void AutopilotActivity::forgetEndedRuns()
{
    // A run the service no longer holds is dropped like an ended one. The iterator moves on either
    // through erase or through the increment, never both, so no entry is skipped.
    for (auto it = m_timeLeft.begin(); it != m_timeLeft.end();) {
        const extraction::ExtractionRunPtr run = m_ports.run(it.key());
        if (!run || !isInProgress(*run))
            it = m_timeLeft.erase(it);
        else
            ++it;
    }
}

} // namespace pellum::autopilot
