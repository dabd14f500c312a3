#include "services/extraction/runner/ExtractionFillPlan.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "services/extraction/scheduler/ExtractionAgentPlanner.h"

#include <nlohmann/json.hpp>

#include <set>

namespace pellum::extraction {

ExtractionFillPlanner::ExtractionFillPlanner(Ports ports) : m_ports(std::move(ports))
{
    requirePorts("ExtractionFillPlanner", {{"organisation", bool(m_ports.organisation)},
                                           {"visibleRooms", bool(m_ports.visibleRooms)},
                                           {"lastRead", bool(m_ports.lastRead)},
                                           {"catchUpStarts", bool(m_ports.catchUpStarts)},
                                           {"launchSession", bool(m_ports.launchSession)},
                                           {"now", bool(m_ports.now)}});
}

ExtractionWatch ExtractionFillPlanner::watchOver(const ExtractionWatch* watch, const QString& collection,
                                                 std::optional<utils::Instant> from, utils::Instant now,
                                                 const QStringList& rooms)
{
    ExtractionWatch base = watch ? *watch : ExtractionWatch(ExtractionWatch::Make{
                                                .collection = collection,
                                                .rule = ExtractionWatchRule::selected,
                                                .roomIds = {},
                                                .startFrom = from.value_or(now),
                                                .roomStarts = {},
                                                .priorStarts = {},
                                                .seenRooms = {},
                                                .addedAt = now,
                                                .active = true,
                                                .autoAccept = false,
                                                .catchUp = 0,
                                            });
    ExtractionWatch::Starts starts = base.roomStarts();
    if (from) {
        for (const QString& room : rooms)
            starts[room] = *from;
    }
    ExtractionWatch::Changes changes;
    changes.active = true;
    changes.rule = ExtractionWatchRule::selected;
    changes.roomIds = rooms;
    changes.roomStarts = std::move(starts);
    return base.copyWith(std::move(changes));
}

ExtractionAgent ExtractionFillPlanner::plannedAgent(const ExtractionAgent& agent,
                                                    const std::vector<collection::Collection>& collections,
                                                    const std::optional<QStringList>& rooms,
                                                    std::optional<utils::Instant> from, utils::Instant now)
{
    std::vector<ExtractionWatch> watches;
    for (const collection::Collection& collection : collections) {
        const ExtractionWatch* own = agent.watchFor(collection.uid());
        if (rooms) {
            watches.push_back(watchOver(own, collection.uid(), from, now, *rooms));
        } else if (own) {
            ExtractionWatch::Changes changes;
            changes.active = true;
            watches.push_back(own->copyWith(std::move(changes)));
        }
    }
    ExtractionAgent::Changes changes;
    changes.collections = std::move(watches);
    return agent.copyWith(std::move(changes));
}

Json ExtractionFillPlanner::scopeFor(const ExtractionAgent& agent, const std::vector<collection::Collection>& collections,
                                     const std::vector<ExtractionChunk>& chunks, ExtractionFillKind kind)
{
    std::set<QString> rooms;
    int windows = 0;
    for (const ExtractionChunk& chunk : chunks) {
        const std::set<QString> ids = chunk.roomIds();
        rooms.insert(ids.begin(), ids.end());
        windows += static_cast<int>(chunk.windows().size());
    }
    Json accepted = Json::array();
    for (const QString& uid : ExtractionAgentPlanner::autoAcceptCollections(agent, collections))
        accepted.push_back(uid.toStdString());
    Json scope = Json::object();
    scope["kind"] = fillKindName(kind);
    scope["collections"] = static_cast<int>(collections.size());
    scope["rooms"] = static_cast<int>(rooms.size());
    scope["windows"] = windows;
    scope["auto_accept_collections"] = std::move(accepted);
    return scope;
}

std::optional<ExtractionStartStore> ExtractionFillPlanner::startStoreFor(const ExtractionFillRequest& request)
{
    if (!request.rooms)
        return std::nullopt;
    return ExtractionStartStore::notKept([agent = request.agent]() -> std::optional<ExtractionAgent> { return agent; });
}

Future<std::map<QString, utils::Instant>> ExtractionFillPlanner::lastReadOf(std::vector<collection::Collection> collections,
                                                                           QString organisation,
                                                                           std::optional<std::vector<QString>> rooms) const
{
    std::vector<QString> uids;
    for (const collection::Collection& collection : collections)
        uids.push_back(collection.uid());
    try {
        Future<std::map<QString, utils::Instant>> reading =
            m_ports.lastRead(std::move(uids), std::move(organisation), std::move(rooms));
        std::map<QString, utils::Instant> lastRead = co_await reading;
        co_return lastRead;
    } catch (...) {
        qCCritical(lcExtractionRunner).noquote() << logging::text("reading when collections were last read failed", std::current_exception());
    }
    co_return std::map<QString, utils::Instant>{};
}

Future<ExtractionFillLaunch> ExtractionFillPlanner::planAndLaunch(ExtractionFillRequest request) const
{
    if (request.refillTarget) {
        if (!m_ports.refill)
            throw ExtractionStartException(QStringLiteral("refills cannot start in this build"));
        Future<ExtractionFillLaunch> refilling = m_ports.refill(std::move(request));
        ExtractionFillLaunch launch = co_await refilling;
        co_return launch;
    }
    if (request.collection) {
        if (!m_ports.refillFromRecords)
            throw ExtractionStartException(QStringLiteral("reads from records cannot start in this build"));
        Future<ExtractionFillLaunch> refilling = m_ports.refillFromRecords(std::move(request));
        ExtractionFillLaunch launch = co_await refilling;
        co_return launch;
    }
    const std::optional<QString> organisation = m_ports.organisation();
    if (!organisation)
        throw StateError("No organisation is currently selected");

    Future<std::vector<QString>> groupRead = m_ports.visibleRooms(false);
    const std::vector<QString> group = co_await groupRead;
    Future<std::vector<QString>> directRead = m_ports.visibleRooms(true);
    const std::vector<QString> direct = co_await directRead;
    Future<std::vector<QString>> orderedRead = m_ports.visibleRooms(std::nullopt);
    const std::vector<QString> ordered = co_await orderedRead;

    const ExtractionAgent planned =
        plannedAgent(request.agent, request.collections, request.rooms, request.from, m_ports.now());
    const ExtractionAgentTargets targets =
        ExtractionAgentPlanner::targets(ordered, planned, request.collections, direct, group);

    std::optional<std::vector<QString>> lastReadRooms;
    if (request.rooms)
        lastReadRooms = targets.rooms;
    Future<std::map<QString, utils::Instant>> lastReading = lastReadOf(request.collections, *organisation, lastReadRooms);
    std::map<QString, utils::Instant> lastRead = co_await lastReading;

    ExtractionFillLaunch out;
    out.lastRead = lastRead;
    if (targets.isEmpty())
        co_return out;

    Future<StartsByRoom> catchUpRead = m_ports.catchUpStarts(targets.catchUp, *organisation, startStoreFor(request));
    const StartsByRoom caughtUp = co_await catchUpRead;
    StartsByRoom starts = targets.startsByRoom;
    for (const auto& [room, byCollection] : caughtUp) {
        for (const auto& [collection, time] : byCollection)
            starts[room][collection] = time;
    }

    ExtractionFillSessionRequest launchRequest;
    ExtractionCycleLaunchRequest& launch = launchRequest.launch;
    launch.collections = targets.collections;
    launch.collectionsByRoom = targets.collectionsByRoom;
    launch.organisation = *organisation;
    launch.rooms = targets.rooms;
    launch.scope = ExtractionScope{ExtractionScopeKind::rooms, std::nullopt, request.again};
    launch.planSummary = [planned, collections = targets.collections, kind = request.kind](
                             const std::vector<ExtractionChunk>& chunks) {
        return scopeFor(planned, collections, chunks, kind);
    };
    launch.starts = std::move(starts);
    launch.trigger = ExtractionTrigger::agent;
    launchRequest.dorvikRoomId = request.conversationId;
    launchRequest.collectionInstructions = request.collectionInstructions;
    launchRequest.runInstructions = request.runInstructions;

    Future<ExtractionCycleLaunch> launching = m_ports.launchSession(std::move(launchRequest));
    const ExtractionCycleLaunch launched = co_await launching;
    if (!launched.session)
        co_return out;

    std::set<QString> rooms;
    for (const ExtractionChunk& chunk : launched.chunks) {
        out.messages += static_cast<int>(chunk.messageCount());
        const std::set<QString> ids = chunk.roomIds();
        rooms.insert(ids.begin(), ids.end());
    }
    out.session = launched.session;
    out.collections = targets.collections;
    out.chats = static_cast<int>(rooms.size());
    co_return out;
}

} // namespace pellum::extraction
