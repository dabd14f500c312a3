/*
 * Edits a staged copy of the agent and leaves the stored one alone until save(). start() takes the
 * page's chats, stages an agent, loads the chats if needed and opens the analytics flow. Choices
 * build a changed agent and hand it to stage(), which puts it in place, feeds the open panels and
 * signals the change; edits made in a panel come back the same way. save() makes sure of the
 * chats, brings the seen rooms up to date, stores the agent, reports it, asks for a run and
 * requests the close.
 */
#include "features/autopilot/state/AutopilotGetStartedState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/autopilot/state/AutopilotPageState.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "services/extraction/models/AutopilotEdits.h"

#include <QtCore/QSet>
#include <QtCore/QVariantMap>

namespace pellum::autopilot {

using extraction::AutopilotEdits;
using extraction::ExtractionAgent;
using extraction::ExtractionCadence;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;

namespace {

const QString kSettings = QStringLiteral("settings");
const QString kCollections = QStringLiteral("collections");

} // namespace

AutopilotGetStartedState::AutopilotGetStartedState(QObject* parent) : QObject(parent) {}

AutopilotGetStartedState::~AutopilotGetStartedState()
{
    // There is no flow when start() never got past its checks.
    if (m_flow)
        m_flow->cancel();
}

void AutopilotGetStartedState::componentComplete()
{
    start();
}

void AutopilotGetStartedState::start()
{
    // Running twice would stage the agent afresh and throw away the choices made so far.
    if (m_started || !m_host)
        return;
    m_started = true;
    if (m_page) {
        m_direct.assign(m_page->directChats().begin(), m_page->directChats().end());
        // An unset list means "not loaded" and leads to the load below; an empty one means there
        // are no groups and is kept.
        if (m_page->groupChats())
            m_groups = std::vector<QString>(m_page->groupChats()->begin(), m_page->groupChats()->end());
    }
    if (const std::optional<ExtractionAgent> agent = m_host->agentOrNew())
        stage(*agent);
    if (!m_groups)
        async::detach(loadRooms(), "loading the chats of the autopilot's start");
    // The callback keeps its own guarded pointer to the host, because the flow may still send an
    // event from the destructor's cancel, when the host can already be gone.
    QPointer<AutopilotHost> host = m_host;
    m_flow = std::make_unique<analytics::AnalyticsFlow>(
        [host](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
            if (host && host->ports().flowEvent)
                host->ports().flowEvent(event, properties);
        },
        kFlow, "autopilot_tab");
    m_flow->stepViewed(kSettings.toStdString());
    emit changed();
}

void AutopilotGetStartedState::stage(ExtractionAgent agent)
{
    m_staged = std::move(agent);
    // Every panel made so far gets the new agent, including the one whose edit led here. A panel
    // left with an older copy would undo the other choices with its next edit.
    for (auto it = m_panels.begin(); it != m_panels.end(); ++it)
        it.value()->setInputs({*m_staged, it.key(),
                               m_groups ? std::optional<AutopilotEdits::Rooms>(*m_groups) : std::nullopt, m_direct, true});
    ++m_revision;
    emit changed();
}

int AutopilotGetStartedState::cadenceHours() const
{
    return m_staged ? extraction::cadenceMinutes(m_staged->cadence()) / 60 : 12;
}

QStringList AutopilotGetStartedState::collections() const
{
    if (!m_host)
        return {};
    const std::vector<QString> uids = m_host->activity().ports().collections();
    return QStringList(uids.begin(), uids.end());
}

bool AutopilotGetStartedState::canRunNow() const
{
    if (!m_staged)
        return false;
    for (const ExtractionWatch& watch : m_staged->collections())
        if (watch.active())
            return true;
    return false;
}

void AutopilotGetStartedState::chooseCadence(int hours)
{
    if (!m_staged)
        return;
    stage(m_staged->copyWith({.cadence = extraction::cadenceFromMinutes(hours * 60)}));
}

void AutopilotGetStartedState::chooseCatchUp(int count)
{
    // Remembered even when no watch is active yet: toggleCollection() gives this count to
    // collections switched on later.
    m_catchUp = count;
    if (!m_staged) {
        emit changed();
        return;
    }
    ExtractionAgent agent = *m_staged;
    // The loop reads the staged agent while the changes gather in a copy, which replaces it in one
    // go after the loop.
    for (const ExtractionWatch& watch : m_staged->collections())
        if (watch.active())
            agent = AutopilotEdits::withCatchUp(agent, watch.collection(), m_direct, groupsOrEmpty(), count);
    stage(std::move(agent));
}

void AutopilotGetStartedState::viewStep(const QString& step)
{
    m_step = step;
    if (m_flow)
        m_flow->stepViewed(step.toStdString());
    ++m_revision;
    emit changed();
}

void AutopilotGetStartedState::next()
{
    viewStep(kCollections);
}

void AutopilotGetStartedState::back()
{
    // The step stays where it is while a save is running.
    if (!m_busy)
        viewStep(kSettings);
}

bool AutopilotGetStartedState::isOn(const QString& collectionUid) const
{
    const ExtractionWatch* watch = m_staged ? m_staged->watchFor(collectionUid) : nullptr;
    // A watch that exists but is inactive counts as off, the same as none.
    return watch && watch->active();
}

QString AutopilotGetStartedState::name(const QString& collectionUid) const
{
    return m_host ? m_host->collectionName(collectionUid) : collectionUid;
}

void AutopilotGetStartedState::toggleCollection(const QString& collectionUid, bool on)
{
    if (!m_staged || !m_host)
        return;
    if (on) {
        const ExtractionAgent turned = AutopilotEdits::turnOn(*m_staged, collectionUid, m_direct, groupsOrEmpty());
        // Gives the new watch the count from the first step. With 100 chosen there and nothing
        // switched on, chooseCatchUp() had no watch to change, so this is where the 100 gets in.
        stage(AutopilotEdits::withCatchUp(turned, collectionUid, m_direct, groupsOrEmpty(), m_catchUp));
        return;
    }
    QSet<QString> existing;
    for (const QString& uid : m_host->activity().ports().collections())
        existing.insert(uid);
    stage(AutopilotEdits::turnOff(*m_staged, collectionUid, existing));
}

AutopilotWatchPanelModel* AutopilotGetStartedState::panelFor(const QString& collectionUid)
{
    if (!m_host || !m_staged)
        return nullptr;
    // One panel per collection: asking again returns the same object, so a binding that is
    // evaluated anew does not pile up panels.
    if (AutopilotWatchPanelModel* panel = m_panels.value(collectionUid))
        return panel;
    // The parent keeps the QML engine from taking ownership of the returned object and ends the
    // panel together with this one, which the bare this in its callback relies on.
    auto* panel = new AutopilotWatchPanelModel(
        *m_host, [this](ExtractionAgent next) { stage(std::move(next)); }, this);
    m_panels.insert(collectionUid, panel);
    panel->setInputs({*m_staged, collectionUid,
                      m_groups ? std::optional<AutopilotEdits::Rooms>(*m_groups) : std::nullopt, m_direct, true});
    return panel;
}

Future<bool> AutopilotGetStartedState::loadRooms()
{
    // The group list alone tells whether the chats are there; the direct chats are replaced along
    // with it.
    if (m_groups)
        co_return true;
    if (!m_host)
        co_return false;
    try {
        Future<AutopilotRooms> loading = m_host->visibleRooms();
        AutopilotRooms rooms = co_await async::guarded(this, loading);
        m_groups = std::move(rooms.groups);
        m_direct = std::move(rooms.direct);
        // Collections switched on before the chats arrived were staged with an empty group list,
        // so their seen rooms are worked out again.
        if (m_staged)
            stage(withSeenRooms(*m_staged));
        co_return true;
    } catch (const async::OwnerGoneError&) {
        throw;
    } catch (...) {
        // The failure is turned into false and the list stays unset, which lets save() try once
        // more.
        co_return false;
    }
}

ExtractionAgent AutopilotGetStartedState::withSeenRooms(const ExtractionAgent& agent) const
{
    std::vector<ExtractionWatch> watches;
    for (const ExtractionWatch& watch : agent.collections()) {
        // Watches on selected chats pass through unchanged but still in their place: of three
        // watches with the second one selected, the first and third get new seen rooms and the
        // order stays.
        if (watch.rule() == ExtractionWatchRule::selected) {
            watches.push_back(watch);
            continue;
        }
        const AutopilotEdits::Rooms seen = AutopilotEdits::seenRoomsFor(watch.rule(), m_direct, groupsOrEmpty());
        watches.push_back(watch.copyWith({.seenRooms = QStringList(seen.begin(), seen.end())}));
    }
    return agent.copyWith({.collections = std::move(watches)});
}

void AutopilotGetStartedState::runNow()
{
    if (!m_busy && canRunNow())
        async::detach(save(), "getting the autopilot started");
}

Future<bool> AutopilotGetStartedState::save()
{
    // canRunNow() also vouches for a staged agent, which is dereferenced further down.
    if (!m_host || !canRunNow() || !m_host->ports().saveAgent)
        co_return false;
    QPointer<AutopilotGetStartedState> self(this);
    QPointer<AutopilotHost> host = m_host;
    m_busy = true;
    ++m_revision;
    emit changed();
    try {
        Future<bool> loading = loadRooms();
        // Without the group chats the seen rooms would be saved as if there were none. The throw
        // leads to the general catch below, which reports it like a failed save.
        if (!co_await loading)
            throw StateError("visible chats unavailable");
        if (!self || !host)
            co_return false;
        // Worked out once more at this point because chats taken from the page never went through
        // loadRooms()'s own update.
        Future<ExtractionAgent> saving = host->ports().saveAgent(withSeenRooms(*m_staged));
        const ExtractionAgent saved = co_await saving;
        // Reports go by the saved agent and the service's current collections, so an active watch
        // on a collection no longer listed is passed over.
        if (host && host->ports().switchedOn) {
            for (const QString& uid : host->activity().ports().collections()) {
                const ExtractionWatch* watch = saved.watchFor(uid);
                if (watch && watch->active())
                    host->ports().switchedOn(uid, QStringLiteral("get_started"));
            }
        }
        // Has to come before closeRequested, since closing may destroy this object, and its
        // destructor cancels the flow.
        if (self && self->m_flow)
            self->m_flow->complete();
        // Detached, so the dialog closes without waiting for the run, and how the run ends does
        // not alter the result.
        if (host && host->ports().runNow)
            async::detach(host->ports().runNow(QStringLiteral("get_started")), "the autopilot's first run");
        if (self) {
            self->m_busy = false;
            emit self->closeRequested();
        }
        co_return true;
    } catch (const async::OwnerGoneError&) {
    } catch (...) {
        // Shown in the root view even when the dialog was closed meanwhile.
        if (host)
            host->saveFailed(std::current_exception());
    }
    // After a failure the dialog, if still open, is unlocked with its staged choices intact, ready
    // for another try.
    if (self) {
        self->m_busy = false;
        ++self->m_revision;
        emit self->changed();
    }
    co_return false;
}

} // namespace pellum::autopilot
