/*
 * Goes from existing records back to the chat messages they came from and starts an extraction run
 * over those messages. Both launch paths choose records and give them to chunksAround, which
 * groups their visible messages by room and packs the stretches around them into chunks. The paths
 * then meet in launchPlan, which completes the session request and starts it. They differ in that
 * request: one sets a refill target, the other names the source collection in readItself.
 * targetsIn stands apart and finds the records a refill may change in one chunk. Between calls the
 * planner holds nothing but its ports.
 */
#include "services/extraction/fill/ExtractionRefillPlan.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "services/extraction/runner/ExtractionFillPlan.h"

#include <nlohmann/json.hpp>

#include <map>

namespace pellum::extraction {

namespace refill_plan {

std::optional<collection::Collection> collectionIn(const std::vector<collection::Collection>& collections,
                                                   const QString& uid)
{
    for (const collection::Collection& collection : collections)
        if (collection.uid() == uid)
            return collection;
    return std::nullopt;
}

//! The request's agent with only \a collection's own watch, made active.
ExtractionAgent plannedFor(const ExtractionFillRequest& request, const collection::Collection& collection)
{
    // Without chats named the watch is the collection's own: no start time is read.
    return ExtractionFillPlanner::plannedAgent(request.agent, {collection}, std::nullopt, std::nullopt, utils::Instant{});
}

QString withRequestInstructions(QString text, const ExtractionFillRequest& request)
{
    // An unset and an empty text both add nothing, so the instructions do not end in a stray
    // newline.
    if (request.runInstructions && !request.runInstructions->isEmpty())
        text += QLatin1Char('\n') + *request.runInstructions;
    return text;
}

void countChunks(ExtractionFillLaunch& out, const std::vector<ExtractionChunk>& chunks)
{
    for (const ExtractionChunk& chunk : chunks)
        out.messages += static_cast<int>(chunk.messageCount());
}

} // namespace refill_plan

namespace rp = refill_plan;

ExtractionRefillPlanner::ExtractionRefillPlanner(Ports ports) : m_ports(std::move(ports))
{
    // Every member of Ports is required here, which is why the methods below call them without
    // testing them first.
    requirePorts("ExtractionRefillPlanner", {{"organisation", bool(m_ports.organisation)},
                                             {"visibleRooms", bool(m_ports.visibleRooms)},
                                             {"fetchAround", bool(m_ports.fetchAround)},
                                             {"needingRefill", bool(m_ports.needingRefill)},
                                             {"countRecords", bool(m_ports.countRecords)},
                                             {"readRecords", bool(m_ports.readRecords)},
                                             {"launchSession", bool(m_ports.launchSession)},
                                             {"environment", m_ports.environment != nullptr}});
}

// Copies four keys from the read's scope and leaves any others behind. `records` is the caller's
// number and is not derived from the chunks, so it has to be reduced by the records not on this
// device beforehand.
Json ExtractionRefillPlanner::scopeFor(const ExtractionAgent& planned, const collection::Collection& collection,
                                       const ExtractionRefillTarget& target, int records,
                                       const std::vector<ExtractionChunk>& chunks)
{
    // A read's scope counts the rooms, windows and auto-accepting collections the same way.
    const Json read = ExtractionFillPlanner::scopeFor(planned, {collection}, chunks, ExtractionFillKind::refill);
    Json scope = Json::object();
    scope["kind"] = read["kind"];
    scope["refill"] = target.toJson();
    scope["records"] = records;
    scope["rooms"] = read["rooms"];
    scope["windows"] = read["windows"];
    scope["auto_accept_collections"] = read["auto_accept_collections"];
    return scope;
}

// The names go into the text as they are. For a source "Orders" and a target "Refunds" it says
// that Refunds was split out of Orders, asks for a Refunds record for what its rule takes, and
// leaves the rest in Orders.
QString ExtractionRefillPlanner::fromRecordsInstructions(const collection::Collection& source,
                                                         const collection::Collection& target)
{
    const QString s = source.name();
    const QString t = target.name();
    return QStringLiteral("These are the messages records of ") + s
           + QStringLiteral(" were made from, with the ones around them. ") + t + QStringLiteral(" was split out of ") + s
           + QStringLiteral(": make a ") + t + QStringLiteral(" record for what its rule takes, and leave the rest, which stays in ")
           + s + QStringLiteral(". What stays in ") + s + QStringLiteral(" needs no flag.");
}

Future<ExtractionRefillPlan> ExtractionRefillPlanner::chunksAround(std::vector<collection::Record> records,
                                                                   collection::Collection collection) const
{
    // The full list decides which chats are read at all; the direct list only sets a flag on each
    // window further down.
    Future<std::vector<QString>> visibleRead = m_ports.visibleRooms(std::nullopt);
    const std::vector<QString> visibleList = co_await visibleRead;
    Future<std::vector<QString>> directRead = m_ports.visibleRooms(true);
    const std::vector<QString> directList = co_await directRead;
    const QSet<QString> visible(visibleList.begin(), visibleList.end());
    const QSet<QString> direct(directList.begin(), directList.end());

    ExtractionRefillPlan plan;
    // The map below sorts by room id, so this list is what keeps the order in which the rooms were
    // first seen.
    std::vector<QString> order;
    std::map<QString, QSet<QString>> eventsByRoom;
    for (const collection::Record& record : records) {
        bool reached = false;
        for (const collection::RecordChat& chat : record.chats()) {
            if (!visible.contains(chat.roomId))
                continue;
            reached = true;
            auto [entry, added] = eventsByRoom.try_emplace(chat.roomId);
            if (added)
                order.push_back(chat.roomId);
            // A set, so a message that several records link to is asked for once.
            entry->second.insert(chat.eventId);
        }
        // One visible chat is enough for a record to count as reached. With only r1 visible, a
        // record linked to r1 and r9 is read through r1, while one linked to r9 alone raises
        // notOnDevice by one. A record without chats raises it too.
        if (!reached)
            ++plan.notOnDevice;
    }

    std::vector<ExtractionWindow> windows;
    for (const QString& room : order) {
        Future<std::vector<std::vector<chat::ChatEvent>>> around = m_ports.fetchAround(room, eventsByRoom.at(room));
        for (std::vector<chat::ChatEvent>& stretch : co_await around) {
            if (stretch.empty())
                continue;
            // Each stretch becomes a window of its own, so distant parts of a room are not joined.
            // The last argument is true for a room that is not a direct chat.
            windows.emplace_back(room, std::vector<collection::Collection>{collection}, std::move(stretch),
                                 !direct.contains(room));
        }
    }
    // Counts rooms, not windows: two stretches in one room are one chat.
    plan.chats = static_cast<int>(order.size());
    plan.chunks = ChunkBuilder::pack(std::move(windows), collection.media());
    co_return plan;
}

// The request, its collection and the narrowed target are checked before any port is called; each
// early return gives a default launch.
Future<ExtractionFillLaunch> ExtractionRefillPlanner::launch(ExtractionFillRequest request) const
{
    if (!request.refillTarget)
        co_return ExtractionFillLaunch{};
    const std::optional<collection::Collection> found =
        rp::collectionIn(request.collections, request.refillTarget->collection());
    if (!found)
        co_return ExtractionFillLaunch{};
    const collection::Collection collection = *found;
    const ExtractionRefillTarget target = request.refillTarget->within(collection);
    if (target.isEmpty())
        co_return ExtractionFillLaunch{};

    Future<std::vector<collection::Record>> reading = target.needingRecords(m_ports.needingRefill, m_ports.environment);
    std::vector<collection::Record> needing = co_await reading;
    if (needing.empty())
        co_return ExtractionFillLaunch{};
    // Taken before `needing` is moved into chunksAround. With 10 records needing the refill and 3
    // of them not on this device, `records` below is 7.
    const int needed = static_cast<int>(needing.size());

    Future<ExtractionRefillPlan> planning = chunksAround(std::move(needing), collection);
    ExtractionRefillPlan plan = co_await planning;
    const int records = needed - plan.notOnDevice;

    ExtractionRefillSessionRequest session;
    session.runInstructions = rp::withRequestInstructions(target.instructions(collection), request);
    session.refill = target;
    // `planned` is worked out here because `request` is moved into launchPlan below. All captures
    // are held by value, so the function does not depend on this coroutine's frame, and it
    // describes the chunks it is called with.
    session.planSummary = [planned = rp::plannedFor(request, collection), collection, target,
                           records](const std::vector<ExtractionChunk>& chunks) {
        return scopeFor(planned, collection, target, records, chunks);
    };
    Future<ExtractionFillLaunch> launching =
        launchPlan(std::move(request), collection, std::move(plan), records, std::move(session));
    co_return co_await launching;
}

Future<ExtractionFillLaunch> ExtractionRefillPlanner::launchFromRecords(ExtractionFillRequest request) const
{
    if (request.collections.empty() || !request.collection)
        co_return ExtractionFillLaunch{};
    const collection::Collection target = request.collections.front();
    const collection::Collection source = *request.collection;

    // The count comes first because readRecords needs to be told how many records to return;
    // passing the full count reads them all.
    Future<int> counting = m_ports.countRecords(source.uid());
    const int count = co_await counting;
    if (count <= 0)
        co_return ExtractionFillLaunch{};
    Future<std::vector<collection::Record>> reading = m_ports.readRecords(source.uid(), count);
    std::vector<collection::Record> linked;
    // Records without a chat are dropped before planning, since chunksAround would otherwise count
    // them as not on this device.
    for (collection::Record& record : co_await reading)
        if (!record.chats().empty())
            linked.push_back(std::move(record));
    if (linked.empty())
        co_return ExtractionFillLaunch{};
    const int kept = static_cast<int>(linked.size());

    Future<ExtractionRefillPlan> planning = chunksAround(std::move(linked), target);
    ExtractionRefillPlan plan = co_await planning;
    // With 12 records read, 4 of them without a chat and 2 whose chats are not visible, `kept` is
    // 8 and `records` is 6.
    const int records = kept - plan.notOnDevice;

    ExtractionRefillSessionRequest session;
    session.runInstructions = rp::withRequestInstructions(fromRecordsInstructions(source, target), request);
    // `refill` stays unset on this path, so the session carries no refill target and the run is
    // not tied to a set of existing records.
    session.readItself = {source.uid()};
    session.planSummary = [planned = rp::plannedFor(request, target), target, kind = request.kind,
                           from = source.uid()](const std::vector<ExtractionChunk>& chunks) {
        Json scope = ExtractionFillPlanner::scopeFor(planned, {target}, chunks, kind);
        scope["from_records_of"] = from.toStdString();
        return scope;
    };
    Future<ExtractionFillLaunch> launching =
        launchPlan(std::move(request), target, std::move(plan), records, std::move(session));
    co_return co_await launching;
}

Future<ExtractionFillLaunch> ExtractionRefillPlanner::launchPlan(ExtractionFillRequest request,
                                                                 collection::Collection collection,
                                                                 ExtractionRefillPlan plan, int records,
                                                                 ExtractionRefillSessionRequest session) const
{
    ExtractionFillLaunch out;
    // Set before the first return, so a launch with nothing to read still reports how many records
    // have no chat here.
    out.notOnDevice = plan.notOnDevice;
    if (plan.chunks.empty())
        co_return out;
    // Asked for only once there are chunks, so a missing workspace is an error only when a run
    // would really start.
    const std::optional<QString> organisation = m_ports.organisation();
    if (!organisation)
        throw StateError("No organisation is currently selected");

    // Copied, not moved, because countChunks needs the chunks again after the session request has
    // been handed over.
    session.chunks = plan.chunks;
    session.collections = {collection};
    session.dorvikRoomId = request.conversationId;
    session.organisation = *organisation;
    Future<ExtractionCycleLaunch> launching = m_ports.launchSession(std::move(session));
    const ExtractionCycleLaunch launched = co_await launching;
    // Without a session only notOnDevice is reported; the collections and the counts of messages,
    // chats and records keep their defaults.
    if (!launched.session)
        co_return out;

    out.session = launched.session;
    out.collections = {collection};
    rp::countChunks(out, plan.chunks);
    out.chats = plan.chats;
    out.records = records;
    co_return out;
}

// Asks `linked` once per window, with that window's event ids and room, and keeps the records that
// still need the target. A window without a room or without events is skipped. `environment` is
// dereferenced for each record found, so it must not be null.
Future<std::vector<collection::Record>> ExtractionRefillPlanner::targetsIn(ExtractionChunk chunk,
                                                                          ExtractionRefillTarget target,
                                                                          LinkedToEvents linked,
                                                                          std::shared_ptr<const collection::CollectionEnvironment> environment)
{
    std::vector<collection::Record> out;
    std::map<QString, std::size_t> placeOf;
    for (const ExtractionWindow& window : chunk.windows()) {
        if (!window.roomId())
            continue;
        QStringList ids;
        for (const chat::ChatEvent& event : window.events())
            ids << event.id();
        if (ids.isEmpty())
            continue;
        Future<std::vector<collection::Record>> reading = linked(target.collection(), ids, *window.roomId());
        for (collection::Record& record : co_await reading) {
            if (!target.needs(record, *environment))
                continue;
            // out.size() is the index the record gets if it is new; for a known uid try_emplace
            // keeps the old index. A record met again replaces its earlier copy in place: windows
            // giving A, B and then B, C yield A, B, C, with B as read the second time.
            const auto [place, added] = placeOf.try_emplace(record.uid(), out.size());
            if (added)
                out.push_back(std::move(record));
            else
                out[place->second] = std::move(record);
        }
    }
    co_return out;
}

} // namespace pellum::extraction
