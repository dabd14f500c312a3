/*
 * Supplies a catch-up with the starts its watches had before and writes computed starts back into
 * the agent. Both stores are pairs of functions around an agent getter, which is called on each
 * use, so they work on the agent of that moment. The saving store is the non-saving one with its
 * save replaced: it merges the starts into a copy of the agent and passes that on only if it
 * differs.
 */
#include "services/extraction/runner/ExtractionStartStore.h"

namespace pellum::extraction {

StartsByCollection ExtractionStartStore::priorStartsOf(const ExtractionAgent& agent)
{
    StartsByCollection out;
    for (const auto& watch : agent.collections()) {
        // A collection missing from the result has no prior starts; an empty map is never stored
        // for it.
        if (!watch.priorStarts().empty())
            out[watch.collection()] = watch.priorStarts();
    }
    return out;
}

ExtractionAgent ExtractionStartStore::withStarts(const ExtractionAgent& agent, const StartsByCollection& starts)
{
    std::vector<ExtractionWatch> watches;
    watches.reserve(agent.collections().size());
    for (const auto& watch : agent.collections()) {
        const auto it = starts.find(watch.collection());
        // A watch without new starts is taken over as it is, so an agent that gains nothing
        // compares equal and is not saved.
        if (it == starts.end() || it->second.empty()) {
            watches.push_back(watch);
            continue;
        }
        ExtractionWatch::Starts roomStarts = watch.roomStarts();
        ExtractionWatch::Starts prior = watch.priorStarts();
        // With room starts {A: 1 May}, prior starts {A: 1 March, B: 1 April} and a new start {A: 1
        // March}, the watch ends with A read from 1 March and only B among its prior starts.
        for (const auto& [room, time] : it->second) {
            roomStarts[room] = time;
            prior.erase(room);
        }
        ExtractionWatch::Changes changes;
        changes.priorStarts = std::move(prior);
        changes.roomStarts = std::move(roomStarts);
        watches.push_back(watch.copyWith(std::move(changes)));
    }
    ExtractionAgent::Changes changes;
    changes.collections = std::move(watches);
    return agent.copyWith(std::move(changes));
}

ExtractionStartStore ExtractionStartStore::notKept(std::function<std::optional<ExtractionAgent>()> agent)
{
    ExtractionStartStore store;
    store.priorStarts = [agent] {
        const std::optional<ExtractionAgent> current = agent();
        return Future<StartsByCollection>::ready(current ? priorStartsOf(*current) : StartsByCollection{});
    };
    store.save = [](StartsByCollection) { return Future<void>::ready(); };
    return store;
}

namespace start_store_local {

// A coroutine with its own parameters rather than a capturing lambda: the functions and starts
// live in its frame, so they last across the wait even if the store is gone.
Future<void> saveIntoAgent(std::function<std::optional<ExtractionAgent>()> agent,
                           std::function<Future<ExtractionAgent>(ExtractionAgent)> saveAgent, StartsByCollection starts)
{
    const std::optional<ExtractionAgent> current = agent();
    if (!current)
        co_return;
    ExtractionAgent updated = ExtractionStartStore::withStarts(*current, starts);
    if (updated == *current)
        co_return;
    Future<ExtractionAgent> saved = saveAgent(std::move(updated));
    co_await saved;
}

} // namespace start_store_local

ExtractionStartStore ExtractionStartStore::agentStore(std::function<std::optional<ExtractionAgent>()> agent,
                                                      std::function<Future<ExtractionAgent>(ExtractionAgent)> saveAgent)
{
    ExtractionStartStore store = notKept(agent);
    store.save = [agent, saveAgent](StartsByCollection starts) {
        return start_store_local::saveIntoAgent(agent, saveAgent, std::move(starts));
    };
    return store;
}

} // namespace pellum::extraction
