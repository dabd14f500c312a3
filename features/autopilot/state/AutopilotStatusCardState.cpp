/*
 * Derives what the card shows from the page's host and its activity on each read and keeps no
 * copy, so one changed signal, passed on from the page, refreshes all properties. Without a page
 * or host the getters fall back to empty texts, "none", false or -1. The two actions are
 * coroutines that put a question through the host's confirm port and act only on a yes. Page and
 * host are held weakly and checked again after the question, which may stay open for long.
 */
#include "features/autopilot/state/AutopilotStatusCardState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/autopilot/state/AutopilotPageState.h"

namespace pellum::autopilot {

namespace {

//! A question of the card in the texts of \a host; cancel reads "common.cancel".
ReviewQuestion question(const AutopilotHost& host, const char* title, const char* message, const char* confirm,
                        bool destructive)
{
    ReviewQuestion q;
    q.title = host.t(QString::fromLatin1(title));
    q.message = host.t(QString::fromLatin1(message));
    q.confirmLabel = host.t(QString::fromLatin1(confirm));
    q.cancelLabel = host.t(QStringLiteral("common.cancel"));
    q.destructive = destructive;
    return q;
}

} // namespace

AutopilotStatusCardState::AutopilotStatusCardState(QObject* parent) : QObject(parent) {}

void AutopilotStatusCardState::setPage(AutopilotPageState* page)
{
    if (m_page == page)
        return;
    // Without this the card would go on sending changed for the page it has left. On the first
    // call the connection is empty and nothing happens.
    QObject::disconnect(m_pageConnection);
    m_page = page;
    if (page)
        m_pageConnection = connect(page, &AutopilotPageState::changed, this, &AutopilotStatusCardState::changed);
    emit changed();
}

bool AutopilotStatusCardState::running() const
{
    return m_page && m_page->host() && m_page->host()->activity().isRunning();
}

QString AutopilotStatusCardState::statusText() const
{
    if (!m_page || !m_page->host())
        return {};
    return m_page->host()->activity().statusText();
}

QString AutopilotStatusCardState::subtitle() const
{
    if (!m_page || !m_page->host())
        return {};
    const AutopilotActivity& activity = m_page->host()->activity();
    const AutopilotActivityPorts& ports = activity.ports();
    // An idle card shows the settings' summary only with an agent loaded and the autopilot on
    // somewhere; otherwise the line stays empty.
    if (!activity.isRunning()) {
        const std::optional<extraction::ExtractionAgent> agent = ports.agent();
        if (!agent || !activity.isAnyOn())
            return {};
        return activity.summaryText(*agent);
    }
    // The activity can be running before it has a current run; the planning text fills that gap.
    const extraction::ExtractionRunPtr run = activity.currentRun();
    if (!run)
        return activity.planningText();
    QStringList parts;
    // Failed chunks count as steps taken: 3 done and 1 failed of 10 planned passes "4" and "10".
    parts << ports.text(QStringLiteral("collections.autopilot.steps"),
                        {QString::number(run->chunksDone() + run->chunksFailed()), QString::number(run->chunksPlanned())});
    // Left out while no chats are planned, whereas the records part below is shown even at 0.
    if (run->roomsPlanned() > 0)
        parts << ports.plural(QStringLiteral("settings.ai_autopilot.run_chats"), run->roomsPlanned());
    parts << ports.plural(QStringLiteral("collections.autopilot.records_so_far"), run->draftsCreated() + run->draftsUpdated());
    return parts.join(QStringLiteral(" · "));
}

QString AutopilotStatusCardState::action() const
{
    if (!m_page || !m_page->host())
        return QStringLiteral("none");
    const AutopilotActivity& activity = m_page->host()->activity();
    // Running is tested first, so a run can be stopped even when no agent is at hand.
    if (activity.isRunning())
        return QStringLiteral("stop");
    if (!activity.ports().agent())
        return QStringLiteral("none");
    return activity.isAnyOn() ? QStringLiteral("run") : QStringLiteral("setup");
}

double AutopilotStatusCardState::progress() const
{
    if (!m_page || !m_page->host())
        return -1;
    const AutopilotActivity& activity = m_page->host()->activity();
    // The pointer is null when idle and also when running without a current run. Having no value
    // ends as -1, which keeps "unknown" apart from a known progress of 0.
    const extraction::ExtractionRunPtr run = activity.isRunning() ? activity.currentRun() : nullptr;
    return activity.progressOf(run.get()).value_or(-1.0);
}

bool AutopilotStatusCardState::stopping() const
{
    return m_page && m_page->stopping();
}

void AutopilotStatusCardState::runNow()
{
    async::detach(runNowAsked(), "running the autopilot now");
}

void AutopilotStatusCardState::stop()
{
    async::detach(stopAsked(), "stopping the autopilot");
}

Future<void> AutopilotStatusCardState::runNowAsked()
{
    if (!m_page || !m_page->host())
        co_return;
    // Taken before the question, so a yes goes to the host it was asked for even if the card gets
    // another page meanwhile.
    const QPointer<AutopilotHost> host = m_page->host();
    Future<bool> asked = host->ports().confirm(question(*host, "settings.ai_autopilot.run_now_title",
                                                        "settings.ai_autopilot.run_now_message",
                                                        "settings.ai_autopilot.run_now", false));
    const bool confirmed = co_await async::guarded(this, asked);
    if (!confirmed || !host)
        co_return;
    // The scheduler's status shows the run; the card changes nothing itself.
    Future<void> started = host->ports().runNow(QStringLiteral("run_now"));
    co_await async::guarded(this, started);
}

Future<void> AutopilotStatusCardState::stopAsked()
{
    if (!m_page || !m_page->host())
        co_return;
    const QPointer<AutopilotHost> host = m_page->host();
    Future<bool> asked = host->ports().confirm(
        question(*host, "varnel.fill.stop_title", "varnel.fill.stop_message", "varnel.fill.stop", true));
    const bool confirmed = co_await async::guarded(this, asked);
    // Stricter than for run-now: the page must also still be shown, since its stopping flag is set
    // next.
    if (!confirmed || !m_page || !m_page->shown() || !host)
        co_return;
    // Raised before the stop is asked for, so the card already reads as stopping while the request
    // is under way.
    m_page->setStopping(true);
    Future<bool> stopped = host->activity().stopCurrentRun(QString::fromLatin1(kFrom));
    const bool went = co_await async::guarded(this, stopped);
    // After a stop that went through, the page clears the flag once the autopilot is idle.
    if (!went && m_page)
        m_page->setStopping(false);
}

} // namespace pellum::autopilot
