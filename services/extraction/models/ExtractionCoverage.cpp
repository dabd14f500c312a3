#include "services/extraction/models/ExtractionCoverage.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/BackendRowRead_p.h"

#include <nlohmann/json.hpp>

#include <QtCore/QUuid>

namespace pellum::extraction {

using collection::Json;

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
      m_processedAt(make.processedAt.value_or(utils::nowInstant())),
      m_status(make.status),
      m_supersededBy(std::move(make.supersededBy)),
      m_createdByUid(std::move(make.createdByUid)),
      m_updatedByUid(std::move(make.updatedByUid)),
      m_createdAt(make.createdAt.value_or(utils::nowInstant())),
      m_updatedAt(make.updatedAt)
{
}

ExtractionCoverage ExtractionCoverage::fromJson(const Json& json)
{
    if (!json.is_object())
        throw FormatError("A coverage row must be a JSON object");
    Make make;
    make.id = rowread::bigId(json, "id");
    make.uid = rowread::text(json, "uid");
    make.organisation = rowread::text(json, "organisation");
    make.roomId = rowread::text(json, "room_id");
    make.collection = rowread::text(json, "collection");
    make.run = rowread::optionalText(json, "run");
    make.fromTs = rowread::millis(json, "from_ts");
    make.fromEventId = rowread::text(json, "from_event_id");
    make.toTs = rowread::millis(json, "to_ts");
    make.toEventId = rowread::text(json, "to_event_id");
    make.summary = rowread::optionalText(json, "summary");
    make.tapeRef = rowread::optionalText(json, "tape_ref");
    make.processedAt = rowread::isoTime(json, "processed_at");
    make.status = coverageStatusFromValue(rowread::optionalText(json, "status").value_or(QStringLiteral("done")));
    make.supersededBy = rowread::optionalText(json, "superseded_by");
    make.createdByUid = rowread::optionalText(json, "created_by");
    make.updatedByUid = rowread::optionalText(json, "updated_by");
    make.createdAt = rowread::isoTime(json, "created_at");
    make.updatedAt = rowread::optionalIsoTime(json, "updated_at");
    return ExtractionCoverage(std::move(make));
}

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
    out["summary"] = rowread::textOrNull(m_summary);
    out["tape_ref"] = rowread::textOrNull(m_tapeRef);
    out["status"] = value(m_status).toStdString();
    out["created_by"] = rowread::textOrNull(m_createdByUid);
    return out;
}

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
    return rowread::identityHash(seed, coverage.uid(), coverage.id(), coverage.updatedAt());
}

} // namespace pellum::extraction
