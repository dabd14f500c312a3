/*
 * Computes the next state of an extraction agent for each edit of its collection watches, such as
 * turning one on, changing its rule or picking its chats. The edits are pure: they take the agent
 * by const reference and return a changed copy, or the agent as it was when there is nothing to
 * do. chatsFor is where a rule, its room ids and the current chat lists become the chats a watch
 * covers. startsForNew compares that coverage before and after an edit and gives newly covered
 * chats a start time. The room ids change meaning with the rule: chats to include under selected,
 * chats to leave out under except.
 */
#include "services/extraction/models/AutopilotEdits.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pellum::extraction {
namespace autopilot_edits_local {

using Rooms = AutopilotEdits::Rooms;

QStringList listOf(const Rooms& rooms)
{
    return QStringList(rooms.begin(), rooms.end());
}

//! The rooms as a hashed set: the edits test membership against lists of thousands of chats.
QSet<QString> setOf(const Rooms& rooms)
{
    return QSet<QString>(rooms.begin(), rooms.end());
}

QStringList seenFor(ExtractionWatchRule rule, const Rooms& direct, const Rooms& groups)
{
    return listOf(AutopilotEdits::seenRoomsFor(rule, direct, groups));
}

//! \a agent with every watch of \a changed's collection replaced by it, in place.
ExtractionAgent replaced(const ExtractionAgent& agent, const ExtractionWatch& changed)
{
    std::vector<ExtractionWatch> watches;
    watches.reserve(agent.collections().size());
    // Keeps the order of the watches. If none has the collection, the list comes back unchanged,
    // so callers look the watch up first.
    for (const ExtractionWatch& watch : agent.collections())
        watches.push_back(watch.collection() == changed.collection() ? changed : watch);
    return agent.copyWith({.collections = std::move(watches)});
}

//! Starts of now for the chats \a after covers and \a before did not; none while \a before
//! reads past messages (newly covered chats get those instead).
ExtractionWatch::Starts startsForNew(const ExtractionWatch& before, const ExtractionWatch& after, const Rooms& direct,
                                     const Rooms& groups, const WallClock& now)
{
    ExtractionWatch::Starts starts;
    if (before.catchUp() > 0)
        return starts;
    const QSet<QString> old = setOf(AutopilotEdits::chatsFor(before, direct, groups));
    // The clock is read once, so all chats that join in one edit share the same start. Going from
    // groups with g1 to all with d1 as a direct chat gives a start to d1 alone.
    const utils::Instant time = now();
    for (const QString& room : AutopilotEdits::chatsFor(after, direct, groups)) {
        if (!old.contains(room))
            starts[room] = time;
    }
    return starts;
}

ExtractionAgent enabledBy(const ExtractionAgent& agent, std::vector<ExtractionWatch> watches,
                          const QSet<QString>& existing)
{
    // An active watch whose collection no longer exists does not keep the agent enabled, and
    // neither does an empty list. The result is taken before watches is moved into the copy.
    const bool enabled = std::any_of(watches.begin(), watches.end(), [&](const ExtractionWatch& watch) {
        return watch.active() && existing.contains(watch.collection());
    });
    return agent.copyWith({.enabled = enabled, .collections = std::move(watches)});
}

void addAll(ExtractionWatch::Starts& into, const ExtractionWatch::Starts& from)
{
    // On a shared room the time in from wins, so the argument order matters to callers.
    for (const auto& [room, time] : from)
        into[room] = time;
}

} // namespace autopilot_edits_local

using namespace autopilot_edits_local;

AutopilotEdits::Rooms AutopilotEdits::chatsFor(const ExtractionWatch& watch, const Rooms& direct, const Rooms& groups)
{
    Rooms out;
    QSet<QString> added;
    // Keeps the first occurrence of a room, so the result has no repeats and a stable order, with
    // groups ahead of direct chats for the rules that use both.
    auto addUnique = [&out, &added](const QString& room) {
        if (!added.contains(room)) {
            added.insert(room);
            out.push_back(room);
        }
    };
    switch (watch.rule()) {
    case ExtractionWatchRule::all:
        for (const QString& room : groups)
            addUnique(room);
        for (const QString& room : direct)
            addUnique(room);
        break;
    case ExtractionWatchRule::groups:
        for (const QString& room : groups)
            addUnique(room);
        break;
    case ExtractionWatchRule::individuals:
        for (const QString& room : direct)
            addUnique(room);
        break;
    case ExtractionWatchRule::selected:
        // Picks are returned even when they appear in neither chat list; the other rules yield
        // only chats from the lists passed in.
        for (const QString& room : watch.roomIds())
            addUnique(room);
        break;
    case ExtractionWatchRule::except: {
        const QSet<QString> excluded(watch.roomIds().begin(), watch.roomIds().end());
        for (const Rooms* list : {&groups, &direct}) {
            for (const QString& room : *list) {
                if (!excluded.contains(room))
                    addUnique(room);
            }
        }
        break;
    }
    }
    return out;
}

AutopilotEdits::Rooms AutopilotEdits::seenRoomsFor(ExtractionWatchRule rule, const Rooms& direct, const Rooms& groups)
{
    // A selected watch covers just its picks, so it keeps no seen rooms.
    if (rule == ExtractionWatchRule::selected)
        return {};
    // A rule's own chats, with no picks or exclusions.
    ExtractionWatch::Make make;
    // except is treated as all, so the excluded chats count as seen too. With group g1 and direct
    // chat d1, excluding d1 still gives g1, d1.
    make.rule = rule == ExtractionWatchRule::except ? ExtractionWatchRule::all : rule;
    const ExtractionWatch bare(std::move(make));
    return chatsFor(bare, direct, groups);
}

ExtractionAgent AutopilotEdits::turnOn(const ExtractionAgent& agent, const QString& uid, const Rooms& direct,
                                       const Rooms& groups, const WallClock& now)
{
    const utils::Instant time = now();
    // An existing watch is restarted, not rebuilt: rule, room ids and auto-accept stay, while
    // catch-up and both sets of starts are cleared, so that no earlier per-chat time outlives the
    // new startFrom.
    if (const ExtractionWatch* watch = agent.watchFor(uid)) {
        const ExtractionWatch restarted = watch->copyWith({.active = true,
                                                           .addedAt = time,
                                                           .catchUp = 0,
                                                           .priorStarts = ExtractionWatch::Starts{},
                                                           .roomStarts = ExtractionWatch::Starts{},
                                                           .seenRooms = seenFor(watch->rule(), direct, groups),
                                                           .startFrom = time});
        return replaced(agent, restarted).copyWith({.enabled = true});
    }
    // A first-time watch covers all chats and has auto-accept off.
    std::vector<ExtractionWatch> watches = agent.collections();
    watches.emplace_back(ExtractionWatch::Make{.collection = uid,
                                               .rule = ExtractionWatchRule::all,
                                               .roomIds = {},
                                               .startFrom = time,
                                               .roomStarts = {},
                                               .priorStarts = {},
                                               .seenRooms = seenFor(ExtractionWatchRule::all, direct, groups),
                                               .addedAt = time,
                                               .active = true,
                                               .autoAccept = false,
                                               .catchUp = 0});
    return agent.copyWith({.enabled = true, .collections = std::move(watches)});
}

ExtractionAgent AutopilotEdits::turnOff(const ExtractionAgent& agent, const QString& uid, const QSet<QString>& existing)
{
    std::vector<ExtractionWatch> watches;
    watches.reserve(agent.collections().size());
    // The watch stays in the list with its settings, so a later turnOn finds its rule and picks
    // again.
    for (const ExtractionWatch& watch : agent.collections())
        watches.push_back(watch.collection() == uid ? watch.copyWith({.active = false}) : watch);
    return enabledBy(agent, std::move(watches), existing);
}

ExtractionAgent AutopilotEdits::forget(const ExtractionAgent& agent, const QString& uid, const QSet<QString>& existing)
{
    std::vector<ExtractionWatch> watches;
    // Unlike turnOff this drops the settings as well, so a later turnOn begins with a new watch.
    for (const ExtractionWatch& watch : agent.collections()) {
        if (watch.collection() != uid)
            watches.push_back(watch);
    }
    return enabledBy(agent, std::move(watches), existing);
}

ExtractionAgent AutopilotEdits::withAutoAccept(const ExtractionAgent& agent, const QString& uid, bool flag)
{
    const ExtractionWatch* watch = agent.watchFor(uid);
    if (!watch || watch->autoAccept() == flag)
        return agent;
    return replaced(agent, watch->copyWith({.autoAccept = flag}));
}

ExtractionAgent AutopilotEdits::withCatchUp(const ExtractionAgent& agent, const QString& uid, const Rooms& direct,
                                            const Rooms& groups, int count, const WallClock& now)
{
    const ExtractionWatch* watch = agent.watchFor(uid);
    if (!watch)
        return agent;
    ExtractionWatch::Starts prior = watch->priorStarts();
    ExtractionWatch::Starts starts = watch->roomStarts();
    // Only a larger count moves the per-chat starts into the prior starts, where they replace
    // older times for the same room. Going from 0 to 50 with room start r=t2 and prior start r=t1
    // leaves prior r=t2 and no room starts. An equal or smaller count keeps both sets.
    if (count > watch->catchUp()) {
        addAll(prior, starts);
        starts.clear();
    }
    // startFrom moves to now whichever way the count went.
    return replaced(agent, watch->copyWith({.catchUp = count,
                                            .priorStarts = std::move(prior),
                                            .roomStarts = std::move(starts),
                                            .seenRooms = seenFor(watch->rule(), direct, groups),
                                            .startFrom = now()}));
}

ExtractionAgent AutopilotEdits::withRule(const ExtractionAgent& agent, const QString& uid, ExtractionWatchRule rule,
                                         const Rooms& direct, const Rooms& groups, const WallClock& now)
{
    const ExtractionWatch* watch = agent.watchFor(uid);
    // selected and except are refused because they need a list of chats, which withPicks takes.
    if (!watch || rule == watch->rule() || rule == ExtractionWatchRule::selected || rule == ExtractionWatchRule::except)
        return agent;
    // The room ids are cleared because they were picks or exclusions of the old rule and mean
    // nothing under the new one.
    const ExtractionWatch next = watch->copyWith({.roomIds = QStringList{}, .rule = rule});
    const QSet<QString> covered = setOf(chatsFor(next, direct, groups));
    ExtractionWatch::Starts starts;
    // Chats that stay covered keep their start times; those that drop out lose them.
    for (const auto& [room, time] : watch->roomStarts()) {
        if (covered.contains(room))
            starts[room] = time;
    }
    // Runs after the loop, so a chat that was not covered before takes the new time even if an old
    // start for it was still stored.
    addAll(starts, startsForNew(*watch, next, direct, groups, now));
    return replaced(agent, next.copyWith({.roomStarts = std::move(starts), .seenRooms = seenFor(rule, direct, groups)}));
}

ExtractionAgent AutopilotEdits::withPicks(const ExtractionAgent& agent, const QString& uid, const Rooms& direct,
                                          const Rooms& groups, const Rooms& picks, ExtractionWatchRule rule,
                                          const WallClock& now)
{
    const ExtractionWatch* watch = agent.watchFor(uid);
    if (!watch || (rule != ExtractionWatchRule::selected && rule != ExtractionWatchRule::except))
        return agent;
    Rooms visible = groups;
    visible.insert(visible.end(), direct.begin(), direct.end());
    const QSet<QString> visibleSet = setOf(visible);
    QStringList roomIds;
    QSet<QString> picked;
    const auto pick = [&roomIds, &picked](const QString& room) {
        if (!picked.contains(room)) {
            picked.insert(room);
            roomIds << room;
        }
    };
    // Room ids outside the current chat lists are carried over, so a choice made among visible
    // chats does not lose them. This holds only while the rule stays the same, since an id to
    // include must not turn into one to exclude. Ids x, g1 with g1, g2 visible and g2 picked
    // become x, g2.
    if (rule == watch->rule()) {
        for (const QString& room : watch->roomIds()) {
            if (!visibleSet.contains(room))
                pick(room);
        }
    }
    for (const QString& room : picks)
        pick(room);
    const ExtractionWatch next = watch->copyWith({.roomIds = roomIds, .rule = rule});
    ExtractionWatch::Starts starts;
    for (const auto& [room, time] : watch->roomStarts()) {
        // One comparison serves both rules: selected keeps the starts of picked chats, except
        // keeps those of chats not picked.
        if (picked.contains(room) == (rule == ExtractionWatchRule::selected))
            starts[room] = time;
    }
    addAll(starts, startsForNew(*watch, next, direct, groups, now));
    // Under except all visible chats count as seen, the excluded ones included.
    const QStringList seen = rule == ExtractionWatchRule::selected ? QStringList{} : listOf(visible);
    return replaced(agent, next.copyWith({.roomStarts = std::move(starts), .seenRooms = seen}));
}

ExtractionAgent AutopilotEdits::addChat(const ExtractionAgent& agent, const QString& uid, const QString& roomId,
                                        const Rooms& direct, const Rooms& groups, const WallClock& now)
{
    const ExtractionWatch* watch = agent.watchFor(uid);
    if (!watch)
        return agent;
    switch (watch->rule()) {
    case ExtractionWatchRule::all:
        return agent;
    case ExtractionWatchRule::selected: {
        if (watch->roomIds().contains(roomId))
            return agent;
        // withPicks carries over the hidden ids itself, so only visible ones are passed on with
        // the new chat. Ids g1, x with x hidden, plus g2, end up as x, g1, g2.
        const QSet<QString> visible = setOf(groups) + setOf(direct);
        Rooms picks;
        for (const QString& room : watch->roomIds()) {
            if (visible.contains(room))
                picks.push_back(room);
        }
        picks.push_back(roomId);
        return withPicks(agent, uid, direct, groups, picks, ExtractionWatchRule::selected, now);
    }
    case ExtractionWatchRule::except: {
        // Under except, adding a chat means lifting its exclusion; one that is not excluded needs
        // no change.
        if (!watch->roomIds().contains(roomId))
            return agent;
        QStringList roomIds = watch->roomIds();
        roomIds.removeAll(roomId);
        const ExtractionWatch next = watch->copyWith({.roomIds = roomIds});
        ExtractionWatch::Starts starts = watch->roomStarts();
        addAll(starts, startsForNew(*watch, next, direct, groups, now));
        return replaced(agent, next.copyWith({.roomStarts = std::move(starts)}));
    }
    case ExtractionWatchRule::groups:
    case ExtractionWatchRule::individuals: {
        const Rooms covered = chatsFor(*watch, direct, groups);
        if (std::find(covered.begin(), covered.end(), roomId) != covered.end())
            return agent;
        // These rules cannot name a single extra chat, so the watch becomes selected with its
        // present coverage written out. A groups watch over g1, g2 plus d1 becomes selected g1,
        // g2, d1, and groups that appear later are no longer covered on their own.
        QStringList roomIds = listOf(covered);
        roomIds << roomId;
        const ExtractionWatch next = watch->copyWith({.roomIds = roomIds, .rule = ExtractionWatchRule::selected});
        ExtractionWatch::Starts starts = watch->roomStarts();
        addAll(starts, startsForNew(*watch, next, direct, groups, now));
        return replaced(agent, next.copyWith({.roomStarts = std::move(starts), .seenRooms = QStringList{}}));
    }
    }
    return agent;
}

} // namespace pellum::extraction
