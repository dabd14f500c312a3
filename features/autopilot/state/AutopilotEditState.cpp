/*
 * Turns a choice into a changed copy of the whole agent and saves that. The choose methods detach
 * setCadence() and setCatchUp(), which build the copy, give up when it equals the current agent
 * and otherwise pass it to save(). While save() runs, m_busy turns further choices away. Activity
 * notices, the loaded chats and the busy flag all go through bump(), whose signal makes the
 * bindings read again.
 */
#include "features/autopilot/state/AutopilotEditState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/logging/LogText.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "services/extraction/models/AutopilotEdits.h"

#include <QtCore/QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAutopilot)

namespace pellum::autopilot {

using extraction::AutopilotEdits;
using extraction::ExtractionAgent;
using extraction::ExtractionWatch;

AutopilotEditState::AutopilotEditState(QObject* parent) : QObject(parent) {}

AutopilotEditState::~AutopilotEditState()
{
    if (m_host && m_listener)
        m_host->activity().unlisten(m_listener);
}

void AutopilotEditState::componentComplete()
{
    start();
}

void AutopilotEditState::start()
{
    // Without a host nothing is marked as started, so a later call can still do the work. Once
    // started, a second call must not register another listener, as the first one's number would
    // be lost.
    if (m_started || !m_host)
        return;
    m_started = true;
    m_listener = m_host->activity().listen([self = QPointer<AutopilotEditState>(this)] {
        if (self)
            self->bump();
    });
    async::detach(loadRooms(), "loading the chats of the autopilot's settings");
    bump();
}

void AutopilotEditState::bump()
{
    ++m_revision;
    emit changed();
}

int AutopilotEditState::cadenceHours() const
{
    const std::optional<ExtractionAgent> agent = m_host ? m_host->activity().ports().agent() : std::nullopt;
    // Whole hours: a cadence of 360 minutes reads as 6. Without a host or an agent the answer is
    // 12.
    return agent ? extraction::cadenceMinutes(agent->cadence()) / 60 : 12;
}

int AutopilotEditState::catchUp() const
{
    return m_host ? m_host->activity().catchUp() : 0;
}

bool AutopilotEditState::catchUpEnabled() const
{
    // The chat lists are tested for being loaded, not for having entries; a workspace without
    // group chats can still choose.
    return !m_busy && m_groups && m_direct && m_host && m_host->activity().isAnyOn();
}

void AutopilotEditState::chooseCadence(int hours)
{
    if (!m_busy)
        async::detach(setCadence(hours), "saving the autopilot's cadence");
}

void AutopilotEditState::chooseCatchUp(int count)
{
    if (catchUpEnabled())
        async::detach(setCatchUp(count), "saving the autopilot's past messages");
}

Future<void> AutopilotEditState::loadRooms()
{
    try {
        Future<AutopilotRooms> loading = m_host->visibleRooms();
        AutopilotRooms rooms = co_await async::guarded(this, loading);
        m_groups = std::move(rooms.groups);
        m_direct = std::move(rooms.direct);
        bump();
    } catch (const async::OwnerGoneError&) {
        // Passed on ahead of the general catch, so that a closed dialog is not logged as a failed
        // load.
        throw;
    } catch (...) {
        // Both lists stay unset after a failure, which keeps catchUpEnabled() false; the cadence
        // does not depend on them.
        qCWarning(lcAutopilot).noquote() << logging::text("AI AUTOPILOT: loading chat rooms failed", std::current_exception());
    }
}

Future<bool> AutopilotEditState::setCadence(int hours)
{
    // The cadence can be set before an agent exists, since the host may supply a new one.
    // setCatchUp() asks for the existing agent instead, as it has nothing to change without
    // watches.
    const std::optional<ExtractionAgent> agent = m_host ? m_host->agentOrNew() : std::nullopt;
    if (!agent || m_busy)
        co_return false;
    const extraction::ExtractionCadence cadence = extraction::cadenceFromMinutes(hours * 60);
    // Compared after the conversion, so hours that map to the cadence already set cause neither a
    // save nor a report.
    if (cadence == agent->cadence())
        co_return false;
    Future<bool> saving = save(agent->copyWith({.cadence = cadence}), QStringLiteral("cadence"),
                               extraction::cadenceMinutes(agent->cadence()), extraction::cadenceMinutes(cadence));
    co_return co_await saving;
}

Future<bool> AutopilotEditState::setCatchUp(int count)
{
    const std::optional<ExtractionAgent> current = m_host ? m_host->activity().ports().agent() : std::nullopt;
    if (!m_groups || !m_direct || !current || m_busy)
        co_return false;
    const int before = m_host->activity().catchUp();
    ExtractionAgent next = *current;
    // Each step builds on the result of the one before, so the changes add up in next. The loop
    // walks current, which stays untouched while next is replaced. Inactive watches keep their
    // count.
    for (const ExtractionWatch& watch : current->collections())
        if (watch.active())
            next = AutopilotEdits::withCatchUp(next, watch.collection(), *m_direct, *m_groups, count);
    if (next == *current)
        co_return false;
    Future<bool> saving = save(std::move(next), QStringLiteral("catch_up"), before, count);
    co_return co_await saving;
}

Future<bool> AutopilotEditState::save(ExtractionAgent agent, QString setting, QVariant from, QVariant to)
{
    if (!m_host->ports().saveAgent)
        co_return false;
    // The save goes on when the dialog closes, so the wait is not tied to this object. From here
    // on the code works on the local pointers, tests them after the wait, and reaches members
    // through self.
    QPointer<AutopilotEditState> self(this);
    QPointer<AutopilotHost> host = m_host;
    m_busy = true;
    bump();
    bool done = false;
    try {
        Future<ExtractionAgent> saving = host->ports().saveAgent(std::move(agent));
        const ExtractionAgent saved = co_await saving;
        // wake is called untested because AutopilotHost demands it when it is built;
        // settingChanged is not among its required ports and is tested first.
        if (host && saved.enabled())
            host->ports().wake();
        if (host && host->ports().settingChanged)
            host->ports().settingChanged({QStringLiteral("settings"), QString(), setting, from, to});
        done = true;
    } catch (...) {
        // Shown in the root view even when the dialog was closed meanwhile.
        if (host)
            host->saveFailed(std::current_exception());
    }
    // Reached after success and failure alike; without it a failed save would leave the settings
    // locked.
    if (self) {
        self->m_busy = false;
        self->bump();
    }
    co_return done;
}

} // namespace pellum::autopilot
