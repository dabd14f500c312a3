#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunEnums.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/runner/ExtractionPlan.h"
#include "services/extraction/runner/ExtractionScope.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief What the background cycle hands the session when it runs it to its end. The
//! session reads the tests between steps; none of them blocks.
struct ExtractionCycleCallbacks
{
    //! True once the cycle must end: the scheduler was wiped or the user pressed stop.
    std::function<bool()> shouldStop;
    //! Receives, for each step, what ends the generation of its model conversation.
    std::function<void(std::function<void()> stopGeneration)> conversation;
    //! After every step on which the session did not yield, with the step's result.
    std::function<Future<void>(ExtractionRunResult)> onStep;
    //! True once this device lost the agent lease: the session yields before its next step.
    std::function<bool()> isDisplaced;
    //! True while another desktop asked for the lease: the session hands its run over at
    //! the next chunk boundary.
    std::function<bool()> handOverAtBoundary;
    //! Awaited before every chunk step (waits for assistant steps, renews the agent lease).
    std::function<Future<void>()> beforeStep;
};

//! \brief One run being worked on by this device, as the background cycle drives it.
class ExtractionCycleSession
{
public:
    virtual ~ExtractionCycleSession() = default;
    //! The session's run (never null once launched).
    virtual ExtractionRunPtr run() const = 0;
    //! Steps this session took (retries of one chunk count once).
    virtual int stepsTaken() const = 0;
    //! The session gave its run up before its end: displaced or handed over.
    virtual bool yielded() const = 0;
    //! Runs the remaining chunks one by one; completes when the session is over.
    virtual Future<void> runToEnd(ExtractionCycleCallbacks callbacks) = 0;
    //! Chunks remain that no step has gone through.
    virtual bool hasChunksLeft() const = 0;
    //! Ends the run early and lets its room leases go: `cancelled` before any step, else
    //! `partial`. Nothing once the run was given up or stopped.
    virtual Future<void> stop() = 0;
};

//! \brief What the background cycle launches a session with.
struct ExtractionCycleLaunchRequest
{
    //! The target collections, in watch order.
    std::vector<collection::Collection> collections;
    std::map<QString, std::vector<collection::Collection>> collectionsByRoom;
    QString organisation;
    //! The target rooms, in chat-list order.
    std::vector<QString> rooms;
    ExtractionScope scope;
    //! Builds a new run's scope object from its packed chunks.
    std::function<Json(const std::vector<ExtractionChunk>&)> planSummary;
    //! Room id to (collection uid to start).
    StartsByRoom starts;
    //! The run carried on; null for a new run.
    ExtractionRunPtr resume;
    //! Called once before a new run starts; fails with ExtractionStartException to refuse it.
    std::function<Future<void>()> beforeStart;
    ExtractionTrigger trigger = ExtractionTrigger::scheduled;
    std::optional<ExtractionWakeReason> wakeReason;
};

//! \brief What a launch yields: a session when anything is left to read, the packed chunks
//! and the rooms that gave nothing.
struct ExtractionCycleLaunch
{
    std::shared_ptr<ExtractionCycleSession> session;
    std::vector<ExtractionChunk> chunks;
    std::vector<ExtractionSkip> skips;
};

} // namespace pellum::extraction
