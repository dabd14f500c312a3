/*
 * Builds coverage segments, either from a `Make` filled in by the caller or from a backend row,
 * and writes the part of them that a commit sends. `fromJson` fills a `Make` and passes it through
 * the same constructor, which supplies the defaults. Equality and hashing look at identity and
 * update time only, not at the stretch or its outcome.
 */
#include "services/extraction/models/ExtractionCoverage.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/BackendRowRead_p.h"
#include "services/extraction/models/JsonFields_p.h"

#include <nlohmann/json.hpp>

#include <QtCore/QUuid>

namespace pellum::extraction {


QString value(ExtractionCoverageStatus status)
{
    switch (status) {
    case ExtractionCoverageStatus::done: return QStringLiteral("done");
    case ExtractionCoverageStatus::failed: return QStringLiteral("failed");
    case ExtractionCoverageStatus::superseded: return QStringLiteral("superseded");
    }
    return QStringLiteral("done");
}

ExtractionCoverageStatus coverageStatusFromValue(const QString& text)
{
    // A status left out of this list would be written by `value` but read back as `done`.
    for (auto status : {ExtractionCoverageStatus::done, ExtractionCoverageStatus::failed,
                        ExtractionCoverageStatus::superseded}) {
        if (text == value(status))
            return status;
    }
    return ExtractionCoverageStatus::done;
}

QString toString(ExtractionCoverageStatus status)
{
    return QStringLiteral("ExtractionCoverageStatus.") + value(status);
}

// `make` is taken by value so that its texts can be moved out. When both times are left out, the
// clock is read once for `processedAt` and again for `createdAt`, so the two may differ slightly.
ExtractionCoverage::ExtractionCoverage(Make make)
    : m_id(make.id),
      m_uid(make.uid ? std::move(*make.uid) : QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_organisation(std::move(make.organisation)),
      m_roomId(std::move(make.roomId)),
      m_collection(std::move(make.collection)),
      m_run(std::move(make.run)),
      m_fromTs(make.fromTs),
      m_fromEventId(std::move(make.fromEventId)),
      m_toTs(make.toTs),
      m_toEventId(std::move(make.toEventId)),
      m_summary(std::move(make.summary)),
      m_tapeRef(std::move(make.tapeRef)),
      m_processedAt(make.processedAt ? *make.processedAt : utils::nowInstant()),
      m_status(make.status),
      m_supersededBy(std::move(make.supersededBy)),
      m_createdByUid(std::move(make.createdByUid)),
      m_updatedByUid(std::move(make.updatedByUid)),
      m_createdAt(make.createdAt ? *make.createdAt : utils::nowInstant()),
      m_updatedAt(make.updatedAt)
{
}

ExtractionCoverage ExtractionCoverage::fromJson(const Json& json)
{
    if (!json.is_object())
        throw FormatError("A coverage row must be a JSON object");
    Make make;
    make.id = jsonfield::optionalBigInteger(json, "id");
    // A row must bring its own uid; the constructor would otherwise invent one, and the mirrored
    // segment would no longer match the backend's.
    make.uid = jsonfield::text(json, "uid");
    make.organisation = jsonfield::text(json, "organisation");
    make.roomId = jsonfield::text(json, "room_id");
    make.collection = jsonfield::text(json, "collection");
    make.run = jsonfield::optionalText(json, "run");
    make.fromTs = rowread::millis(json, "from_ts");
    make.fromEventId = jsonfield::text(json, "from_event_id");
    make.toTs = rowread::millis(json, "to_ts");
    make.toEventId = jsonfield::text(json, "to_event_id");
    make.summary = jsonfield::optionalText(json, "summary");
    make.tapeRef = jsonfield::optionalText(json, "tape_ref");
    make.processedAt = jsonfield::time(json, "processed_at");
    // A missing status reads as `done`, and so does a text that `coverageStatusFromValue` does not
    // know.
    make.status = coverageStatusFromValue(jsonfield::optionalText(json, "status").value_or(QStringLiteral("done")));
    make.supersededBy = jsonfield::optionalText(json, "superseded_by");
    make.createdByUid = jsonfield::optionalText(json, "created_by");
    make.updatedByUid = jsonfield::optionalText(json, "updated_by");
    make.createdAt = jsonfield::time(json, "created_at");
    make.updatedAt = jsonfield::optionalTime(json, "updated_at");
    return ExtractionCoverage(std::move(make));
}

// Of what `fromJson` reads, this leaves out "id", "organisation", "run", "processed_at",
// "superseded_by", "updated_by", "created_at" and "updated_at", so the output cannot be fed back
// to `fromJson`, which requires some of them.
Json ExtractionCoverage::toCommitJson() const
{
    Json out = Json::object();
    out["uid"] = m_uid.toStdString();
    out["room_id"] = m_roomId.toStdString();
    out["collection"] = m_collection.toStdString();
    out["from_ts"] = rowread::epochMillis(m_fromTs);
    out["from_event_id"] = m_fromEventId.toStdString();
    out["to_ts"] = rowread::epochMillis(m_toTs);
    out["to_event_id"] = m_toEventId.toStdString();
    // Optional texts go through `textValue` so that their keys are present even when there is no
    // text.
    out["summary"] = jsonfield::textValue(m_summary);
    out["tape_ref"] = jsonfield::textValue(m_tapeRef);
    out["status"] = value(m_status).toStdString();
    out["created_by"] = jsonfield::textValue(m_createdByUid);
    return out;
}

// Two segments with the same uid, id and update time are equal even if one is `done` and the other
// `failed`. Code that must notice such a difference has to compare the status itself.
bool ExtractionCoverage::operator==(const ExtractionCoverage& other) const
{
    return m_uid == other.m_uid && m_id == other.m_id && m_updatedAt == other.m_updatedAt;
}

QString ExtractionCoverage::toString() const
{
    return QStringLiteral("ExtractionCoverage(room: ") + m_roomId + QStringLiteral(", collection: ") + m_collection
        + QStringLiteral(", ") + QString::fromStdString(utils::isoTimeText(m_fromTs)) + QStringLiteral("..")
        + QString::fromStdString(utils::isoTimeText(m_toTs)) + QStringLiteral(", ") + value(m_status)
        + QStringLiteral(")");
}

std::size_t qHash(const ExtractionCoverage& coverage, std::size_t seed)
{
    // Must use the same three parts as `operator==`; hashing anything more could give equal
    // segments different hashes and break lookups in a `QSet` or `QHash`.
    return rowread::identityHash(seed, coverage.uid(), coverage.id(), coverage.updatedAt());
}

} // namespace pellum::extraction
