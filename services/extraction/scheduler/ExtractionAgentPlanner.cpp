/*
 * Works out which rooms a background cycle reads, for which collections and from what time, using
 * only the arguments it is given. For each active watch, targets() picks rooms by the watch's rule
 * and gives each one either a start time or a catch-up request. Rooms new to a watch also go into
 * the arrivals, which have the shape withArrivals() takes to write them into the agent. Once the
 * agent carries them, the next plan finds a recorded start and no longer treats those rooms as
 * new.
 */
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"

#include "services/extraction/models/AutopilotEdits.h"

#include <algorithm>
#include <unordered_map>

namespace pellum::extraction {

namespace agent_planner_local {

//! The distinct entries of \a lists, in the order they first appear.
std::vector<QString> distinctInOrder(std::initializer_list<const std::vector<QString>*> lists)
{
    std::vector<QString> out;
    QSet<QString> seen;
    for (const auto* list : lists) {
        for (const auto& id : *list) {
            if (!seen.contains(id)) {
                seen.insert(id);
                out.push_back(id);
            }
        }
    }
    return out;
}

// The visible list holds group rooms before direct ones, and `all` and `except` keep that order.
// Under `selected` the order of the user's picks is kept instead, without duplicates and without
// rooms that are not visible now.
std::vector<QString> roomsByRule(const ExtractionWatch& watch, const std::vector<QString>& visible,
                                 const QSet<QString>& visibleSet, const std::vector<QString>& direct,
                                 const std::vector<QString>& group)
{
    switch (watch.rule()) {
    case ExtractionWatchRule::all:
        return visible;
    case ExtractionWatchRule::groups:
        return distinctInOrder({&group});
    case ExtractionWatchRule::individuals:
        return distinctInOrder({&direct});
    case ExtractionWatchRule::selected: {
        std::vector<QString> out;
        QSet<QString> seen;
        for (const auto& id : watch.roomIds()) {
            if (visibleSet.contains(id) && !seen.contains(id)) {
                seen.insert(id);
                out.push_back(id);
            }
        }
        return out;
    }
    case ExtractionWatchRule::except: {
        // Only the listed rooms are left out, so a room that becomes visible later is read without
        // any change to the watch.
        const QSet<QString> excluded(watch.roomIds().begin(), watch.roomIds().end());
        std::vector<QString> out;
        std::copy_if(visible.begin(), visible.end(), std::back_inserter(out),
                     [&](const QString& id) { return !excluded.contains(id); });
        return out;
    }
    }
    // Reached only for a rule value that no case handles; such a watch reads no rooms.
    return {};
}

//! When a room new to \a watch starts: the later of the agent's last run and the watch's
//! addition (the addition alone when the agent never ran), never before the watch's start.
utils::Instant arrivalStart(const ExtractionAgent& agent, const ExtractionWatch& watch)
{
    // With the watch added on day 1, the last run on day 5 and a start from day 3, the result is
    // day 5. With a start from day 10 it is day 10.
    utils::Instant start = watch.addedAt();
    if (agent.lastRunAt())
        start = std::max(start, *agent.lastRunAt());
    return std::max(start, watch.startFrom());
}

} // namespace agent_planner_local

ExtractionAgentTargets ExtractionAgentPlanner::targets(const std::vector<QString>& orderedRooms,
                                                       const ExtractionAgent& agent,
                                                       const std::vector<collection::Collection>& collections,
                                                       const std::vector<QString>& direct,
                                                       const std::vector<QString>& group)
{
    using namespace agent_planner_local;
    // The map points into the caller's vector, which must stay unchanged during the call. If a uid
    // occurs twice, emplace keeps the first collection.
    std::unordered_map<QString, const collection::Collection*> byUid;
    for (const auto& c : collections)
        byUid.emplace(c.uid(), &c);
    const std::vector<QString> visible = distinctInOrder({&group, &direct});
    const QSet<QString> visibleSet(visible.begin(), visible.end());

    ExtractionAgentTargets t;
    for (const auto& watch : agent.collections()) {
        const auto found = byUid.find(watch.collection());
        // A watch that is switched off, or whose collection no longer exists, adds nothing to the
        // plan, not even missing chats.
        if (found == byUid.end() || !watch.active())
            continue;
        const collection::Collection& c = *found->second;
        t.collections.push_back(c);
        // Only `selected` names rooms that are expected to be there, so hidden rooms are reported
        // for that rule alone, each once and in picked order.
        if (watch.rule() == ExtractionWatchRule::selected) {
            std::vector<QString> missing;
            for (const auto& id : watch.roomIds()) {
                if (!visibleSet.contains(id) && std::find(missing.begin(), missing.end(), id) == missing.end())
                    missing.push_back(id);
            }
            if (!missing.empty())
                t.missingChats[c.uid()] = std::move(missing);
        }
        const QSet<QString> seen(watch.seenRooms().begin(), watch.seenRooms().end());
        for (const auto& room : roomsByRule(watch, visible, visibleSet, direct, group)) {
            std::optional<utils::Instant> start;
            // A recorded start wins over everything below, whatever the rule and whether or not
            // the room was seen.
            if (const auto it = watch.roomStarts().find(room); it != watch.roomStarts().end())
                start = it->second;
            // Under `groups`, a room without a start that is not among the seen rooms is an
            // arrival and gets its start here. A seen room without a start falls through to
            // catch-up, and so does a picked room under `selected`, seen or not.
            if (!start && watch.rule() != ExtractionWatchRule::selected && !seen.contains(room)) {
                start = arrivalStart(agent, watch);
                t.arrivals[c.uid()][room] = *start;
            }
            t.collectionsByRoom[room].push_back(c);
            // For each pair of room and collection exactly one of the two maps is filled: the
            // catch-up request while no start is known, or the start itself.
            if (!start)
                t.catchUp[room][c.uid()] = ExtractionCatchUpRequest{watch.catchUp(), watch.startFrom()};
            else
                t.startsByRoom[room][c.uid()] = *start;
        }
    }

    // If a room is listed twice, emplace keeps its first position.
    std::unordered_map<QString, std::size_t> position;
    for (std::size_t i = 0; i < orderedRooms.size(); ++i)
        position.emplace(orderedRooms[i], i);
    // The map's keys are unique, so a room read by several collections appears once in the plan.
    for (const auto& [room, list] : t.collectionsByRoom)
        t.rooms.push_back(room);
    // Rooms the chat list does not hold go last, by id, so that a plan is the same each time.
    std::stable_sort(t.rooms.begin(), t.rooms.end(), [&](const QString& a, const QString& b) {
        // With a chat list of B, A and planned rooms A, B, Y, X, the result is B, A, X, Y.
        const auto pa = position.find(a);
        const auto pb = position.find(b);
        const bool hasA = pa != position.end();
        const bool hasB = pb != position.end();
        if (hasA != hasB)
            return hasA;
        if (hasA)
            return pa->second < pb->second;
        return a < b;
    });
    return t;
}

ExtractionAgent ExtractionAgentPlanner::withArrivals(const ExtractionAgent& agent,
                                                     const std::map<QString, std::map<QString, utils::Instant>>& arrivals)
{
    if (arrivals.empty())
        return agent;
    std::vector<ExtractionWatch> watches;
    watches.reserve(agent.collections().size());
    for (const auto& watch : agent.collections()) {
        const auto it = arrivals.find(watch.collection());
        // Untouched watches are copied over as well, because the list built here replaces the
        // agent's whole list; leaving one out would drop the watch.
        if (it == arrivals.end() || it->second.empty()) {
            watches.push_back(watch);
            continue;
        }
        // Starting from the existing starts keeps those of rooms that are not among the arrivals.
        ExtractionWatch::Starts starts = watch.roomStarts();
        for (const auto& [room, time] : it->second)
            starts[room] = time;
        ExtractionWatch::Changes changes;
        changes.roomStarts = std::move(starts);
        watches.push_back(watch.copyWith(std::move(changes)));
    }
    ExtractionAgent::Changes changes;
    changes.collections = std::move(watches);
    return agent.copyWith(std::move(changes));
}

std::vector<QString> ExtractionAgentPlanner::autoAcceptCollections(const ExtractionAgent& agent,
                                                                   const std::vector<collection::Collection>& collections)
{
    std::vector<QString> out;
    for (const auto& c : collections) {
        // The result follows the order of the collections, not of the watches. A collection nobody
        // watches gives null here and is passed over.
        const ExtractionWatch* watch = agent.watchFor(c.uid());
        if (watch && watch->active() && watch->autoAccept())
            out.push_back(c.uid());
    }
    return out;
}

std::vector<QString> ExtractionAgentPlanner::seenRoomsFor(ExtractionWatchRule rule, const std::vector<QString>& direct,
                                                          const std::vector<QString>& group)
{
    // Under every rule but `selected`, targets() treats a room missing from a watch's seen rooms
    // as an arrival, so this list decides which rooms wait for catch-up instead.
    return AutopilotEdits::seenRoomsFor(rule, direct, group);
}

} // namespace pellum::extraction
