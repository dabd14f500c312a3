/*
 * Keeps all values of a run in one heap-allocated Data behind a unique_ptr and converts them from
 * and to backend rows. Both new runs and rows read by fromJson pass through the main constructor,
 * which fills missing times and uid and forces the JSON documents into their expected kinds;
 * accessors and toRemoteJson rely on that without checking again. Setters change one value each,
 * while setUpdated and markServerIdentity move a run into and out of the pending state by clearing
 * or copying the id. The free functions at the end judge from status and times whether a run is
 * still alive.
 */
#include "services/extraction/models/ExtractionRun.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/models/JsonFields_p.h"

#include <QtCore/QUuid>

#include <functional>
#include <utility>

namespace pellum::extraction {

//! The values of the run; uid, startedAt and createdAt are always set.
struct ExtractionRun::Data : ExtractionRunMake
{
};

namespace extraction_run {

QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Null, arrays and plain values all become an empty object, so readers of the document can look up
// keys without testing its kind first.
Json objectOrEmpty(Json value)
{
    return value.is_object() ? std::move(value) : Json::object();
}

//! A counter of a backend row: an integer, 0 for null.
int counter(const Json& row, const char* key)
{
    return static_cast<int>(jsonfield::optionalInteger(row, key).value_or(0));
}

//! An object or null under \a key; \a fallback for null.
Json documentOf(const Json& row, const char* key, Json fallback)
{
    const Json* v = jsonfield::find(row, key);
    if (!v)
        return fallback;
    // Only a value that is there but of another kind is an error, for example a list under
    // "scope"; the caller's fallback covers the rest.
    if (!v->is_object())
        jsonfield::wrongKind(key, "an object or null");
    return *v;
}

} // namespace extraction_run

// Establishes what the rest of the class depends on: uid, startedAt and createdAt are set, scope
// and summary are objects, collections is an array, and progress is an object or null.
ExtractionRun::ExtractionRun(ExtractionRunMake make, const WallClock& now) : d(std::make_unique<Data>())
{
    static_cast<ExtractionRunMake&>(*d) = std::move(make);
    if (!d->startedAt || !d->createdAt) {
        // The clock is read at most once, so a run that lacks both times gets the same instant for
        // both. A time that was given is kept, and with both given the clock is not called at all.
        const utils::Instant current = now();
        d->startedAt = d->startedAt.value_or(current);
        d->createdAt = d->createdAt.value_or(current);
    }
    if (!d->uid)
        d->uid = extraction_run::newUid();
    d->scope = extraction_run::objectOrEmpty(std::move(d->scope));
    if (!d->collections.is_array())
        d->collections = Json::array();
    // Unlike scope and summary, progress falls back to null instead of an empty object, which
    // keeps "no progress" apart from a progress document without keys.
    if (!d->progress.is_object())
        d->progress = nullptr;
    d->summary = extraction_run::objectOrEmpty(std::move(d->summary));
}

// Copies the values, not the pointer, so the copy and the original change independently
// afterwards. Code that wants to see another holder's changes has to share the run through
// ExtractionRunPtr.
ExtractionRun::ExtractionRun(const ExtractionRun& other) : d(std::make_unique<Data>(*other.d)) {}

ExtractionRun& ExtractionRun::operator=(const ExtractionRun& other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

// Moving hands over the pointer and leaves the source without Data. The accessors dereference it
// unchecked, so a moved-from run may only be destroyed or move-assigned.
ExtractionRun::ExtractionRun(ExtractionRun&&) noexcept = default;
ExtractionRun& ExtractionRun::operator=(ExtractionRun&&) noexcept = default;
// Defaulted here and not in the header because unique_ptr can delete Data only where its
// definition is known.
ExtractionRun::~ExtractionRun() = default;

ExtractionRun ExtractionRun::fromJson(const Json& row)
{
    using namespace jsonfield;
    if (!row.is_object())
        throw FormatError("An extraction run must be a JSON object");
    ExtractionRunMake make;
    make.id = optionalBigInteger(row, "id");
    make.uid = text(row, "uid");
    make.organisation = text(row, "organisation");
    // Two fallbacks lead to the same result: an absent text is read as "agent", and
    // triggerFromValue turns an unknown text into agent as well. The status below works the same
    // way with "running".
    make.triggerSource = triggerFromValue(optionalText(row, "trigger_source").value_or(QStringLiteral("agent")));
    // Has no default: an absent reason stays none, and a text that matches no known reason gives
    // none too.
    if (const auto reason = optionalText(row, "wake_reason"))
        make.wakeReason = wakeReasonFromValue(*reason);
    make.device = optionalText(row, "device");
    make.scope = extraction_run::documentOf(row, "scope", Json::object());
    if (const Json* list = find(row, "collections")) {
        if (!list->is_array())
            wrongKind("collections", "an array or null");
        // Every element is checked before the list is taken over, so one element that is not an
        // object rejects the whole row.
        for (const Json& element : *list) {
            if (!element.is_object())
                wrongKind("collections", "an array of objects");
        }
        make.collections = *list;
    }
    make.instructions = optionalText(row, "instructions");
    make.dorvikRoomId = optionalText(row, "dorvik_room_id");
    make.status = runStatusFromValue(optionalText(row, "status").value_or(QStringLiteral("running")));
    make.progress = extraction_run::documentOf(row, "progress", nullptr);
    make.stepsDone = extraction_run::counter(row, "steps_done");
    make.lastContinuedAt = optionalTime(row, "last_continued_at");
    make.roomsPlanned = extraction_run::counter(row, "rooms_planned");
    make.chunksPlanned = extraction_run::counter(row, "chunks_planned");
    make.chunksDone = extraction_run::counter(row, "chunks_done");
    make.chunksFailed = extraction_run::counter(row, "chunks_failed");
    make.draftsCreated = extraction_run::counter(row, "drafts_created");
    make.draftsUpdated = extraction_run::counter(row, "drafts_updated");
    make.draftCalls = extraction_run::counter(row, "draft_calls");
    make.draftCallsEmpty = extraction_run::counter(row, "draft_calls_empty");
    make.summary = extraction_run::documentOf(row, "summary", Json::object());
    make.error = optionalText(row, "error");
    make.startedAt = time(row, "started_at");
    make.heartbeatAt = optionalTime(row, "heartbeat_at");
    make.finishedAt = optionalTime(row, "finished_at");
    make.createdByUid = optionalText(row, "created_by");
    make.updatedByUid = optionalText(row, "updated_by");
    make.createdAt = time(row, "created_at");
    make.updatedAt = optionalTime(row, "updated_at");
    // The row must carry both started_at and created_at, so the constructor has no time to fill in
    // and this clock is never called. It merely satisfies the parameter.
    return ExtractionRun(std::move(make), [] { return utils::Instant{}; });
}

Json ExtractionRun::toRemoteJson() const
{
    using jsonfield::textValue;
    using jsonfield::timeValue;
    Json out = Json::object();
    out["uid"] = d->uid->toStdString();
    out["organisation"] = d->organisation.toStdString();
    out["trigger_source"] = value(d->triggerSource).toStdString();
    // Both branches are wrapped in Json because the conditional operator needs a common type for a
    // string and null.
    out["wake_reason"] = d->wakeReason ? Json(value(*d->wakeReason).toStdString()) : Json(nullptr);
    out["device"] = textValue(d->device);
    out["scope"] = d->scope;
    out["collections"] = d->collections;
    out["instructions"] = textValue(d->instructions);
    out["dorvik_room_id"] = textValue(d->dorvikRoomId);
    out["status"] = value(d->status).toStdString();
    out["progress"] = d->progress;
    out["steps_done"] = d->stepsDone;
    out["last_continued_at"] = timeValue(d->lastContinuedAt);
    out["rooms_planned"] = d->roomsPlanned;
    out["chunks_planned"] = d->chunksPlanned;
    out["chunks_done"] = d->chunksDone;
    out["chunks_failed"] = d->chunksFailed;
    out["drafts_created"] = d->draftsCreated;
    out["drafts_updated"] = d->draftsUpdated;
    out["draft_calls"] = d->draftCalls;
    out["draft_calls_empty"] = d->draftCallsEmpty;
    out["summary"] = d->summary;
    out["error"] = textValue(d->error);
    // Dereferenced without a test, like the uid above, because the constructor has set it and no
    // setter can clear it.
    out["started_at"] = utils::isoTimeText(*d->startedAt);
    out["finished_at"] = timeValue(d->finishedAt);
    out["created_by"] = textValue(d->createdByUid);
    out["updated_by"] = textValue(d->updatedByUid);
    return out;
}

const std::optional<std::int64_t>& ExtractionRun::id() const { return d->id; }
const QString& ExtractionRun::uid() const { return *d->uid; }
const QString& ExtractionRun::organisation() const { return d->organisation; }
ExtractionTrigger ExtractionRun::triggerSource() const { return d->triggerSource; }
const std::optional<ExtractionWakeReason>& ExtractionRun::wakeReason() const { return d->wakeReason; }
const std::optional<QString>& ExtractionRun::device() const { return d->device; }
const Json& ExtractionRun::scope() const { return d->scope; }
const Json& ExtractionRun::collections() const { return d->collections; }
const std::optional<QString>& ExtractionRun::instructions() const { return d->instructions; }
const std::optional<QString>& ExtractionRun::dorvikRoomId() const { return d->dorvikRoomId; }
ExtractionRunStatus ExtractionRun::status() const { return d->status; }
const Json& ExtractionRun::progress() const { return d->progress; }
int ExtractionRun::stepsDone() const { return d->stepsDone; }
const std::optional<utils::Instant>& ExtractionRun::lastContinuedAt() const { return d->lastContinuedAt; }
int ExtractionRun::roomsPlanned() const { return d->roomsPlanned; }
int ExtractionRun::chunksPlanned() const { return d->chunksPlanned; }
int ExtractionRun::chunksDone() const { return d->chunksDone; }
int ExtractionRun::chunksFailed() const { return d->chunksFailed; }
int ExtractionRun::draftsCreated() const { return d->draftsCreated; }
int ExtractionRun::draftsUpdated() const { return d->draftsUpdated; }
int ExtractionRun::draftCalls() const { return d->draftCalls; }
int ExtractionRun::draftCallsEmpty() const { return d->draftCallsEmpty; }
const Json& ExtractionRun::summary() const { return d->summary; }
const std::optional<QString>& ExtractionRun::error() const { return d->error; }
utils::Instant ExtractionRun::startedAt() const { return *d->startedAt; }
const std::optional<utils::Instant>& ExtractionRun::heartbeatAt() const { return d->heartbeatAt; }
const std::optional<utils::Instant>& ExtractionRun::finishedAt() const { return d->finishedAt; }
const std::optional<QString>& ExtractionRun::createdByUid() const { return d->createdByUid; }
const std::optional<QString>& ExtractionRun::updatedByUid() const { return d->updatedByUid; }
utils::Instant ExtractionRun::createdAt() const { return *d->createdAt; }
const std::optional<utils::Instant>& ExtractionRun::updatedAt() const { return d->updatedAt; }

// The plain setters store the value and nothing else. After a local change that has to reach the
// backend, setUpdated must be called too, as only that clears the id and stamps the update time
// together.
void ExtractionRun::setId(std::optional<std::int64_t> id) { d->id = id; }
void ExtractionRun::setUpdatedAt(std::optional<utils::Instant> time) { d->updatedAt = time; }
void ExtractionRun::setUpdatedByUid(std::optional<QString> user) { d->updatedByUid = std::move(user); }
void ExtractionRun::setStatus(ExtractionRunStatus status) { d->status = status; }
void ExtractionRun::setError(std::optional<QString> error) { d->error = std::move(error); }
void ExtractionRun::setFinishedAt(std::optional<utils::Instant> time) { d->finishedAt = time; }
void ExtractionRun::setStepsDone(int count) { d->stepsDone = count; }
void ExtractionRun::setLastContinuedAt(std::optional<utils::Instant> time) { d->lastContinuedAt = time; }
void ExtractionRun::setChunksPlanned(int count) { d->chunksPlanned = count; }
void ExtractionRun::setChunksDone(int count) { d->chunksDone = count; }
void ExtractionRun::setChunksFailed(int count) { d->chunksFailed = count; }
void ExtractionRun::setDraftsCreated(int count) { d->draftsCreated = count; }
void ExtractionRun::setDraftsUpdated(int count) { d->draftsUpdated = count; }
void ExtractionRun::setDraftCalls(int count) { d->draftCalls = count; }
void ExtractionRun::setDraftCallsEmpty(int count) { d->draftCallsEmpty = count; }
void ExtractionRun::setSummary(Json summary) { d->summary = extraction_run::objectOrEmpty(std::move(summary)); }

void ExtractionRun::setProgress(Json progress)
{
    d->progress = progress.is_object() ? std::move(progress) : Json(nullptr);
}

// Takes over just these two values. Status, counters and documents keep their local state even
// where the server's copy differs.
void ExtractionRun::markServerIdentity(const ExtractionRun& server)
{
    d->id = server.d->id;
    d->updatedAt = server.d->updatedAt;
}

// An empty text counts as no user, while a user already recorded is kept. Neither the id nor the
// update time changes, so this does not mark the run as pending.
void ExtractionRun::setCreated(const QString& user)
{
    if (!d->updatedByUid || d->updatedByUid->isEmpty())
        d->updatedByUid = user;
}

void ExtractionRun::setUpdated(const std::optional<QString>& user, const WallClock& now)
{
    d->id.reset();
    d->updatedAt = now();
    // Without a user the previous one stays recorded; none does not erase it.
    if (user)
        d->updatedByUid = *user;
}

bool ExtractionRun::wasInterrupted() const
{
    return d->error && *d->error == QLatin1String("interrupted");
}

QSet<QString> ExtractionRun::autoAcceptCollections() const
{
    QSet<QString> out;
    const Json* list = jsonfield::find(d->scope, "auto_accept_collections");
    if (!list || !list->is_array())
        return out;
    // An element that is not a string is taken as its JSON text, so the number 12 becomes "12".
    // Being a set, the result holds repeated uids once.
    for (const Json& element : *list)
        out.insert(QString::fromStdString(element.is_string() ? element.get<std::string>() : element.dump()));
    return out;
}

// Status takes part, so a run and an earlier copy of it differ once the status moves on. Counters
// and documents are ignored.
bool ExtractionRun::operator==(const ExtractionRun& other) const
{
    return d->uid == other.d->uid && d->id == other.d->id && d->status == other.d->status
           && d->updatedAt == other.d->updatedAt;
}

// Mixes the same four fields as operator==, with 0 standing in for a missing id. Since setId,
// setStatus, setUpdated and others change these fields, a run must not be altered while it is
// stored in a container by its hash.
std::size_t ExtractionRun::hash() const
{
    std::size_t h = qHash(*d->uid);
    jsonfield::mixHash(h, d->id ? std::hash<std::int64_t>{}(*d->id) : 0);
    jsonfield::mixHash(h, static_cast<std::size_t>(d->status));
    jsonfield::mixHash(h, jsonfield::timeHash(d->updatedAt));
    return h;
}

QString ExtractionRun::toString() const
{
    return QStringLiteral("ExtractionRun(uid: %1, status: %2, drafts: %3)")
        .arg(*d->uid, value(d->status))
        .arg(d->draftsCreated);
}

// The first time present wins, not the latest: with a heartbeat at 10:00 and an update at 10:05
// the answer is 10:00.
utils::Instant lastSignOfLife(const ExtractionRun& run)
{
    if (run.heartbeatAt())
        return *run.heartbeatAt();
    if (run.updatedAt())
        return *run.updatedAt();
    return run.startedAt();
}

// The limit itself is excluded: with the last sign at 12:00:00, a running run is alive at 12:09:59
// and no longer at 12:10:00. A last sign later than now gives a negative difference and counts as
// alive.
bool isRunAlive(const ExtractionRun& run, utils::Instant now)
{
    return run.status() == ExtractionRunStatus::running && now - lastSignOfLife(run) < kRunLiveness;
}

} // namespace pellum::extraction
