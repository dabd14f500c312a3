/*
 * Answers each of the card's questions by asking the host's activity at that moment; what is kept
 * here is little more than the stop flag, the listener's number and a headline cached against a
 * change counter. Notices from the activity arrive in onActivity(), which updates the flag and the
 * counter and then emits changed, so that bound properties are read again. The getters split on
 * running(): headline, progress, detail line, chips and note serve a run, body and last run the
 * idle card.
 */
#include "features/autopilot/state/AutopilotDetailsState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotDates.h"
#include "features/autopilot/state/AutopilotHost.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace pellum::autopilot {

AutopilotDetailsState::AutopilotDetailsState(QObject* parent) : QObject(parent) {}

AutopilotDetailsState::~AutopilotDetailsState()
{
    // A listener number of 0 means none is registered. The callback holds a bare this, so it has
    // to be taken back before the object goes; the host pointer reads null when the host went
    // first.
    if (m_host && m_listener != 0)
        m_host->activity().unlisten(m_listener);
}

void AutopilotDetailsState::setHost(AutopilotHost* host)
{
    if (m_host == host)
        return;
    if (m_host && m_listener != 0)
        m_host->activity().unlisten(m_listener);
    // Cleared before the new host is looked at, so that a null host leaves no old number behind
    // for the destructor.
    m_listener = 0;
    m_host = host;
    if (host)
        m_listener = host->activity().listen([this] { onActivity(); });
    // Called by hand because a change of host is itself a change for the card, whether or not the
    // new activity has news.
    onActivity();
}

void AutopilotDetailsState::onActivity()
{
    if (m_stopping && m_host && !m_host->activity().isRunning())
        m_stopping = false;
    // Raised before the signal: bindings read headline() while it is emitted, and with the old
    // number they would get the cached text back.
    ++m_revision;
    emit changed();
}

bool AutopilotDetailsState::running() const
{
    return m_host && m_host->activity().isRunning();
}

QString AutopilotDetailsState::headline()
{
    if (!running())
        return {};
    // The cached number starts at -1 and the counter at 0, so the first read computes the text.
    // Later reads at the same count return it as it is, also after the signals from stopped(),
    // which leave the counter alone.
    if (m_headlineRevision == m_revision)
        return m_headline;
    m_headlineRevision = m_revision;
    AutopilotActivity& activity = m_host->activity();
    const extraction::ExtractionRunPtr run = activity.currentRun();
    // The test is whether a progress is known, not whether it is above zero: a run at 0.0 already
    // shows its time left.
    m_headline = run && activity.progressOf(run.get()) ? activity.timeLeftText(*run) : activity.planningText();
    return m_headline;
}

QString AutopilotDetailsState::body() const
{
    return m_host && !running() ? m_host->activity().statusText() : QString();
}

double AutopilotDetailsState::progress() const
{
    if (!running())
        return -1;
    const AutopilotActivity& activity = m_host->activity();
    const extraction::ExtractionRunPtr run = activity.currentRun();
    return activity.progressOf(run.get()).value_or(-1.0);
}

QString AutopilotDetailsState::detailLine() const
{
    if (!running())
        return {};
    const AutopilotActivity& activity = m_host->activity();
    const extraction::ExtractionRunPtr run = activity.currentRun();
    if (!run)
        return {};
    QStringList parts;
    if (run->roomsPlanned() > 0)
        parts << activity.ports().plural(QStringLiteral("settings.ai_autopilot.run_chats"), run->roomsPlanned());
    // This part is added even at zero, while the chats are left out until some are planned. With 3
    // records created and 2 updated it counts 5.
    parts << activity.ports().plural(QStringLiteral("collections.autopilot.records_so_far"),
                                     run->draftsCreated() + run->draftsUpdated());
    return parts.join(QStringLiteral(" · "));
}

QStringList AutopilotDetailsState::chips() const
{
    if (!running())
        return {};
    const extraction::ExtractionRunPtr run = m_host->activity().currentRun();
    QStringList names;
    if (!run || !run->collections().is_array())
        return names;
    for (const extraction::Json& entry : run->collections()) {
        // An entry that is no object gets its own end iterator, which reads as "no name" below.
        // The string check must come before get, which throws on another type. From {"name": "A"},
        // {"name": ""} and 7 a single chip "A" remains.
        const auto name = entry.is_object() ? entry.find("name") : entry.end();
        if (name != entry.end() && name->is_string() && !name->get<std::string>().empty())
            names << QString::fromStdString(name->get<std::string>());
    }
    return names;
}

QString AutopilotDetailsState::note() const
{
    if (!running())
        return {};
    const AutopilotActivity& activity = m_host->activity();
    // This device does the work: closing the program would stop it.
    if (activity.ports().schedulerStatus().state == extraction::ExtractionSchedulerState::running)
        return activity.ports().text(QStringLiteral("varnel.fill.keep_open_short"), {});
    return activity.statusText();
}

AutopilotRunRow AutopilotDetailsState::lastRun() const
{
    // An empty row stands for "nothing to show": while running, with no collection switched on,
    // or, further down, when there is no earlier run.
    if (!m_host || running() || !m_host->activity().isAnyOn())
        return {};
    const AutopilotActivity& activity = m_host->activity();
    const extraction::ExtractionRunPtr run = activity.lastRun();
    if (!run)
        return {};
    return AutopilotRunRow::of(activity, *run,
                               activity.ports().text(QStringLiteral("collections.autopilot.last_run"),
                                                     {dates::when(run->startedAt())}));
}

QString AutopilotDetailsState::actionLabel() const
{
    if (!m_host)
        return {};
    if (running())
        return m_host->t(QStringLiteral("collections.autopilot.stop"));
    // The same isAnyOn() question picks the address in openPage(); the two must stay in step, or
    // the label promises another place than the button opens.
    return m_host->activity().isAnyOn() ? m_host->t(QStringLiteral("collections.autopilot.history"))
                                        : m_host->t(QStringLiteral("collections.autopilot.set_up"));
}

void AutopilotDetailsState::stop()
{
    async::detach(stopped(), "stopping the autopilot from its details");
}

Future<void> AutopilotDetailsState::stopped()
{
    if (!m_host || m_stopping)
        co_return;
    // Set before the first wait, so that a second press during the request returns at the check
    // above.
    m_stopping = true;
    emit changed();
    Future<bool> asked = m_host->activity().stopCurrentRun(QStringLiteral("popover"));
    const bool went = co_await async::guarded(this, asked);
    if (!went) {
        m_stopping = false;
        emit changed();
    }
}

void AutopilotDetailsState::openPage()
{
    if (!m_host || !m_host->ports().navigate)
        return;
    m_host->ports().navigate(m_host->activity().isAnyOn() ? QStringLiteral("/home/autopilot?tab=history")
                                                          : QStringLiteral("/home/autopilot"));
}

QPointF AutopilotDetailsState::place(const QRectF& anchor, double width, bool rightToLeft)
{
    const double start = rightToLeft ? anchor.right() - kWidth : anchor.left();
    // In an 800 wide overlay the left edge may lie from 8 to 492: an anchor at 700 gives 492, and
    // one ending at 200 in right-to-left gives -100, raised to 8. Below a width of 316 the upper
    // bound would fall under the lower one, which std::clamp does not allow; max lifts it to 8.
    const double left = std::clamp(start, kMargin, std::max(kMargin, width - kWidth - kMargin));
    return {left, anchor.bottom() + 6};
}

} // namespace pellum::autopilot
