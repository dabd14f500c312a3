#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! The state the extraction scheduler publishes, as the status tool reads it.
enum class VarnelSchedulerState { idle, offline, waitingForChats, starting, running };

//! A collection as the status tool names it.
struct VarnelStatusCollection
{
    QString uid;
    QString name;
};

//! What one run produced, in the review scope: its records and the changes it proposed.
struct VarnelRunOutput
{
    int records = 0;
    int unreviewedRecords = 0;
    int changes = 0;
};

//! One pending AI change: the collection of the record it would change.
struct VarnelPendingChange
{
    QString collectionUid;
};

//! \brief What `extraction_status` reads: the extraction service, the scheduler's
//! status, the extraction tables, the review service and the chat store. The assistant
//! binds it to those services; tests give a fake.
class VarnelExtractionStatusSource
{
public:
    virtual ~VarnelExtractionStatusSource() = default;

    //! The workspace's collections, read anew on every use.
    virtual std::vector<VarnelStatusCollection> collections() = 0;
    //! Starts the extraction service (its state loaded).
    virtual Future<void> initialize() = 0;
    //! Every run the extraction service holds.
    virtual std::vector<extraction::ExtractionRunPtr> runs() = 0;
    virtual Future<VarnelRunOutput> runOutput(const extraction::ExtractionRun& run) = 0;
    //! The run's coverage rows, newest end first.
    virtual Future<std::vector<extraction::ExtractionCoverage>> coverageForRun(const QString& runUid) = 0;
    //! The workspace's coverage rows of \a collectionUids (all when empty) and, when given,
    //! of \a roomIds; newest end first, at most 500.
    virtual Future<std::vector<extraction::ExtractionCoverage>>
    coverageForReport(const std::vector<QString>& collectionUids, const std::vector<QString>& roomIds) = 0;
    //! Whether the room holds a message other than a notice with a server time in
    //! [from, to]. Fails when the chat store cannot be read.
    virtual Future<bool> hasMessagesIn(const QString& roomId, utils::Instant from, utils::Instant to) = 0;
    //! Whether the room holds a message other than a notice with a server time in the
    //! stretch \a read covers that arrived after the stretch was read (its own messages,
    //! stored in the second it was read, do not count).
    virtual Future<bool> hasLateArrivals(const QString& roomId, const extraction::ExtractionCoverage& read) = 0;
    //! The chat's display name; none when the room is missing or unnamed.
    virtual Future<std::optional<QString>> roomName(const QString& roomId) = 0;
    //! The ids of the chats the user can see.
    virtual Future<std::set<QString>> visibleRoomIds() = 0;
    //! Refreshes the review service, then its unreviewed counts per collection uid.
    virtual Future<std::map<QString, int>> unreviewedCounts() = 0;
    virtual std::vector<VarnelPendingChange> pendingChanges() = 0;
    //! The user's saved background agent.
    virtual std::optional<extraction::ExtractionAgent> savedAgent() = 0;
    virtual VarnelSchedulerState schedulerState() = 0;
    virtual std::optional<QString> currentUserUid() = 0;
    virtual QDateTime now() = 0;
};

//! \brief The assistant's read-only report of what extraction has already done: recent
//! runs, one run, what was read in given chats, the review backlog and the background
//! agent. Every answer is English text for the model.
class ExtractionStatusTool
{
public:
    //! The tool under \a name over \a source.
    static DorvikLlmTool asTool(std::shared_ptr<VarnelExtractionStatusSource> source, const std::string& name);

    //! The cadence as set-up texts and the status report write it: "every hour",
    //! "every 3 hours".
    static QString everyHours(extraction::ExtractionCadence cadence);
    //! The local calendar date of \a time, "yyyy-MM-dd".
    static QString day(utils::Instant time);
    //! One sentence about \a run.
    static QString describeRun(const extraction::ExtractionRun& run);
    static QString describeOutput(const VarnelRunOutput& output);
    //! The stretches between done rows that no done row covers, earliest first.
    static std::vector<std::pair<utils::Instant, utils::Instant>> gapsIn(std::vector<extraction::ExtractionCoverage> rows);
    static QString describeWaiting(const std::vector<VarnelPendingChange>& changes,
                                   const std::vector<VarnelStatusCollection>& collections,
                                   const std::map<QString, int>& unreviewed);
    static QString describeAgent(const std::optional<extraction::ExtractionAgent>& agent,
                                 const std::vector<VarnelStatusCollection>& collections,
                                 const extraction::ExtractionRun* lastBackgroundRun, utils::Instant now,
                                 VarnelSchedulerState state);
};

} // namespace pellum::dorvik::varnel
