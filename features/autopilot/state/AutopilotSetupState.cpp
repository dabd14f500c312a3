/*
 * Holds an edited copy of the agent between the page, the watch panel and the host's save port.
 * Starting builds the panel and stages a first agent; an edit in the panel comes back through the
 * same staging step, which hands the panel its new inputs. Saving is a coroutine that works on its
 * own copy, so the staged agent survives a failure, and it checks after its waits which objects
 * are still there.
 */
#include "features/autopilot/state/AutopilotSetupState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"
#include "features/autopilot/state/AutopilotPageState.h"
#include "features/autopilot/state/AutopilotWatchPanelModel.h"
#include "services/extraction/models/AutopilotEdits.h"

namespace pellum::autopilot {

using extraction::AutopilotEdits;
using extraction::ExtractionAgent;

AutopilotSetupState::AutopilotSetupState(QObject* parent) : QObject(parent) {}

AutopilotSetupState::~AutopilotSetupState()
{
    if (m_flow)
        m_flow->cancel();
}

void AutopilotSetupState::componentComplete()
{
    start();
}

QString AutopilotSetupState::name() const
{
    return m_host ? m_host->collectionName(m_collection) : m_collection;
}

void AutopilotSetupState::start()
{
    // Missing inputs return before m_started is set, so a later call can still start; after that,
    // further calls do nothing.
    if (m_started || !m_host || m_collection.isEmpty())
        return;
    m_started = true;
    // The panel has to exist before the first stage(), which uses m_panel without a check.
    m_panel = new AutopilotWatchPanelModel(
        *m_host, [this](ExtractionAgent next) { stage(std::move(next)); }, this);
    if (const std::optional<ExtractionAgent> base = m_host->agentOrNew()) {
        // Group chats that are not loaded count as an empty list here, which is enough to show the
        // panel; save() stages again with the real list.
        AutopilotEdits::Rooms direct;
        AutopilotEdits::Rooms groups;
        if (m_page) {
            direct.assign(m_page->directChats().begin(), m_page->directChats().end());
            if (m_page->groupChats())
                groups.assign(m_page->groupChats()->begin(), m_page->groupChats()->end());
        }
        stage(AutopilotEdits::turnOn(*base, m_collection, direct, groups));
    }
    // The flow's callback holds the host weakly, so an event sent after the host is gone is
    // dropped.
    QPointer<AutopilotHost> host = m_host;
    m_flow = std::make_unique<analytics::AnalyticsFlow>(
        [host](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) {
            if (host && host->ports().flowEvent)
                host->ports().flowEvent(event, properties);
        },
        kFlow, "autopilot_tab");
    m_flow->stepViewed("configure");
    emit changed();
}

void AutopilotSetupState::stage(ExtractionAgent agent)
{
    m_staged = std::move(agent);
    AutopilotEdits::Rooms direct;
    // Stays empty while the page has not loaded the group chats, so the panel can tell "not
    // loaded" from "no groups".
    std::optional<AutopilotEdits::Rooms> groups;
    if (m_page) {
        direct.assign(m_page->directChats().begin(), m_page->directChats().end());
        if (m_page->groupChats())
            groups = AutopilotEdits::Rooms(m_page->groupChats()->begin(), m_page->groupChats()->end());
    }
    m_panel->setInputs({*m_staged, m_collection, groups, direct, !m_busy});
    emit changed();
}

void AutopilotSetupState::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    // Set before staging again, because stage() passes !m_busy on to the panel.
    m_busy = busy;
    if (m_staged)
        stage(*m_staged);
    emit changed();
}

void AutopilotSetupState::confirm()
{
    // The guard against a second save sits here; save() itself does not look at m_busy.
    if (!m_busy)
        async::detach(save(), "saving the autopilot's set-up");
}

Future<bool> AutopilotSetupState::save()
{
    if (!m_host || !m_staged || !m_host->ports().saveAgent)
        co_return false;
    // This object and the host may both go during a wait, so the code after one uses these weak
    // pointers and the local collection, not the members.
    QPointer<AutopilotSetupState> self(this);
    QPointer<AutopilotHost> host = m_host;
    const QString collection = m_collection;
    setBusy(true);
    try {
        ExtractionAgent toSave = *m_staged;
        if (!m_page || !m_page->groupChats()) {
            // The seen chats are worked out over the group chats: load them rather than save
            // a watch that would take every existing group for a newcomer.
            Future<AutopilotRooms> loading = host->visibleRooms();
            const AutopilotRooms rooms = co_await loading;
            const std::vector<QString>& groups = rooms.groups;
            const std::vector<QString>& direct = rooms.direct;
            // The agent is read again after the wait, so the watch is switched on in the current
            // one; the staged copy serves when there is none.
            const std::optional<ExtractionAgent> base = host ? host->activity().ports().agent() : std::nullopt;
            const extraction::ExtractionWatch* chosen = toSave.watchFor(collection);
            // Read out before toSave is overwritten below, as the watch was looked up in it. No
            // watch for the collection counts as not automatic.
            const bool automatic = chosen && chosen->autoAccept();
            ExtractionAgent restaged = AutopilotEdits::turnOn(base ? *base : toSave, collection, direct, groups);
            toSave = AutopilotEdits::withAutoAccept(restaged, collection, automatic);
        }
        if (!host)
            co_return false;
        Future<ExtractionAgent> saving = host->ports().saveAgent(std::move(toSave));
        co_await saving;
        // Reached only when the save did not throw, so a failed save is not reported as switched
        // on.
        if (host && host->ports().switchedOn)
            host->ports().switchedOn(collection, QStringLiteral("setup_dialog"));
        if (self) {
            if (self->m_flow)
                self->m_flow->complete();
            // Set directly rather than through setBusy(), which would stage the agent and feed the
            // panel once more just before the view closes.
            self->m_busy = false;
            emit self->closeRequested();
        }
        co_return true;
    } catch (...) {
        // Shown in the root view even when the dialog was closed meanwhile.
        if (host)
            host->saveFailed(std::current_exception());
    }
    // Staging again through setBusy() tells the panel that the save is over, with the user's edits
    // still in place.
    if (self)
        self->setBusy(false);
    co_return false;
}

} // namespace pellum::autopilot
