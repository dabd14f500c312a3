#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/runner/ExtractionFill.h"
#include "services/extraction/runner/ExtractionWindow.h"
#include "services/extraction/scheduler/ExtractionCycleSession.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace pellum::extraction {

//! \brief What a refill hands the session launch: chunks it planned itself around the
//! records, for one collection, with a run that may only change those records.
struct ExtractionRefillSessionRequest
{
    std::vector<ExtractionChunk> chunks;
    //! The one collection the run works on.
    std::vector<collection::Collection> collections;
    //! The assistant conversation the run belongs to; empty for none.
    QString dorvikRoomId;
    QString organisation;
    QString runInstructions;
    std::function<Json(const std::vector<ExtractionChunk>&)> planSummary;
    //! Set for a refill of fields: the records a chunk may change are read through it.
    std::optional<ExtractionRefillTarget> refill;
    //! For a read from another collection's records: the collections whose own runs read
    //! these chats.
    std::set<QString> readItself;
};

//! \brief The chunks read around some records: how many chats hold their messages, and how
//! many records have none of their chats on this device.
struct ExtractionRefillPlan
{
    int chats = 0;
    std::vector<ExtractionChunk> chunks;
    int notOnDevice = 0;
};

//! \brief The launches of a fill that goes back to existing records: a refill of fields on
//! the records that lack them (or hold a removed option), and the read of the chats a
//! source collection's records came from into a collection split out of it. Both read
//! each record's messages with a few messages around them.
class ExtractionRefillPlanner
{
public:
    struct Ports
    {
        std::function<std::optional<QString>()> organisation;
        //! The visible rooms: direct chats (true), or all (none).
        std::function<Future<std::vector<QString>>(std::optional<bool> direct)> visibleRooms;
        //! The stretches of a room's messages around \a eventIds (`ChatService::fetchAround`).
        std::function<Future<std::vector<std::vector<chat::ChatEvent>>>(QString room, QSet<QString> eventIds)>
            fetchAround;
        ExtractionRefillTarget::NeedingRefill needingRefill;
        //! The number of records of a collection in the review scope.
        std::function<Future<int>(QString collection)> countRecords;
        //! The first \a count records of a collection in the review scope, highest record
        //! number first.
        std::function<Future<std::vector<collection::Record>>(QString collection, int count)> readRecords;
        //! Launches the run over the planned chunks; no session when nothing could start.
        std::function<Future<ExtractionCycleLaunch>(ExtractionRefillSessionRequest request)> launchSession;
        //! What tells whether a record still needs the refill.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
    };

    //! ArgumentError when a port is unset.
    explicit ExtractionRefillPlanner(Ports ports);

    //! Refills \a request's target in the first of its collections that the target names.
    //! Nothing to refill, or no chat of those records here: a launch without session
    //! (the latter with `notOnDevice`). StateError "No organisation is currently
    //! selected" when there is something to read but no workspace.
    Future<ExtractionFillLaunch> launch(ExtractionFillRequest request) const;
    //! Reads the chats of the records of \a request's source collection into the first of
    //! its collections; records without a chat link are left out.
    Future<ExtractionFillLaunch> launchFromRecords(ExtractionFillRequest request) const;
    //! Windows around each record's visible chat messages for \a collection, by room in
    //! the order first seen, packed under the collection's media policy.
    Future<ExtractionRefillPlan> chunksAround(std::vector<collection::Record> records,
                                              collection::Collection collection) const;

    //! The records a refill may change in \a chunk: those of \a target's collection linked
    //! to the chunk's messages (per room), that still need it (as \a environment gives the
    //! values' forms), each once at its first place.
    using LinkedToEvents =
        std::function<Future<std::vector<collection::Record>>(QString collection, QStringList eventIds, QString room)>;
    static Future<std::vector<collection::Record>> targetsIn(
        ExtractionChunk chunk, ExtractionRefillTarget target, LinkedToEvents linked,
        std::shared_ptr<const collection::CollectionEnvironment> environment);
    //! A refill run's scope: {"kind": "refill", "refill", "records", "rooms", "windows",
    //! "auto_accept_collections"}.
    static Json scopeFor(const ExtractionAgent& planned, const collection::Collection& collection,
                         const ExtractionRefillTarget& target, int records, const std::vector<ExtractionChunk>& chunks);
    //! The instruction of a read from \a source's records into \a target.
    static QString fromRecordsInstructions(const collection::Collection& source, const collection::Collection& target);

private:
    Future<ExtractionFillLaunch> launchPlan(ExtractionFillRequest request, collection::Collection collection,
                                            ExtractionRefillPlan plan, int records,
                                            ExtractionRefillSessionRequest session) const;

    Ports m_ports;
};

} // namespace pellum::extraction
