/*
 * Turns a settled setup into fill requests and puts what the fill queue answers into text for the
 * model. For first reads, varnelFirstReads builds the requests and varnelFirstReadNotes words the
 * answers. For a refill, varnelFillRecords wraps varnelStartRefill, which reaches the queue
 * through the ports it is given, and hands the answer to varnelRefillAnswer. Throughout, a start
 * that has a fill is running, one that is queued is waiting, and one that is neither had nothing
 * to do. No state is kept here between calls.
 */
#include "services/dorvik/varnel/VarnelFillStarts.h"

#include "core/async/Async.h"
#include "services/collection/models/CollectionNames.h"
#include "services/extraction/models/ExtractionStartException.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::dorvik::varnel {

namespace varnel_first_reads {

//! The workspace's current version of \a c (else \a c itself) with \a setup's media policy.
collection::Collection currentOf(const collection::Collection& c, const VarnelSetup& setup,
                                 const std::vector<collection::Collection>& workspace)
{
    collection::Collection current = c;
    for (const collection::Collection& stored : workspace) {
        if (stored.uid() == c.uid()) {
            current = stored;
            break;
        }
    }
    const auto chosen = setup.media.find(c.uid());
    // When the setup chose no policy, the fallback is the one on the setup's copy, not on the
    // stored version, so a stored collection with a different policy is still changed to match the
    // setup.
    const collection::MediaPolicy media = chosen != setup.media.end() ? chosen->second : c.media();
    if (current.media() == media)
        return current;
    collection::Collection::Changes changes;
    changes.media = media;
    return current.copyWith(changes);
}

// Both halves are needed: a waiting read may have no fill yet, and testing the fill alone would
// report it as nothing to go through.
bool startedNothing(const VarnelFirstReadStart& one)
{
    return !one.start.fill && !one.start.queued();
}

} // namespace varnel_first_reads

namespace vfr = varnel_first_reads;

// With A and B lacking an origin and C originating from D, this gives two reads: one request for A
// and B together with no source, then one for C whose request.collection is D. Sourced reads
// cannot be merged, because a request holds a single source collection.
std::vector<VarnelFirstRead> varnelFirstReads(const VarnelSetup& setup,
                                              const std::vector<collection::Collection>& workspace,
                                              const QString& conversationId)
{
    const auto requestOf = [&](std::vector<collection::Collection> collections) {
        extraction::ExtractionFillRequest request{.agent = setup.agent};
        request.collections = std::move(collections);
        request.conversationId = conversationId;
        request.again = false;
        request.kind = extraction::ExtractionFillKind::fill;
        return request;
    };
    std::vector<collection::Collection> own;
    std::vector<VarnelFirstRead> sourced;
    for (const collection::Collection& c : setup.collections) {
        const collection::Collection current = vfr::currentOf(c, setup, workspace);
        const auto origin = setup.origins.find(c.uid());
        if (origin == setup.origins.end()) {
            own.push_back(current);
            continue;
        }
        // The origin is brought up to date as well, so the request carries the workspace's version
        // of it, while the source member of the read keeps the setup's copy.
        collection::Collection source = origin->second;
        for (const collection::Collection& stored : workspace) {
            if (stored.uid() == source.uid())
                source = stored;
        }
        VarnelFirstRead read{requestOf({current}), origin->second};
        read.request.collection = source;
        sourced.push_back(std::move(read));
    }
    std::vector<VarnelFirstRead> reads;
    // Skipped when all collections have an origin, since the list would otherwise begin with a
    // request for no collections.
    if (!own.empty())
        reads.push_back({requestOf(std::move(own)), std::nullopt});
    for (VarnelFirstRead& read : sourced)
        reads.push_back(std::move(read));
    return reads;
}

bool varnelNothingToFill(const std::vector<VarnelFirstReadStart>& starts)
{
    // std::all_of is true for an empty range, so the first test keeps an empty list from counting
    // as nothing to fill.
    return !starts.empty() && std::all_of(starts.begin(), starts.end(), vfr::startedNothing);
}

QString varnelFirstReadNotes(const std::vector<VarnelFirstReadStart>& starts)
{
    int running = 0;
    // Gathers collections, while waits counts reads: one waiting read can cover several
    // collections, and the singular or plural wording follows the number of reads.
    std::vector<collection::Collection> waiting;
    int waits = 0;
    for (const VarnelFirstReadStart& one : starts) {
        if (one.start.fill)
            ++running;
        else if (one.start.queued()) {
            ++waits;
            waiting.insert(waiting.end(), one.collections.begin(), one.collections.end());
        }
    }
    QStringList lines;
    // If none of these reads runs, the wait is put down to another read on the device. With one
    // running and one waiting for Leads, the line says instead that organising is running and goes
    // on with "Reading for Leads starts by itself when it is done".
    if (running == 0 && waits > 0) {
        lines << QStringLiteral("Another read is already running on this device. ")
                     + (waits == 1 ? QStringLiteral("This one waits behind it and starts by itself")
                                   : QStringLiteral("These wait behind it and start by themselves"))
                     + QStringLiteral(" when that one is done, and the user sees ")
                     + (waits == 1 ? QStringLiteral("it") : QStringLiteral("them")) + QStringLiteral(" waiting.");
    } else if (running > 0) {
        QString line = QStringLiteral("Organising is running in the background, and the user sees how far it has got.");
        if (waits > 0)
            line += QStringLiteral(" Reading for ") + collection::joinedNamesOf(waiting)
                    + QStringLiteral(" starts by itself when it is done, and the user sees it waiting.");
        lines << line;
    }
    // A lone read of the collections' own chats can speak of "those chats" without naming
    // anything. In other cases each start that did nothing gets its own line with its collections,
    // so one running and one empty read give two lines.
    if (varnelNothingToFill(starts) && starts.size() == 1 && !starts.front().source) {
        lines << QStringLiteral("There was nothing new to go through in those chats, and the user sees that.");
    } else {
        for (const VarnelFirstReadStart& one : starts) {
            if (!vfr::startedNothing(one))
                continue;
            if (!one.source)
                lines << QStringLiteral("There was nothing new to go through in the chats of ")
                             + collection::joinedNamesOf(one.collections) + QLatin1Char('.');
            else
                lines << QStringLiteral("No ") + one.source->name()
                             + QStringLiteral(" record came from messages on this device, so there was nothing to go "
                                              "through for ")
                             + collection::joinedNamesOf(one.collections) + QLatin1Char('.');
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList varnelRefillFieldNames(const collection::Collection& collection,
                                   const extraction::ExtractionRefillTarget& target)
{
    // The schema is walked rather than the target's uids, which gives the order; a uid the schema
    // does not have yields no name, and null fields are passed over.
    QStringList names;
    const QStringList uids = target.fieldUids();
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (field && uids.contains(field->uid()))
            names << field->name();
    }
    return names;
}

Future<extraction::ExtractionFillStart> varnelStartRefill(VarnelRefillPorts ports,
                                                          std::vector<collection::Collection> workspace,
                                                          extraction::ExtractionRefillTarget target,
                                                          extraction::ExtractionAgent agent, QString conversationId,
                                                          std::optional<QString> instructions)
{
    const auto found = std::find_if(workspace.begin(), workspace.end(),
                                    [&target](const collection::Collection& c) { return c.uid() == target.collection(); });
    if (found == workspace.end())
        co_return extraction::ExtractionFillStart{};
    // Has to come before begin: dropped later, values the new refill had already gathered could go
    // with the old ones.
    if (ports.dropUnlisted)
        ports.dropUnlisted(found->uid());
    extraction::ExtractionFillRequest request{.agent = std::move(agent)};
    request.collections = {*found};
    request.conversationId = std::move(conversationId);
    request.again = false;
    request.kind = extraction::ExtractionFillKind::refill;
    // Instructions of nothing but spaces leave runInstructions unset, as if none were given.
    if (instructions && !instructions->trimmed().isEmpty())
        request.runInstructions = instructions->trimmed();
    // Copied, not moved, because target is read again after the await.
    request.refillTarget = target;
    Future<extraction::ExtractionFillStart> beginning = ports.begin(std::move(request));
    // A failed start throws here and so never reaches the step below, which leaves the offer
    // untouched. An answer that does come back goes on to it, even a queued or empty one. That
    // step is detached, so the caller does not wait for it.
    extraction::ExtractionFillStart start = co_await beginning;
    if (ports.takeFields)
        async::detach(ports.takeFields(target.collection(), target.fieldUids()),
                      "VARNEL: taking the refilled fields off the offer");
    co_return start;
}

std::string varnelRefillAnswer(const collection::Collection& collection, const QString& fieldNames,
                               const extraction::ExtractionFillStart& start)
{
    const std::string fields = fieldNames.toStdString();
    const std::string name = collection.name().toStdString();
    const std::string notHere = start.notOnDevice > 0
        ? " " + std::to_string(start.notOnDevice) + " came from chats that are not on this device, so they are left as they are."
        : std::string();
    // Tested before the missing fill, because a waiting start without a fill would otherwise be
    // told as no record needing anything.
    if (start.queued())
        return "Another read is already running on this device. Filling " + fields + " on " + name
            + " records waits behind it and starts by itself when that one is done. Tell the user. A note tells you when "
              "it is done, so do not call fill_records again.";
    if (!start.fill)
        return "No " + name + " record needs " + fields + " filled from its chats, so nothing was started." + notHere
            + " Tell the user in a line.";
    // With records 3 and notOnDevice 2, filling Phone on Leads reads "Filling Phone in the
    // background on 3 Leads records, from the messages each came from. 2 came from chats that are
    // not on this device", and so on. notHere brings its own leading space, so a count of 0 leaves
    // no gap.
    return "Filling " + fields + " in the background on " + std::to_string(start.records) + " " + name + " "
        + (start.records == 1 ? "record" : "records") + ", from the messages each came from." + notHere
        + " Their own drafts change in place; records already accepted get a change to accept. The user sees how far it "
          "has got. A note tells you when it is done, so do not check on it or call fill_records again.";
}

Future<std::string> varnelFillRecords(VarnelRefillPorts ports, std::vector<collection::Collection> workspace,
                                      extraction::ExtractionRefillTarget target, extraction::ExtractionAgent agent,
                                      QString conversationId, std::optional<QString> instructions)
{
    const auto found = std::find_if(workspace.begin(), workspace.end(),
                                    [&target](const collection::Collection& c) { return c.uid() == target.collection(); });
    if (found == workspace.end())
        co_return kVarnelRefillGone;
    // The collection and its field names are taken out first, because workspace and target are
    // moved into the call below and the answer still needs both after the await.
    const collection::Collection collection = *found;
    const QString fields = varnelRefillFieldNames(collection, target).join(QStringLiteral(", "));
    extraction::ExtractionFillStart start;
    try {
        Future<extraction::ExtractionFillStart> starting = varnelStartRefill(
            std::move(ports), std::move(workspace), std::move(target), std::move(agent), std::move(conversationId),
            std::move(instructions));
        start = co_await starting;
    } catch (const extraction::ExtractionStartException&) {
        co_return kVarnelRefillUnreachable;
    }
    co_return varnelRefillAnswer(collection, fields, start);
}

} // namespace pellum::dorvik::varnel
