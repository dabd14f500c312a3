#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRunEnums.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace pellum::extraction {

struct ExtractionRunMake;

//! \brief The record of one pass of the extraction engine over chats for a workspace:
//! what it was asked to do, how far it came, how it ended and who ran it.
//!
//! One mutable object per run: the session, the service and the repository hold the same
//! object (through `ExtractionRunPtr`) and see each other's changes. The fields that
//! change while a run lives have setters; the others are fixed when it is built. Times
//! are instants to the microsecond; the local table keeps whole seconds.
//!
//! A run whose `id` is empty is pending push: the backend has not acknowledged its
//! current state.
class ExtractionRun
{
public:
    //! The values of \a make, defaults taken from \a now (startedAt, createdAt).
    ExtractionRun(ExtractionRunMake make, const WallClock& now);
    ExtractionRun(const ExtractionRun& other);
    ExtractionRun& operator=(const ExtractionRun& other);
    ExtractionRun(ExtractionRun&&) noexcept;
    ExtractionRun& operator=(ExtractionRun&&) noexcept;
    ~ExtractionRun();

    //! A run from a backend row. FormatError for a row without text `uid`,
    //! `organisation`, `started_at` or `created_at`, a date text that does not parse, an
    //! `id` whose text is not an integer, or a value of the wrong kind; unknown
    //! enumeration texts take their defaults.
    static ExtractionRun fromJson(const Json& row);
    //! The 27 keys the backend takes, in column order, every one present (null when
    //! empty); `id`, `heartbeat_at`, `created_at` and `updated_at` are the backend's.
    Json toRemoteJson() const;

    const std::optional<std::int64_t>& id() const;
    const QString& uid() const;
    const QString& organisation() const;
    ExtractionTrigger triggerSource() const;
    const std::optional<ExtractionWakeReason>& wakeReason() const;
    const std::optional<QString>& device() const;
    //! The scope document (an object).
    const Json& scope() const;
    //! The collections document (an array of objects).
    const Json& collections() const;
    const std::optional<QString>& instructions() const;
    const std::optional<QString>& dorvikRoomId() const;
    ExtractionRunStatus status() const;
    //! The progress document, null when there is none.
    const Json& progress() const;
    int stepsDone() const;
    const std::optional<utils::Instant>& lastContinuedAt() const;
    int roomsPlanned() const;
    int chunksPlanned() const;
    int chunksDone() const;
    int chunksFailed() const;
    int draftsCreated() const;
    int draftsUpdated() const;
    int draftCalls() const;
    int draftCallsEmpty() const;
    //! The model's report of the last chunk that returned one; an empty object until then.
    const Json& summary() const;
    const std::optional<QString>& error() const;
    utils::Instant startedAt() const;
    const std::optional<utils::Instant>& heartbeatAt() const;
    const std::optional<utils::Instant>& finishedAt() const;
    const std::optional<QString>& createdByUid() const;
    const std::optional<QString>& updatedByUid() const;
    utils::Instant createdAt() const;
    const std::optional<utils::Instant>& updatedAt() const;

    void setId(std::optional<std::int64_t> id);
    void setUpdatedAt(std::optional<utils::Instant> time);
    void setUpdatedByUid(std::optional<QString> user);
    void setStatus(ExtractionRunStatus status);
    void setError(std::optional<QString> error);
    void setFinishedAt(std::optional<utils::Instant> time);
    void setStepsDone(int count);
    void setLastContinuedAt(std::optional<utils::Instant> time);
    void setChunksPlanned(int count);
    void setChunksDone(int count);
    void setChunksFailed(int count);
    void setDraftsCreated(int count);
    void setDraftsUpdated(int count);
    void setDraftCalls(int count);
    void setDraftCallsEmpty(int count);
    //! An object; anything else is taken as an empty object.
    void setSummary(Json summary);
    //! An object, or null for none.
    void setProgress(Json progress);

    //! Copies the backend's `id` and `updatedAt` from its copy of this run.
    void markServerIdentity(const ExtractionRun& server);
    //! Fills `updatedByUid` with \a user when it is empty; `createdByUid` stays the backend's.
    void setCreated(const QString& user);
    //! A local change: clears `id` (pending push), stamps `updatedAt` with \a now and,
    //! when given, `updatedByUid` with \a user.
    void setUpdated(const std::optional<QString>& user, const WallClock& now);
    //! True when the run was cut off when the app closed (`error` "interrupted").
    bool wasInterrupted() const;

    //! The uids under the scope's `auto_accept_collections`, each element as text; empty
    //! when the key is missing.
    QSet<QString> autoAcceptCollections() const;

    //! Equal when uid, id, status and updatedAt are.
    bool operator==(const ExtractionRun& other) const;
    std::size_t hash() const;
    //! "ExtractionRun(uid: …, status: running, drafts: 3)".
    QString toString() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

using ExtractionRunPtr = std::shared_ptr<ExtractionRun>;

//! How long a `running` run counts as alive after its last sign of life.
inline constexpr std::chrono::seconds kRunLiveness{600};

//! The last sign of life of \a run: its heartbeat, else its update time, else its start.
utils::Instant lastSignOfLife(const ExtractionRun& run);
//! True for a `running` run when fewer than 600 s have passed at \a now since its last
//! sign of life. The scheduler's reuse of a saved lease and the screens both ask this.
bool isRunAlive(const ExtractionRun& run, utils::Instant now);

} // namespace pellum::extraction
