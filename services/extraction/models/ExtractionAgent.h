#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionAgentEnums.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionWatch.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief One user's autopilot settings in one workspace: whether background extraction
//! runs, how often, and one watch per collection. Immutable; a change is a new value
//! made with `copyWith`.
//!
//! Times read from JSON or the local table are instants (UTC); the backend sets
//! `lastRunAt`, `leaseDevice`, `leaseUntil`, `createdByUid`, `createdAt` and `updatedAt`.
class ExtractionAgent
{
public:
    //! The values besides `organisation` and `userUid`; missing ones take the defaults
    //! (a new UUID version 4, disabled, no watches, every 12 hours, created now).
    struct Make
    {
        std::optional<std::int64_t> id;
        std::optional<QString> uid;
        bool enabled = false;
        std::vector<ExtractionWatch> collections;
        ExtractionCadence cadence = ExtractionCadence::every12Hours;
        std::optional<utils::Instant> lastRunAt;
        std::optional<utils::Instant> nextRunAt;
        std::optional<QString> leaseDevice;
        std::optional<utils::Instant> leaseUntil;
        std::optional<QString> createdByUid;
        std::optional<QString> updatedByUid;
        std::optional<utils::Instant> createdAt;
        std::optional<utils::Instant> updatedAt;
    };

    struct Changes
    {
        std::optional<QString> uid{};
        std::optional<bool> enabled{};
        std::optional<std::vector<ExtractionWatch>> collections{};
        std::optional<ExtractionCadence> cadence{};
    };

    ExtractionAgent(QString organisation, QString userUid, Make make, const WallClock& now);

    //! The agent of a backend row of `extraction_agents`. FormatError when `uid`,
    //! `organisation` or `user_uid` is not text, a key holds a value of the wrong kind or
    //! `id` is not an integer; watch elements that are not objects with a text
    //! `collection` are dropped. Nothing half-built is returned.
    static ExtractionAgent fromJson(const Json& row, const WallClock& now);
    //! The settings upsert body: uid, organisation, user_uid, enabled, collections,
    //! cadence_minutes, auto_accept, then `next_run_at` and `updated_by` only when given.
    Json toRemoteSettingsJson(const std::optional<QString>& updatedBy = std::nullopt,
                              const std::optional<utils::Instant>& nextRunAt = std::nullopt) const;

    ExtractionAgent copyWith(Changes changes) const;

    //! The first watch of \a collection, or none.
    const ExtractionWatch* watchFor(const QString& collection) const;
    //! True when that watch exists and is active.
    bool reads(const QString& collection) const;
    //! At least one watch is active and every active watch auto-accepts.
    bool autoAccept() const;
    //! The collections whose watch is active and auto-accepts.
    QSet<QString> autoAcceptCollections() const;
    //! Enabled, and no next run or one not after \a time.
    bool isDueAt(utils::Instant time) const;

    //! The next run time a save sends, or none to leave the stored one: when the save
    //! switches the agent on, none while the stored next run is still ahead, else now plus
    //! the new cadence; when the cadence changes, the stored last run (else now) plus the
    //! new cadence; otherwise none.
    static std::optional<utils::Instant> nextRunOnSave(const std::optional<ExtractionAgent>& stored,
                                                       const ExtractionAgent& saving, utils::Instant now,
                                                       bool justEnabled);

    const std::optional<std::int64_t>& id() const { return m_id; }
    const QString& uid() const { return m_uid; }
    const QString& organisation() const { return m_organisation; }
    const QString& userUid() const { return m_userUid; }
    bool enabled() const { return m_enabled; }
    const std::vector<ExtractionWatch>& collections() const { return m_collections; }
    ExtractionCadence cadence() const { return m_cadence; }
    const std::optional<utils::Instant>& lastRunAt() const { return m_lastRunAt; }
    const std::optional<utils::Instant>& nextRunAt() const { return m_nextRunAt; }
    const std::optional<QString>& leaseDevice() const { return m_leaseDevice; }
    const std::optional<utils::Instant>& leaseUntil() const { return m_leaseUntil; }
    const std::optional<QString>& createdByUid() const { return m_createdByUid; }
    const std::optional<QString>& updatedByUid() const { return m_updatedByUid; }
    utils::Instant createdAt() const { return m_createdAt; }
    const std::optional<utils::Instant>& updatedAt() const { return m_updatedAt; }

    //! Over uid, id, enabled, cadence, nextRunAt, lastRunAt, leaseUntil, updatedAt and the
    //! watches in order; organisation, userUid, leaseDevice, createdByUid, updatedByUid
    //! and createdAt take no part.
    bool operator==(const ExtractionAgent& other) const;
    std::size_t hash() const;

private:
    ExtractionAgent() = default;

    std::optional<std::int64_t> m_id;
    QString m_uid;
    QString m_organisation;
    QString m_userUid;
    bool m_enabled = false;
    std::vector<ExtractionWatch> m_collections;
    ExtractionCadence m_cadence = ExtractionCadence::every12Hours;
    std::optional<utils::Instant> m_lastRunAt;
    std::optional<utils::Instant> m_nextRunAt;
    std::optional<QString> m_leaseDevice;
    std::optional<utils::Instant> m_leaseUntil;
    std::optional<QString> m_createdByUid;
    std::optional<QString> m_updatedByUid;
    utils::Instant m_createdAt;
    std::optional<utils::Instant> m_updatedAt;
};

//! The watches of a `collections` list: each object whose `collection` is text, in
//! order, through ExtractionWatch::fromJson; other elements are dropped.
std::vector<ExtractionWatch> watchesOf(const Json& list, const WallClock& now);

} // namespace pellum::extraction
