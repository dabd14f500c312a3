/*
 * Builds and stores the run record of a new session, or updates in place the record of a run that
 * is carried on, and closes a carried-on run. Both paths of start turn the chunks planned here
 * into a progress object with planned, remaining and next counts of messages. The helpers that
 * read such an object back check its shape first, so a run whose progress has another shape keeps
 * it untouched. Storage, uids and the clock come in through the ports.
 */
#include "services/extraction/session/ExtractionSessionStarter.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/extraction/models/ExtractionRunMake.h"

#include <QtCore/QDebug>

#include <nlohmann/json.hpp>

#include <set>
#include <utility>

namespace pellum::extraction {

namespace session_starter {

std::int64_t messagesOf(const std::vector<ExtractionChunk>& chunks)
{
    std::int64_t total = 0;
    for (const ExtractionChunk& chunk : chunks)
        total += chunk.messageCount();
    return total;
}

// The size of the chunk to be read next. The empty case must be caught because front() on an empty
// vector is undefined.
std::int64_t firstOf(const std::vector<ExtractionChunk>& chunks)
{
    return chunks.empty() ? 0 : chunks.front().messageCount();
}

//! The integer "messages" of \a progress[key]; none when it is not one.
std::optional<std::int64_t> messagesAt(const Json& progress, const char* key)
{
    // The shape is checked before each lookup: on a const Json, operator[] with an absent key is
    // undefined, and get would convert a fractional number silently.
    if (!progress.is_object() || !progress.contains(key) || !progress[key].is_object())
        return std::nullopt;
    const Json& part = progress[key];
    if (!part.contains("messages") || !part["messages"].is_number_integer())
        return std::nullopt;
    return part["messages"].get<std::int64_t>();
}

} // namespace session_starter

namespace ss = session_starter;

ExtractionSessionStarter::ExtractionSessionStarter(Ports ports) : m_ports(std::move(ports)) {}

// Chunks of 30, 50 and 20 messages give planned 100, remaining 100 in 3 chunks, and next 30.
// Nothing has been read yet, so planned and remaining start out equal.
Json ExtractionSessionStarter::plannedProgress(const QString& runUid, const std::vector<ExtractionChunk>& chunks)
{
    const std::int64_t total = ss::messagesOf(chunks);
    return Json{{"run_id", runUid.toStdString()},
                {"planned", {{"messages", total}}},
                {"remaining", {{"messages", total}, {"chunks", chunks.size()}}},
                {"next", {{"messages", ss::firstOf(chunks)}}}};
}

Json ExtractionSessionStarter::progressForResume(const Json& progress, const std::vector<ExtractionChunk>& chunks)
{
    const std::optional<std::int64_t> planned = ss::messagesAt(progress, "planned");
    const std::optional<std::int64_t> remaining = ss::messagesAt(progress, "remaining");
    if (!planned || !remaining)
        return progress;
    const std::int64_t left = ss::messagesOf(chunks);
    // Working on a copy keeps the other keys, such as run_id; the three parts below are replaced
    // whole.
    Json out = progress;
    // The plan grows by what this device finds beyond the old remainder, and never shrinks. With
    // planned 100 and remaining 40, 55 messages left here give 115, while 30 left give max(100,
    // 90) = 100.
    out["planned"] = Json{{"messages", std::max(*planned, *planned + left - *remaining)}};
    out["remaining"] = Json{{"messages", left}, {"chunks", chunks.size()}};
    out["next"] = Json{{"messages", ss::firstOf(chunks)}};
    return out;
}

QString ExtractionSessionStarter::progressSummary(const Json& progress)
{
    const std::optional<std::int64_t> planned = ss::messagesAt(progress, "planned");
    const std::optional<std::int64_t> remaining = ss::messagesAt(progress, "remaining");
    if (!planned || !remaining)
        return QStringLiteral("none");
    return QString::number(*remaining) + QStringLiteral(" of ") + QString::number(*planned)
         + QStringLiteral(" messages left");
}

Json ExtractionSessionStarter::collectionsList(const std::vector<collection::Collection>& collections,
                                               const std::map<QString, QString>& instructionsByName)
{
    Json out = Json::array();
    for (const collection::Collection& c : collections) {
        Json entry{{"uid", c.uid().toStdString()}, {"name", c.name().toStdString()}};
        const auto instructions = instructionsByName.find(c.name());
        // Without an entry under the collection's name the key is left out, not written as empty.
        if (instructions != instructionsByName.end())
            entry["instructions"] = instructions->second.toStdString();
        const collection::MediaPolicy& media = c.media();
        // A default policy is spelled out as all three kinds allowed, so the stored list can be
        // read without knowing the default.
        entry["media"] = media.isDefault() ? Json{{"image", true}, {"audio", true}, {"pdf", true}}
                                           : Json{{"image", media.image}, {"audio", media.audio}, {"pdf", media.pdf}};
        out.push_back(std::move(entry));
    }
    return out;
}

Future<ExtractionRunPtr> ExtractionSessionStarter::start(Start start) const
{
    // A carried-on run uses only the chunks from the request; its uid, scope, collections and
    // trigger stay as they were first recorded. The object passed in is itself changed, and the
    // port that stores runs is not called.
    if (start.resume) {
        ExtractionRunPtr run = start.resume;
        // Taken before setProgress below, since the log line shows the old and the new progress.
        const QString before = progressSummary(run->progress());
        // Chunks already handled stay in the count: 3 done, 1 failed and 5 planned here make 9.
        run->setChunksPlanned(run->chunksDone() + run->chunksFailed() + int(start.chunks.size()));
        run->setLastContinuedAt(m_ports.now());
        run->setProgress(progressForResume(run->progress(), start.chunks));
        qCInfo(lcExtraction).noquote() << "EXTRACTION LEASE: run " + run->uid() + " taken over, progress " + before
                                              + " -> " + progressSummary(run->progress()) + ", "
                                              + QString::number(start.chunks.size()) + " chunks left on this device";
        co_return run;
    }
    // Settled before the record is built, because the progress object carries the same uid as the
    // run.
    const QString uid = start.uid ? *start.uid : m_ports.newUid();
    // A set, so a room spread over several chunks counts once: chunks over rooms A, B and B, C
    // plan 3 rooms.
    std::set<QString> rooms;
    for (const ExtractionChunk& chunk : start.chunks)
        for (const QString& room : chunk.roomIds())
            rooms.insert(room);
    ExtractionRunMake make;
    make.organisation = start.organisation;
    make.triggerSource = start.trigger;
    make.wakeReason = start.wakeReason;
    make.device = start.device;
    // Calling an empty std::function would throw, so a start without a summary gets an empty scope
    // object.
    make.scope = start.planSummary ? start.planSummary(start.chunks) : Json::object();
    make.uid = uid;
    make.dorvikRoomId = start.dorvikRoomId;
    make.collections = collectionsList(start.collections, start.collectionInstructions);
    make.instructions = start.runInstructions;
    make.status = ExtractionRunStatus::running;
    make.startedAt = m_ports.now();
    make.roomsPlanned = int(rooms.size());
    make.chunksPlanned = int(start.chunks.size());
    make.progress = plannedProgress(uid, start.chunks);
    auto run = std::make_shared<ExtractionRun>(std::move(make), m_ports.now);
    std::exception_ptr failure;
    try {
        Future<void> stored = m_ports.startRun(run);
        co_await stored;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcExtraction).noquote() << "EXTRACTION: starting run " + uid + " failed";
        // Whatever the port threw leaves here as one exception type carrying its text, so callers
        // have a single failure to handle.
        throw ExtractionStartException(QString::fromStdString(errorText(failure)));
    }
    co_return run;
}

Future<void> ExtractionSessionStarter::closeResumed(ExtractionRunPtr run, bool partial, std::optional<QString> error) const
{
    // These changes are made on the run before the save, so they remain on the object even when
    // the save fails.
    run->setStatus(partial || run->chunksFailed() > 0 ? ExtractionRunStatus::partial : ExtractionRunStatus::done);
    // Without a new error, one recorded earlier stays on the run.
    if (error)
        run->setError(error);
    // A finish time that is already set is kept.
    if (!run->finishedAt())
        run->setFinishedAt(m_ports.now());
    try {
        Future<void> saved = m_ports.finishRun(run);
        co_await saved;
    } catch (...) {
        qCWarning(lcExtraction).noquote() << "EXTRACTION: closing resumed run " + run->uid() + " failed";
    }
}

} // namespace pellum::extraction
