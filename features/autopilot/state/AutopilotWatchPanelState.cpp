/*
 * Each edit is built as a new agent from the current inputs and handed out through `offer`; the
 * agent held here changes only when the owner answers with `setInputs`. The constructor and
 * `setInputs` both end in `loadPicked`, which compares the watch's ids with the last loaded key
 * and starts `fetchPicked` when they differ. The picker and the fetch suspend, so code after a
 * `co_await` looks at the inputs again instead of relying on what it read before.
 */
#include "features/autopilot/state/AutopilotWatchPanelState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "services/extraction/models/ExtractionAgentEnums.h"

namespace pellum::autopilot {

using extraction::AutopilotEdits;
using extraction::ExtractionWatchRule;

AutopilotWatchPanelState::AutopilotWatchPanelState(Ports ports, Inputs inputs, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_inputs(std::move(inputs))
{
    // Checked before `loadPicked`, which may call `fetchRooms` at once; the later port calls have
    // no null check of their own.
    requirePorts("AutopilotWatchPanelState", {{"fetchRooms", bool(m_ports.fetchRooms)},
                                              {"pickChats", bool(m_ports.pickChats)},
                                              {"changed", bool(m_ports.changed)},
                                              {"now", bool(m_ports.now)}});
    loadPicked();
}

void AutopilotWatchPanelState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    loadPicked();
}

const extraction::ExtractionWatch* AutopilotWatchPanelState::watch() const
{
    return m_inputs.agent.watchFor(m_inputs.collection);
}

std::vector<PickedRoom> AutopilotWatchPanelState::pickedRooms() const
{
    std::vector<PickedRoom> rooms;
    if (const extraction::ExtractionWatch* w = watch()) {
        // Walks the watch's ids because the map is sorted by id. With ids c, a, b and rooms found
        // for a and c, the result is c, a.
        for (const QString& id : w->roomIds()) {
            if (const auto found = m_picked.find(id); found != m_picked.end())
                rooms.push_back(found->second);
        }
    }
    return rooms;
}

void AutopilotWatchPanelState::loadPicked()
{
    const extraction::ExtractionWatch* w = watch();
    const QStringList ids = w && picksRooms(w->rule()) ? w->roomIds() : QStringList{};
    const QString key = ids.join(QLatin1Char(','));
    // `m_loaded` tells the first call from a repeated one: with no ids the key is empty, just like
    // the initial `m_loadedKey`.
    if (m_loaded && key == m_loadedKey)
        return;
    m_loaded = true;
    // Set before the fetch starts, since `fetchPicked` compares its own key with it on resuming. A
    // failed fetch keeps the key too, so it is not repeated until the ids or their order change.
    m_loadedKey = key;
    m_picked.clear();
    emit pickedRoomsChanged();
    if (!ids.isEmpty())
        async::detach(fetchPicked(key, QSet<QString>(ids.begin(), ids.end())), "loading the picked chats");
}

Future<void> AutopilotWatchPanelState::fetchPicked(QString key, QSet<QString> ids)
{
    std::map<QString, PickedRoom> rooms;
    try {
        Future<std::map<QString, PickedRoom>> fetched = m_ports.fetchRooms(std::move(ids));
        rooms = co_await async::guarded(this, fetched);
    } catch (const async::OwnerGoneError&) {
        // Rethrown ahead of the catch-all, so that the lines below do not touch members of an
        // object that is gone.
        throw;
    } catch (...) {
        // The chip then shows its label without avatars.
        rooms.clear();
    }
    // A newer load started meanwhile: its answer is the one to show.
    if (key != m_loadedKey)
        co_return;
    m_picked = std::move(rooms);
    emit pickedRoomsChanged();
}

void AutopilotWatchPanelState::offer(const extraction::ExtractionAgent& agent)
{
    if (!(agent == m_inputs.agent))
        m_ports.changed(agent);
}

Future<void> AutopilotWatchPanelState::chooseRule(ExtractionWatchRule rule)
{
    if (picksRooms(rule)) {
        Future<void> picked = pickChats(rule);
        co_await async::guarded(this, picked);
        co_return;
    }
    // `busy()` also guarantees that `groups` has a value, which the edit below dereferences.
    if (busy() || !watch())
        co_return;
    offer(AutopilotEdits::withRule(m_inputs.agent, m_inputs.collection, rule, m_inputs.direct, *m_inputs.groups,
                                   m_ports.now));
}

Future<void> AutopilotWatchPanelState::pickChats(ExtractionWatchRule rule)
{
    const extraction::ExtractionWatch* w = watch();
    if (busy() || !w)
        co_return;
    // Rooms picked under the other rule are not carried over: a list of chats to read would
    // otherwise become a list of chats to leave out.
    std::vector<PickedRoom> initial = rule == w->rule() ? pickedRooms() : std::vector<PickedRoom>{};
    Future<std::optional<std::vector<PickedRoom>>> asked = m_ports.pickChats(rule, std::move(initial));
    const std::optional<std::vector<PickedRoom>> chosen = co_await async::guarded(this, asked);
    // Dismissed or nothing chosen: the watch keeps its rule and chats. The inputs may have
    // changed while the picker was open; the edit starts from the agent given now.
    if (!chosen || chosen->empty() || !m_inputs.groups || !watch())
        co_return;
    Rooms picks;
    for (const PickedRoom& room : *chosen)
        picks.push_back(room.id);
    offer(AutopilotEdits::withPicks(m_inputs.agent, m_inputs.collection, m_inputs.direct, *m_inputs.groups, picks, rule,
                                    m_ports.now));
}

void AutopilotWatchPanelState::chooseApproval(bool automatic)
{
    // `busy()` is not asked here because this edit takes no group list.
    if (!m_inputs.enabled || !watch())
        return;
    offer(AutopilotEdits::withAutoAccept(m_inputs.agent, m_inputs.collection, automatic));
}

} // namespace pellum::autopilot
