#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunEnums.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "services/extraction/runner/ExtractionPlan.h"
#include "services/extraction/runner/ExtractionRunner.h"
#include "services/extraction/runner/ExtractionScope.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/runner/ExtractionSession.h"
#include "services/extraction/runner/ExtractionWindow.h"
#include "services/extraction/scheduler/ExtractionCycleSession.h"
#include "services/extraction/session/ExtractionSessionStarter.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace pellum::contact {
class ContactStaging;
}

namespace pellum::extraction {

class ContactStaging;
class ExtractionLeaseHolder;

//! \brief What a start yields: the session when anything is left to read (none
//! otherwise), the packed chunks that were planned and the rooms that gave nothing.
struct ExtractionLaunch
{
    std::shared_ptr<ExtractionSession> session;
    std::vector<ExtractionChunk> chunks;
    std::vector<ExtractionSkip> skipped;
};

//! \brief Plans and starts extraction sessions on this device: resolves what a launch
//! reads into chunks, creates the run (or takes over a run another device began), builds
//! the session over its room leases and contact staging and enters it among the live
//! sessions. Closes a taken-over run that has nothing left to read.
//!
//! Used by the background cycle (`forCycle`), by the assistant's fills (`launch`) and by
//! refills, which plan their own chunks (`launchPlanned`). UI thread only.
class ExtractionLauncher
{
public:
    //! The contact staging of one session: the area drafting stages contacts in, what the
    //! commit reads of it, and how it is closed when the session ends.
    struct Staging
    {
        std::shared_ptr<contact::ContactStaging> drafts;
        std::shared_ptr<ContactStaging> commits;
        std::function<void()> close;
    };

    //! What the launcher reaches; every port is required unless marked optional.
    struct Ports
    {
        //! Those of the rooms that another run of the workspace holds now
        //! (`ExtractionRepository::leasedRooms`).
        std::function<Future<QSet<QString>>(QSet<QString> rooms, std::optional<QString> exceptRun,
                                            QString organisation)>
            leasedRooms;
        //! Resolves a launch's rooms into windows and skipped rooms
        //! (`ExtractionScopeResolver::resolve` over the program's stores).
        std::function<Future<ExtractionPlan>(ExtractionScopeResolver::Request request)> resolve;
        //! Stores a new run and saves a run (`ExtractionService::startRun`, `finishRun`),
        //! with the uid and clock of new runs.
        ExtractionSessionStarter::Ports starter;
        //! Reads a run to be carried on from the backend and makes it the base of this
        //! device's next save of it (`ExtractionRepository::claimRun`); the run as the
        //! backend holds it, or none when the backend has no such run. Optional: the run
        //! is carried on as this device holds it.
        std::function<Future<ExtractionRunPtr>(ExtractionRunPtr run)> claimRun;
        //! The room lease holder of a run (`ExtractionLeaseHolder::forRun`); its device is
        //! the device the run records.
        std::function<std::unique_ptr<ExtractionLeaseHolder>(QString runUid)> leaseHolder;
        //! The ports of a session of \a run in \a organisation (the runner over the
        //! workspace's services, the saves, the refreshes and the chunk resolution).
        std::function<ExtractionSession::Ports(ExtractionRunPtr run, QString organisation)> sessionPorts;
        //! A new contact staging area for the workspace. Optional: sessions stage nothing.
        std::function<Staging(QString organisation)> staging;
    };

    //! What `launch` is given.
    struct Launch
    {
        //! The target collections, in order.
        std::vector<collection::Collection> collections;
        //! Room id to the collections that read it; a room without an entry reads all.
        std::map<QString, std::vector<collection::Collection>> collectionsByRoom;
        QString organisation;
        QString organisationName;
        //! The rooms to consider, in order (the order of the windows).
        std::vector<QString> rooms;
        //! The visible direct rooms; every other room counts as a group.
        QSet<QString> directRooms;
        ExtractionScope scope;
        //! Builds a new run's scope object from its chunks.
        ExtractionSessionStarter::PlanSummary planSummary;
        std::optional<StartsByRoom> starts;
        //! Awaited once there is something to read, before the run is created or taken
        //! over; an ExtractionStartException from it reaches the caller. Optional.
        std::function<Future<void>()> beforeStart;
        //! Extra instruction text by collection name.
        std::map<QString, QString> collectionInstructions;
        std::optional<QString> dorvikRoomId;
        //! The run to carry on; null for a new run.
        ExtractionRunPtr resume;
        std::optional<QString> runInstructions;
        ExtractionTrigger trigger = ExtractionTrigger::agent;
        std::optional<ExtractionWakeReason> wakeReason;
    };

    //! What `launchPlanned` is given: chunks already packed by the caller.
    struct Planned
    {
        std::vector<ExtractionChunk> chunks;
        std::vector<collection::Collection> collections;
        std::optional<QString> dorvikRoomId;
        QString organisation;
        QString organisationName;
        std::optional<QString> runInstructions;
        ExtractionSessionStarter::PlanSummary planSummary;
        //! Collections whose own runs read these chats.
        std::set<QString> readItself;
        std::optional<ExtractionRefill> refill;
        //! For a refill: the records of a chunk's chats it may fill. Optional.
        std::function<Future<std::vector<collection::Record>>(ExtractionChunk chunk)> refillCandidates;
    };

    explicit ExtractionLauncher(Ports ports);

    //! Claims the run carried on, asks which rooms other runs hold (not that run), resolves the rooms into
    //! windows and packs them into chunks under the collections' media policy. With a
    //! chunk: awaits `beforeStart`, then starts. Without one: a launch without session;
    //! a run carried on is then closed (partial when a room was leased by another run).
    //! Failures of the lease query and of resolution reach the caller.
    Future<ExtractionLaunch> launch(Launch launch) const;
    //! Starts a new run over \a planned's chunks (none: a launch without session), with no
    //! skipped rooms, no starts by room, trigger `agent` and no wake reason.
    Future<ExtractionLaunch> launchPlanned(Planned planned) const;
    //! The background cycle's launch: `launch` with the cycle's request, its session
    //! seen through the cycle's interface.
    Future<ExtractionCycleLaunch> forCycle(ExtractionCycleLaunchRequest request, QSet<QString> directRooms,
                                           QString organisationName) const;
    //! What a fill the assistant started adds to a cycle-shaped launch.
    struct Assisted
    {
        std::optional<QString> dorvikRoomId;
        std::map<QString, QString> collectionInstructions;
        std::optional<QString> runInstructions;
    };
    //! A fill's launch: as `forCycle`, with the conversation and instructions of \a assisted.
    Future<ExtractionCycleLaunch> forFill(ExtractionCycleLaunchRequest request, QSet<QString> directRooms,
                                          QString organisationName, Assisted assisted) const;
    //! Claims, then closes a carried-on run that has nothing left (see
    //! ExtractionSessionStarter); a failed claim closes the run as given.
    Future<void> closeResumed(ExtractionRunPtr run, bool partial = false,
                              std::optional<QString> error = std::nullopt) const;

    //! The background cycle's view of \a session.
    static std::shared_ptr<ExtractionCycleSession> cycleSession(std::shared_ptr<ExtractionSession> session);

    //! What `start` is given; the fields of `Launch` and `Planned` meet here.
    struct Start
    {
        std::vector<ExtractionChunk> chunks;
        std::vector<collection::Collection> collections;
        std::optional<QString> dorvikRoomId;
        QString organisation;
        QString organisationName;
        std::optional<QString> runInstructions;
        ExtractionSessionStarter::PlanSummary planSummary;
        std::vector<ExtractionSkip> skipped;
        std::map<QString, QString> collectionInstructions;
        std::set<QString> readItself;
        std::optional<ExtractionRefill> refill;
        std::function<Future<std::vector<collection::Record>>(ExtractionChunk chunk)> refillCandidates;
        bool reprocess = false;
        ExtractionRunPtr resume;
        std::optional<StartsByRoom> startsByRoom;
        ExtractionTrigger trigger = ExtractionTrigger::agent;
        std::optional<ExtractionWakeReason> wakeReason;
    };
    //! Creates the run (ExtractionStartException carrying the failure when it cannot be
    //! stored; nothing is entered then) or brings a carried-on run, as given, up to date
    //! for the chunks planned here (the caller saves it), builds the session and enters it
    //! among the live sessions, in place of any earlier session of the same run.
    Future<ExtractionLaunch> start(Start start) const;
    //! \a run as the backend holds it, made the base of this device's next save of it
    //! (\a run itself without a claim port); ExtractionStartException when the backend
    //! has no such run.
    Future<ExtractionRunPtr> claim(ExtractionRunPtr run) const;

private:
    Ports m_ports;
};

} // namespace pellum::extraction
