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
    const collection::MediaPolicy media = chosen != setup.media.end() ? chosen->second : c.media();
    if (current.media() == media)
        return current;
    collection::Collection::Changes changes;
    changes.media = media;
    return current.copyWith(changes);
}

bool startedNothing(const VarnelFirstReadStart& one)
{
    return !one.start.fill && !one.start.queued();
}

} // namespace varnel_first_reads

namespace vfr = varnel_first_reads;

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
    if (!own.empty())
        reads.push_back({requestOf(std::move(own)), std::nullopt});
    for (VarnelFirstRead& read : sourced)
        reads.push_back(std::move(read));
    return reads;
}

bool varnelNothingToFill(const std::vector<VarnelFirstReadStart>& starts)
{
    return !starts.empty() && std::all_of(starts.begin(), starts.end(), vfr::startedNothing);
}

QString varnelFirstReadNotes(const std::vector<VarnelFirstReadStart>& starts)
{
    int running = 0;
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

Future<std::string> varnelFillRecords(VarnelRefillPorts ports, std::vector<collection::Collection> workspace,
                                      extraction::ExtractionRefillTarget target, extraction::ExtractionAgent agent,
                                      QString conversationId, std::optional<QString> instructions)
{
    const collection::Collection* found = nullptr;
    for (const collection::Collection& c : workspace) {
        if (c.uid() == target.collection()) {
            found = &c;
            break;
        }
    }
    if (!found)
        co_return "That collection no longer exists, so nothing was filled.";
    const collection::Collection collection = *found;
    QStringList names;
    const QStringList uids = target.fieldUids();
    for (const collection::SchemaFieldPtr& field : collection.fields()) {
        if (uids.contains(field->uid()))
            names << field->name();
    }
    const std::string fields = names.join(QStringLiteral(", ")).toStdString();
    const std::string name = collection.name().toStdString();

    extraction::ExtractionFillRequest request{.agent = std::move(agent)};
    request.collections = {collection};
    request.conversationId = std::move(conversationId);
    request.again = false;
    request.kind = extraction::ExtractionFillKind::refill;
    if (instructions && !instructions->trimmed().isEmpty())
        request.runInstructions = instructions->trimmed();
    request.refillTarget = target;
    extraction::ExtractionFillStart start;
    try {
        Future<extraction::ExtractionFillStart> beginning = ports.begin(std::move(request));
        start = co_await beginning;
    } catch (const extraction::ExtractionStartException&) {
        co_return "Filling could not start: the app could not reach the server. Nothing was changed. Tell the user, and "
                  "that they can ask again in a moment.";
    }
    if (ports.takeFields)
        async::detach(ports.takeFields(target.collection(), uids), "VARNEL: taking the refilled fields off the offer");

    const std::string notHere = start.notOnDevice > 0
        ? " " + std::to_string(start.notOnDevice) + " came from chats that are not on this device, so they are left as they are."
        : std::string();
    if (start.queued())
        co_return "Another read is already running on this device. Filling " + fields + " on " + name
            + " records waits behind it and starts by itself when that one is done. Tell the user.";
    if (!start.fill)
        co_return "No " + name + " record needs " + fields + " filled from its chats, so nothing was started." + notHere
            + " Tell the user in a line.";
    co_return "Filling " + fields + " in the background on " + std::to_string(start.records) + " " + name + " "
        + (start.records == 1 ? "record" : "records") + ", from the messages each came from." + notHere
        + " Their own drafts change in place; records already accepted get a change to accept. The user sees how far it "
          "has got.";
}

} // namespace pellum::dorvik::varnel
