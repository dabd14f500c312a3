#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pellum::extraction {

//! \brief The outcome of reading one stretch of a room for a collection.
enum class ExtractionCoverageStatus {
    //! The stretch was read.
    done,
    //! The chunk that held the stretch did not complete.
    failed,
    //! The backend replaced the segment; nothing that decides what to read considers it.
    superseded,
};

//! "done", "failed", "superseded".
QString value(ExtractionCoverageStatus status);
//! The status whose wire text equals \a text exactly; done for any other text.
ExtractionCoverageStatus coverageStatusFromValue(const QString& text);
//! "ExtractionCoverageStatus." and the wire text.
QString toString(ExtractionCoverageStatus status);

//! \brief A coverage segment: one stretch of one room's messages read for one
//! collection, from a first to a last message, with the outcome, an optional summary
//! and the run that read it.
//!
//! The program creates segments for a chunk's commit, mirrors what the backend stores
//! and reads them; it never edits one. Message times keep milliseconds; the backend's
//! processing and audit times are instants as well.
class ExtractionCoverage
{
public:
    //! What making a segment takes; the optional parts have the defaults shown.
    struct Make
    {
        QString collection;
        QString fromEventId;
        utils::Instant fromTs{};
        QString organisation;
        QString roomId;
        ExtractionCoverageStatus status = ExtractionCoverageStatus::done;
        //! Required, may be none.
        std::optional<QString> summary;
        QString toEventId;
        utils::Instant toTs{};

        //! Default: now.
        std::optional<utils::Instant> createdAt;
        std::optional<QString> createdByUid;
        std::optional<std::int64_t> id;
        //! Default: now.
        std::optional<utils::Instant> processedAt;
        std::optional<QString> run;
        std::optional<QString> supersededBy;
        std::optional<QString> tapeRef;
        //! Default: a fresh UUID version 4.
        std::optional<QString> uid;
        std::optional<utils::Instant> updatedAt;
        std::optional<QString> updatedByUid;
    };

    explicit ExtractionCoverage(Make make);

    //! A row of the backend table (or of a commit result's "coverage"). FormatError for a
    //! missing or non-text required key, a bad "processed_at", "created_at" or
    //! "updated_at", or an "id" that is no integer; std::out_of_range for a message time
    //! beyond ±8,640,000,000,000,000 ms. Unreadable message times read as the epoch.
    static ExtractionCoverage fromJson(const Json& json);
    //! The eleven keys the chunk commit sends, every one present: "uid", "room_id",
    //! "collection", "from_ts", "from_event_id", "to_ts", "to_event_id", "summary",
    //! "tape_ref", "status", "created_by"; times as integer milliseconds.
    Json toCommitJson() const;

    const std::optional<std::int64_t>& id() const { return m_id; }
    const QString& uid() const { return m_uid; }
    const QString& organisation() const { return m_organisation; }
    const QString& roomId() const { return m_roomId; }
    const QString& collection() const { return m_collection; }
    const std::optional<QString>& run() const { return m_run; }
    utils::Instant fromTs() const { return m_fromTs; }
    const QString& fromEventId() const { return m_fromEventId; }
    utils::Instant toTs() const { return m_toTs; }
    const QString& toEventId() const { return m_toEventId; }
    const std::optional<QString>& summary() const { return m_summary; }
    //! Only backend rows carry it; stored and sent back, never interpreted.
    const std::optional<QString>& tapeRef() const { return m_tapeRef; }
    utils::Instant processedAt() const { return m_processedAt; }
    ExtractionCoverageStatus status() const { return m_status; }
    const std::optional<QString>& supersededBy() const { return m_supersededBy; }
    const std::optional<QString>& createdByUid() const { return m_createdByUid; }
    const std::optional<QString>& updatedByUid() const { return m_updatedByUid; }
    utils::Instant createdAt() const { return m_createdAt; }
    const std::optional<utils::Instant>& updatedAt() const { return m_updatedAt; }

    //! Equal when uid, id and update time are.
    bool operator==(const ExtractionCoverage& other) const;
    //! "ExtractionCoverage(room: <room>, collection: <uid>, <from>..<to>, <status>)".
    QString toString() const;

private:
    std::optional<std::int64_t> m_id;
    QString m_uid;
    QString m_organisation;
    QString m_roomId;
    QString m_collection;
    std::optional<QString> m_run;
    utils::Instant m_fromTs{};
    QString m_fromEventId;
    utils::Instant m_toTs{};
    QString m_toEventId;
    std::optional<QString> m_summary;
    std::optional<QString> m_tapeRef;
    utils::Instant m_processedAt{};
    ExtractionCoverageStatus m_status = ExtractionCoverageStatus::done;
    std::optional<QString> m_supersededBy;
    std::optional<QString> m_createdByUid;
    std::optional<QString> m_updatedByUid;
    utils::Instant m_createdAt{};
    std::optional<utils::Instant> m_updatedAt;
};

//! Over uid, id and update time, as equality.
std::size_t qHash(const ExtractionCoverage& coverage, std::size_t seed = 0);

} // namespace pellum::extraction
