#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/runner/ExtractionStartStore.h"

#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief What a fill's plan hands the session launch: the background cycle's launch
//! request with trigger `agent`, plus what only the assistant's runs carry.
struct ExtractionFillSessionRequest
{
    ExtractionCycleLaunchRequest launch;
    //! The assistant conversation the run belongs to.
    QString dorvikRoomId;
    //! Extra instruction text by collection name.
    std::map<QString, QString> collectionInstructions;
    std::optional<QString> runInstructions;
};

//! \brief The plan-and-launch step of a fill: which chats each collection reads and from
//! where, the run's scope, and the launch of its session. Refills hand over to their own
//! launches.
class ExtractionFillPlanner
{
public:
    struct Ports
    {
        std::function<std::optional<QString>()> organisation;
        //! The visible rooms: groups (false), direct chats (true) or all in chat-list order
        //! (none), pinned rooms not first.
        std::function<Future<std::vector<QString>>(std::optional<bool> direct)> visibleRooms;
        //! When each collection uid was last read in the workspace, in \a rooms when given.
        std::function<Future<std::map<QString, utils::Instant>>(std::vector<QString> collections, QString organisation,
                                                                std::optional<std::vector<QString>> rooms)>
            lastRead;
        //! Starts for catch-up requests, kept by \a store (none: saved into the agent).
        std::function<Future<StartsByRoom>(ExtractionScopeResolver::CatchUpRequests requests, QString organisation,
                                           std::optional<ExtractionStartStore> store)>
            catchUpStarts;
        //! Launches the run's session; no session when nothing is left to read.
        std::function<Future<ExtractionCycleLaunch>(ExtractionFillSessionRequest request)> launchSession;
        //! A refill of fields on existing records. Optional: refills cannot start.
        std::function<Future<ExtractionFillLaunch>(ExtractionFillRequest request)> refill;
        //! A read of the chats a source collection's records came from. Optional.
        std::function<Future<ExtractionFillLaunch>(ExtractionFillRequest request)> refillFromRecords;
        WallClock now;
    };

    //! ArgumentError when a port other than the refills is unset.
    explicit ExtractionFillPlanner(Ports ports);

    //! Plans \a request and launches its run; StateError "No organisation is currently
    //! selected" without a workspace.
    Future<ExtractionFillLaunch> planAndLaunch(ExtractionFillRequest request) const;

    //! \a agent with only the watches the fill reads with: without \a rooms, the requested
    //! collections' own watches made active (a collection without one gets none); with
    //! \a rooms, a watch over exactly those chats per requested collection. The stored
    //! settings are not touched.
    static ExtractionAgent plannedAgent(const ExtractionAgent& agent, const std::vector<collection::Collection>& collections,
                                        const std::optional<QStringList>& rooms, std::optional<utils::Instant> from,
                                        utils::Instant now);
    //! The watch to read \a rooms of \a collection with: \a watch (or a new one starting at
    //! \a from, else now) made active, rule `selected` over \a rooms, every chosen room
    //! starting at \a from when given; all else kept.
    static ExtractionWatch watchOver(const ExtractionWatch* watch, const QString& collection,
                                     std::optional<utils::Instant> from, utils::Instant now, const QStringList& rooms);
    //! {"kind", "collections", "rooms", "windows", "auto_accept_collections"}.
    static Json scopeFor(const ExtractionAgent& agent, const std::vector<collection::Collection>& collections,
                         const std::vector<ExtractionChunk>& chunks, ExtractionFillKind kind);
    //! For a read of named chats a store that reads the agent's prior starts and keeps
    //! nothing; otherwise none, so that catch-up starts are saved into the agent.
    static std::optional<ExtractionStartStore> startStoreFor(const ExtractionFillRequest& request);

    //! When each collection was last read; an empty map (logged) when that fails.
    Future<std::map<QString, utils::Instant>> lastReadOf(std::vector<collection::Collection> collections,
                                                         QString organisation,
                                                         std::optional<std::vector<QString>> rooms) const;

private:
    Ports m_ports;
};

} // namespace pellum::extraction
