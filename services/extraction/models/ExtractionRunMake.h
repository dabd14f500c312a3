#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRunEnums.h"

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace pellum::extraction {

//! \brief The values a run is built from. `organisation`, `triggerSource`,
//! `wakeReason`, `device` and `scope` are always given by the starter (`device` and
//! `wakeReason` may be empty); every other value falls back to the run's default: a new
//! UUID version 4, the current time for `startedAt` and `createdAt`, `running`, an empty
//! collections list, an empty summary, counters 0.
struct ExtractionRunMake
{
    QString organisation;
    ExtractionTrigger triggerSource = ExtractionTrigger::agent;
    std::optional<ExtractionWakeReason> wakeReason;
    std::optional<QString> device;
    Json scope = Json::object();

    std::optional<std::int64_t> id;
    std::optional<QString> uid;
    Json collections = Json::array();
    std::optional<QString> instructions;
    std::optional<QString> dorvikRoomId;
    ExtractionRunStatus status = ExtractionRunStatus::running;
    //! Null for no progress document.
    Json progress = nullptr;
    int stepsDone = 0;
    std::optional<utils::Instant> lastContinuedAt;
    int roomsPlanned = 0;
    int chunksPlanned = 0;
    int chunksDone = 0;
    int chunksFailed = 0;
    int draftsCreated = 0;
    int draftsUpdated = 0;
    int draftCalls = 0;
    int draftCallsEmpty = 0;
    Json summary = Json::object();
    std::optional<QString> error;
    std::optional<utils::Instant> startedAt;
    std::optional<utils::Instant> heartbeatAt;
    std::optional<utils::Instant> finishedAt;
    std::optional<QString> createdByUid;
    std::optional<QString> updatedByUid;
    std::optional<utils::Instant> createdAt;
    std::optional<utils::Instant> updatedAt;
};

} // namespace pellum::extraction
