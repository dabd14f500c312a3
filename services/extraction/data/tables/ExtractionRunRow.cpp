#include "services/extraction/data/tables/ExtractionRunRow.h"

#include "services/extraction/data/tables/RowFields_p.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunMake.h"

#include <utility>
#include <vector>

namespace pellum::extraction {

namespace extraction_run_row {

using rowfield::Field;
using rowfield::Kind;
using database::Value;

// The field list that the output and comparison methods share. Its order is the order in toString
// and matters to equal and hash, which go by position. The column names must match the schema,
// since TableCompanion::set throws ArgumentError for an unknown one.
std::vector<Field> fieldsOf(const ExtractionRunRow& r)
{
    using rowfield::integer;
    using rowfield::jsonText;
    using rowfield::text;
    // Optional fields become SQL NULL when empty. The scope, collections and summary documents are
    // written as text even when empty, for example "{}". Only progress can be missing: a null
    // document needs the explicit test, because jsonText would store it as the four-letter text
    // "null" instead of SQL NULL.
    return {
        {"id", "id", Kind::integer, integer(r.id)},
        {"uid", "uid", Kind::text, Value(r.uid)},
        {"organisation", "organisation", Kind::text, Value(r.organisation)},
        {"triggerSource", "trigger_source", Kind::text, Value(r.triggerSource)},
        {"wakeReason", "wake_reason", Kind::text, text(r.wakeReason)},
        {"device", "device", Kind::text, text(r.device)},
        {"scope", "scope", Kind::json, jsonText(r.scope)},
        {"collections", "collections", Kind::json, jsonText(r.collections)},
        {"instructions", "instructions", Kind::text, text(r.instructions)},
        {"dorvikRoomId", "dorvik_room_id", Kind::text, text(r.dorvikRoomId)},
        {"status", "status", Kind::text, Value(r.status)},
        {"progress", "progress", Kind::json, r.progress.is_null() ? Value() : jsonText(r.progress)},
        {"stepsDone", "steps_done", Kind::integer, Value(r.stepsDone)},
        {"lastContinuedAt", "last_continued_at", Kind::seconds, integer(r.lastContinuedAt)},
        {"roomsPlanned", "rooms_planned", Kind::integer, Value(r.roomsPlanned)},
        {"chunksPlanned", "chunks_planned", Kind::integer, Value(r.chunksPlanned)},
        {"chunksDone", "chunks_done", Kind::integer, Value(r.chunksDone)},
        {"chunksFailed", "chunks_failed", Kind::integer, Value(r.chunksFailed)},
        {"draftsCreated", "drafts_created", Kind::integer, Value(r.draftsCreated)},
        {"draftsUpdated", "drafts_updated", Kind::integer, Value(r.draftsUpdated)},
        {"draftCalls", "draft_calls", Kind::integer, Value(r.draftCalls)},
        {"draftCallsEmpty", "draft_calls_empty", Kind::integer, Value(r.draftCallsEmpty)},
        {"summary", "summary", Kind::json, jsonText(r.summary)},
        {"error", "error", Kind::text, text(r.error)},
        {"startedAt", "started_at", Kind::seconds, Value(r.startedAt)},
        {"heartbeatAt", "heartbeat_at", Kind::seconds, integer(r.heartbeatAt)},
        {"finishedAt", "finished_at", Kind::seconds, integer(r.finishedAt)},
        {"createdBy", "created_by", Kind::text, text(r.createdBy)},
        {"updatedBy", "updated_by", Kind::text, text(r.updatedBy)},
        {"createdAt", "created_at", Kind::seconds, Value(r.createdAt)},
        {"updatedAt", "updated_at", Kind::seconds, integer(r.updatedAt)},
    };
}

} // namespace extraction_run_row

void ExtractionRunsCompanion::validate(bool inserting) const
{
    // The listed columns skip both the NULL and the type check. The check for a required column
    // that is absent on insert comes earlier in TableCompanion::validate, so it still covers them.
    TableCompanion::validate(inserting, {"scope", "collections", "progress", "summary"});
}

ExtractionRunRow ExtractionRunRow::read(const database::Row& row, const std::string& alias)
{
    using rowfield::optionalInteger;
    using rowfield::optionalText;
    // Two ways to look up a column: at accepts NULL and fails only when the row lacks the column,
    // need also rejects NULL. Fields that are optional in the struct use at, as does progress; the
    // others use need. Both return references into the row, so the return type is spelled out to
    // avoid a copy.
    const auto at = [&](const char* column) -> const database::Value& { return rowfield::at(row, alias, column); };
    const auto need = [&](const char* column) -> const database::Value& {
        return rowfield::required(row, alias, column);
    };
    ExtractionRunRow r;
    r.id = optionalInteger(at("id"));
    r.uid = need("uid").toQString();
    r.organisation = need("organisation").toQString();
    r.triggerSource = need("trigger_source").toQString();
    r.wakeReason = optionalText(at("wake_reason"));
    r.device = optionalText(at("device"));
    r.scope = rowfield::jsonObject(need("scope"), "scope");
    r.collections = rowfield::jsonList(need("collections"), "collections");
    r.instructions = optionalText(at("instructions"));
    r.dorvikRoomId = optionalText(at("dorvik_room_id"));
    r.status = need("status").toQString();
    const database::Value& progress = at("progress");
    // SQL NULL must be told apart before parsing, because jsonObject turns the texts "" and "null"
    // into an empty object. So NULL reads as no document, while a stored "null" reads as {}.
    r.progress = progress.isNull() ? Json(nullptr) : rowfield::jsonObject(progress, "progress");
    r.stepsDone = need("steps_done").toInt();
    r.lastContinuedAt = optionalInteger(at("last_continued_at"));
    r.roomsPlanned = need("rooms_planned").toInt();
    r.chunksPlanned = need("chunks_planned").toInt();
    r.chunksDone = need("chunks_done").toInt();
    r.chunksFailed = need("chunks_failed").toInt();
    r.draftsCreated = need("drafts_created").toInt();
    r.draftsUpdated = need("drafts_updated").toInt();
    r.draftCalls = need("draft_calls").toInt();
    r.draftCallsEmpty = need("draft_calls_empty").toInt();
    r.summary = rowfield::jsonObject(need("summary"), "summary");
    r.error = optionalText(at("error"));
    r.startedAt = need("started_at").toInt();
    r.heartbeatAt = optionalInteger(at("heartbeat_at"));
    r.finishedAt = optionalInteger(at("finished_at"));
    r.createdBy = optionalText(at("created_by"));
    r.updatedBy = optionalText(at("updated_by"));
    r.createdAt = need("created_at").toInt();
    r.updatedAt = optionalInteger(at("updated_at"));
    return r;
}

ExtractionRunRow ExtractionRunRow::of(const ExtractionRun& run)
{
    using rowfield::wholeSeconds;
    ExtractionRunRow r;
    r.id = run.id();
    r.uid = run.uid();
    r.organisation = run.organisation();
    r.triggerSource = value(run.triggerSource());
    if (run.wakeReason())
        r.wakeReason = value(*run.wakeReason());
    r.device = run.device();
    r.scope = run.scope();
    r.collections = run.collections();
    r.instructions = run.instructions();
    r.dorvikRoomId = run.dorvikRoomId();
    r.status = value(run.status());
    r.progress = run.progress();
    r.stepsDone = run.stepsDone();
    // The sub-second part is lost from here on: a time of 1700000000.750 s is stored as
    // 1700000000, so a run read back can differ from the run that was written. An absent time
    // stays absent.
    r.lastContinuedAt = wholeSeconds(run.lastContinuedAt());
    r.roomsPlanned = run.roomsPlanned();
    r.chunksPlanned = run.chunksPlanned();
    r.chunksDone = run.chunksDone();
    r.chunksFailed = run.chunksFailed();
    r.draftsCreated = run.draftsCreated();
    r.draftsUpdated = run.draftsUpdated();
    r.draftCalls = run.draftCalls();
    r.draftCallsEmpty = run.draftCallsEmpty();
    r.summary = run.summary();
    r.error = run.error();
    r.startedAt = rowfield::seconds(run.startedAt());
    r.heartbeatAt = wholeSeconds(run.heartbeatAt());
    r.finishedAt = wholeSeconds(run.finishedAt());
    r.createdBy = run.createdByUid();
    r.updatedBy = run.updatedByUid();
    r.createdAt = rowfield::seconds(run.createdAt());
    r.updatedAt = wholeSeconds(run.updatedAt());
    return r;
}

ExtractionRun ExtractionRunRow::toDomain() const
{
    using rowfield::instant;
    ExtractionRunMake make;
    make.id = id;
    make.uid = uid;
    make.organisation = organisation;
    // The text need not be a known one at this point, as read checks only that the column is not
    // NULL.
    make.triggerSource = triggerFromValue(triggerSource);
    if (wakeReason)
        make.wakeReason = wakeReasonFromValue(*wakeReason);
    make.device = device;
    make.scope = scope;
    make.collections = collections;
    make.instructions = instructions;
    make.dorvikRoomId = dorvikRoomId;
    make.status = runStatusFromValue(status);
    make.progress = progress;
    // The row keeps counters in 64 bits, as the database delivers them, and the domain run takes
    // int, so the stored values have to stay within the range of int.
    make.stepsDone = static_cast<int>(stepsDone);
    // The overload of instant follows the field: an optional time gives an optional Instant, a
    // required one such as startedAt gives a plain Instant.
    make.lastContinuedAt = instant(lastContinuedAt);
    make.roomsPlanned = static_cast<int>(roomsPlanned);
    make.chunksPlanned = static_cast<int>(chunksPlanned);
    make.chunksDone = static_cast<int>(chunksDone);
    make.chunksFailed = static_cast<int>(chunksFailed);
    make.draftsCreated = static_cast<int>(draftsCreated);
    make.draftsUpdated = static_cast<int>(draftsUpdated);
    make.draftCalls = static_cast<int>(draftCalls);
    make.draftCallsEmpty = static_cast<int>(draftCallsEmpty);
    make.summary = summary;
    make.error = error;
    make.startedAt = instant(startedAt);
    make.heartbeatAt = instant(heartbeatAt);
    make.finishedAt = instant(finishedAt);
    make.createdByUid = createdBy;
    make.updatedByUid = updatedBy;
    make.createdAt = instant(createdAt);
    make.updatedAt = instant(updatedAt);
    // The second argument is a callable that returns a default Instant and not the current time,
    // so building a run from a row does not depend on the clock. The creation and start times have
    // been set from the row above.
    return ExtractionRun(std::move(make), [] { return utils::Instant{}; });
}

ExtractionRunsCompanion ExtractionRunRow::toColumns() const
{
    ExtractionRunsCompanion companion;
    // Fields with a NULL value stay absent in the companion.
    // ExtractionRunDataAccess::updateCompanion relies on this and fills the gaps with NULL itself.
    rowfield::fill(extraction_run_row::fieldsOf(*this), companion);
    return companion;
}

Json ExtractionRunRow::toJson() const
{
    // Empty fields appear with the value null, so the set of keys is the same for any row.
    return rowfield::json(extraction_run_row::fieldsOf(*this));
}

QString ExtractionRunRow::toString() const
{
    return rowfield::text("ExtractionRunRow", extraction_run_row::fieldsOf(*this));
}

bool ExtractionRunRow::operator==(const ExtractionRunRow& other) const
{
    // Compares stored values, so documents count as equal when their dumped texts are equal.
    return rowfield::equal(extraction_run_row::fieldsOf(*this), extraction_run_row::fieldsOf(other));
}

std::size_t ExtractionRunRow::hash() const
{
    // Uses the same field list as operator==, so a field added there takes part in both.
    return rowfield::hash(extraction_run_row::fieldsOf(*this));
}

} // namespace pellum::extraction
