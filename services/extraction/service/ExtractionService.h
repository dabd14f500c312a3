#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/AiCommitPayload.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionCommitOutcome.h"
#include "services/extraction/models/ExtractionCommitStopped.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionDraftedRecord.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction {

class ExtractionCommitFiles;

//! \brief The one holder of a workspace's extraction state that screens, runs and the
//! review read: its AI record changes, its runs (with those the review asked for), the
//! member's autopilot settings and the changes a bulk accept is writing right now; and
//! the operations on them: starting, finishing and stopping runs, committing a chunk with
//! its files, syncing, saving the autopilot settings, declining, revising and accepting
//! changes.
//!
//! The four values are replaced as a whole and each tells through its own signal;
//! `changed` follows each of them. A bulk accept marks copies of the changes and puts
//! them in place only once their transaction has committed, so a failed transaction
//! never leaves a change that is still pending looking saved.
class ExtractionService : public QObject, public lifecycle::Wipe, public lifecycle::Reset
{
    Q_OBJECT

public:
    //! What the service needs of the repository, the collection service and the account
    //! services, and of its holder; every port is required.
    struct Ports
    {
        //! Called by a reset or a wipe with this instance: its holder lets it go.
        std::function<void(const ExtractionService*)> retire;
        std::function<std::optional<QString>()> organisation;
        //! The signed-in user's id, the reviewer of what a person accepts.
        std::function<std::optional<QString>()> me;
        std::function<Future<void>()> startRepository;
        std::function<Future<std::vector<AiRecordChange>>()> changesForOrganisation;
        std::function<Future<std::vector<ExtractionRun>>()> runsForOrganisation;
        std::function<Future<std::vector<ExtractionRun>>(QSet<QString>)> runsByUids;
        std::function<Future<std::optional<ExtractionAgent>>()> agentForMember;
        //! The runs the review service shows; empty while it does not exist.
        std::function<QSet<QString>()> wantedRuns;
        std::function<Future<void>(ExtractionRunPtr)> saveRun;
        //! The change written here as it stands (no push mark of its own).
        std::function<Future<void>(AiRecordChange)> writeChange;
        //! The change saved here for the next push.
        std::function<Future<void>(AiRecordChange)> saveChange;
        //! The repository's sync: true when it changed anything here.
        std::function<Future<bool>()> sync;
        //! Stores a new run: on the backend, then here.
        std::function<Future<void>(ExtractionRunPtr)> startRun;
        //! The repository's decline and its undo; the uids that moved.
        std::function<Future<QSet<QString>>(QSet<QString>)> declineChanges;
        std::function<Future<QSet<QString>>(QSet<QString>)> undoDeclineChanges;
        //! Asks the device that runs the member's autopilot to stop the run named.
        std::function<Future<void>(QString organisation, QString run)> requestStop;
        //! Stores the settings; \a justEnabled: they were switched on by this save.
        std::function<Future<ExtractionAgent>(ExtractionAgent, bool justEnabled)> saveAgent;
        //! Empties the extraction tables and drops the repository.
        std::function<Future<void>()> wipeRepository;
        //! The backend's rows of the records with these uids (backend JSON, each with "uid").
        std::function<Future<std::vector<Json>>(QSet<QString>)> fetchServerRecords;
        //! Stores backend record rows locally.
        std::function<Future<void>(std::vector<Json>)> applyServerRecords;
        //! The records a run wrote, as the collection service lists them: the user's own
        //! or reviewed ones when \a signedIn, else reviewed ones only.
        std::function<Future<std::vector<collection::Record>>(QString run, bool signedIn)> recordsByRun;
        //! The chunk commit procedure.
        std::function<Future<AiCommitResult>(std::vector<ExtractionCoverage>, AiCommitPayload,
                                             std::vector<ExtractionRoomState>, QString run)>
            commitChunkV2;
        //! Mirrors a commit's result here; never fails.
        std::function<Future<void>(AiCommitResult)> applyCommitResult;
        std::shared_ptr<const ExtractionCommitFiles> commitFiles;
        std::shared_ptr<const ExtractionUpdateFilter> updateFilter;
        std::function<std::vector<collection::Collection>()> collections;
        //! The live record with \a uid as the collection service shows it by default.
        std::function<Future<std::optional<collection::Record>>(QString)> readRecord;
        std::function<Future<collection::Record>(collection::Record, QSet<QString>)> writeRecord;
        //! Tells the collection service's listeners and starts its sync.
        std::function<Future<void>()> recordsWritten;
        //! Tells the contact book that contacts were written.
        std::function<Future<void>()> contactsWritten;
        //! Runs \a body in one write turn and one transaction of app.sqlite.
        std::function<Future<void>(std::function<Future<void>()>)> inTransaction;
        //! Registers a reload for every change of the current workspace.
        std::function<void(const std::string&, std::function<Future<void>()>)> onWorkspaceChanged;
        WallClock now;
    };

    struct AcceptCounts
    {
        int failed = 0;
        int saved = 0;
        int stale = 0;
        bool operator==(const AcceptCounts&) const = default;
    };

    static constexpr int kAcceptSlice = 25;
    static constexpr const char* kCollectionNotFound = "Collection not found";
    static constexpr const char* kRecordGone = "The record this update was for no longer exists";

    //! ArgumentError when a port is unset. Built by the program, which holds the current
    //! one; a sign-out's wipe or reset retires it and the next use builds a fresh one.
    explicit ExtractionService(Ports ports);

    //! Reloads in the background when initialised; nothing otherwise.
    void reloadIfRunning();

    //! In the repository's order.
    const std::vector<AiRecordChange>& changes() const { return m_changes; }
    std::optional<AiRecordChange> change(const QString& uid) const;
    const QHash<QString, ExtractionRunPtr>& runs() const { return m_runs; }
    ExtractionRunPtr run(const QString& uid) const { return m_runs.value(uid); }
    const std::optional<ExtractionAgent>& agent() const { return m_agent; }
    const QSet<QString>& saving() const { return m_saving; }
    //! The tail of the queue of change revisions; a bulk accept waits for it.
    Future<void> revisions() const { return m_revisions; }
    //! Queues a revision behind the earlier ones.
    void queueRevision(std::function<Future<void>()> revision);

    //! Reads the state again; without a workspace, empties it (`saving` stays).
    Future<void> refreshData();
    //! refreshData, logging a failure instead of passing it on.
    Future<void> reload();
    //! Stamps a finish time once when the run no longer runs or awaits consent, saves it
    //! and reloads.
    Future<void> finishRun(ExtractionRunPtr run);
    //! Applies the changes to their records in slices of 25. With \a automatic or
    //! \a skipStale, a change whose record changed since it was drafted stays pending.
    Future<AcceptCounts> acceptAll(QStringList uids, bool automatic = false, bool skipStale = false);

    //! Builds the chunk's payload, uploads its files and commits it with the coverage and
    //! room states; then marks the staged contacts committed. ExtractionCommitStopped when
    //! \a isCancelled answers true while files upload (passed on silently); any other
    //! failure is logged and passed on, a lost room lease as the backend's query error with
    //! the hint "extraction_lease_lost".
    Future<ExtractionCommitOutcome> commitChunk(const QString& runUid, ContactStaging& staging,
                                                std::vector<ExtractionDraftedRecord> drafts,
                                                std::vector<ExtractionCoverage> coverage,
                                                std::vector<ExtractionRoomState> roomStates,
                                                std::optional<ExtractionRefillTarget> refill,
                                                std::function<bool()> isCancelled);

    //! Stores a new run on the backend, then here.
    Future<void> startRun(ExtractionRunPtr run);
    //! The repository's sync; reloads when it changed anything. Its answer.
    Future<bool> sync();
    //! Declines the open changes among \a uids; reloads when any was declined.
    Future<QSet<QString>> declineChanges(QSet<QString> uids);
    //! Takes declines back within their hold; reloads when any came back.
    Future<QSet<QString>> undoDeclineChanges(QSet<QString> uids);
    //! Queues \a edit of the change \a uid behind the earlier revisions. When its turn
    //! comes and the change is still pending or failed, saves the edited change, reloads
    //! and answers the change as it was before; none otherwise.
    Future<std::optional<AiRecordChange>> reviseChange(QString uid, std::function<AiRecordChange(AiRecordChange)> edit);
    //! The uids among \a recordUids that the backend holds; the rows found are stored here.
    Future<QSet<QString>> refreshFromServer(QSet<QString> recordUids);
    struct RunOutput
    {
        std::vector<AiRecordChange> changes;
        std::vector<collection::Record> records;
    };
    //! What a run produced: its records and its changes.
    Future<RunOutput> runOutput(QString runUid);
    //! The changes of \a runUid, oldest first.
    static std::vector<AiRecordChange> runChanges(const std::vector<AiRecordChange>& changes, const QString& runUid);
    //! Asks the device that runs the member's run \a runUid to stop it, then syncs and
    //! reloads. The backend refuses another member's run; that failure is passed on.
    Future<void> requestStop(QString runUid);
    //! Saves the autopilot settings and publishes them; switching them on marks a fresh
    //! enabling.
    Future<ExtractionAgent> saveAgent(ExtractionAgent agent);

    void reset() override;

signals:
    void changesChanged();
    void runsChanged();
    void agentChanged();
    void savingChanged();
    //! After any of the four.
    void changed();

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    enum class Outcome { saved, stale, failed };
    struct Prepared
    {
        std::optional<Outcome> outcome;
        std::optional<collection::Record> record;
    };
    struct Batch
    {
        std::vector<AiRecordChange> changes;
        std::vector<collection::Record> records;
    };

    Future<std::vector<Outcome>> acceptSlice(QStringList uids, bool automatic, bool skipStale);
    Future<Prepared> prepare(QString uid, bool automatic, bool skipStale);
    Future<Prepared> prepareNow(AiRecordChange change, bool automatic, bool skipStale);
    //! The batch's records and marked copies of its changes, written in one transaction.
    Future<void> writeBatch(std::shared_ptr<const Batch> batch);
    static Future<void> writeAllNow(std::function<Future<collection::Record>(collection::Record, QSet<QString>)> writeRecord,
                                    std::function<Future<void>(AiRecordChange)> writeChange,
                                    std::shared_ptr<const Batch> batch);
    AiRecordChange savedCopy(const AiRecordChange& change, bool automatic) const;
    //! Puts \a changes in place of the held ones with their uids, without telling.
    void replaceHeld(const std::vector<AiRecordChange>& changes);
    Future<void> fail(QString uid, QString error);
    void setSaving(const QStringList& uids, bool saving);
    //! Starts the repository's sync without waiting; its failure is logged.
    void startSync(const char* what);
    void publishEmpty();
    //! Runs a decline or its undo on \a uids; reloads when any change moved.
    Future<QSet<QString>> reloadedIfAny(std::function<Future<QSet<QString>>(QSet<QString>)> move, QSet<QString> uids);
    static Future<std::optional<AiRecordChange>> reviseNow(ExtractionService* service, QString uid,
                                                           std::function<AiRecordChange(AiRecordChange)> edit);
    Future<void> afterSaving(int saved);
    static QSet<QString> changedFields(const AiRecordChange& change);

    Ports m_ports;
    std::vector<AiRecordChange> m_changes;
    QHash<QString, ExtractionRunPtr> m_runs;
    std::optional<ExtractionAgent> m_agent;
    QSet<QString> m_saving;
    Future<void> m_revisions = Future<void>::ready();
};

//! What analytics learns of a run by its id, read from the service \a current gives at each
//! call: the assistant room that started it; none for a run the service does not know.
collection::AnalyticsRunLookup analyticsRunsOf(std::function<ExtractionService&()> current);

} // namespace pellum::extraction
