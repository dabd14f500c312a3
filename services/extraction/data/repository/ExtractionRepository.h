#pragma once

#include "core/async/Clock.h"
#include "core/async/SequentialLock.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "core/utils/IsoTime.h"
#include "services/extraction/data/repository/CommitMirrorTargets.h"
#include "services/extraction/models/AiCommitPayload.h"
#include "services/extraction/models/AiCommitResult.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionAgentLease.h"
#include "services/extraction/models/ExtractionCoverage.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRoomState.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/user/AccountsEnvironment.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::settings {
class LocalAppRepository;
} // namespace pellum::settings

namespace pellum::extraction {

class LocalExtractionRepository;
class RemoteExtractionRepository;
struct ExtractionDeletionEvent;

//! \brief The one way to the data of background extraction: runs, the signed-in member's
//! autopilot settings, coverage, room states and AI record changes, stored locally
//! (LocalExtractionRepository) and kept in step with the backend
//! (RemoteExtractionRepository).
//!
//! Built by the program, which holds the current one and its local store; a wipe recreates
//! the local tables and resets both, a reset cancels the decline timers and lets this one
//! go through its retire port, and the next use builds a fresh one. The backend part is its
//! own, made with it.
//!
//! `sync` pulls what changed on the backend, stream by stream from cursors of server times
//! kept in app_datas, then pushes the rows pending here. Pulled rows are stored one by
//! one: a row that cannot be stored yet (its collection is not on this device) holds its
//! table's cursor back so that the next sync fetches it again, and never stops the push.
//! A push writes back only the server id and update time, and only into a row that has not
//! changed since it was read; a row saved meanwhile stays pending for the next push.
//!
//! Two identities stay apart: the signed-in member (the backend session's user id) keys
//! the autopilot settings; the acting user (the membership's user of the current
//! workspace) stamps saved rows, is sent as the settings' `by` and reviews declines.
class ExtractionRepository : public lifecycle::Wipe, public lifecycle::Reset
{
public:
    //! What the repository takes from the rest of the program; an unset part takes the
    //! default described beside it, but for the three required ones.
    struct Collaborators
    {
        //! The current local store (a wipe replaces it). Required.
        std::function<LocalExtractionRepository&()> local;
        //! Called by `reset` with this instance: its holder lets it go. Required.
        std::function<void(const ExtractionRepository*)> retire;
        //! The current app settings store, which keeps the saved agent lease. Required.
        std::function<settings::LocalAppRepository&()> settings;
        //! The backend the remote part goes through, and what `currentOrganisation` and
        //! `signedInMember` default to: its current workspace and its signed-in user. Its
        //! empty parts keep their defaults (`AccountsEnvironment::completed`): without a
        //! backend or a settings store, the backend calls or the current workspace fail
        //! with StateError, and nobody is signed in.
        user::AccountsEnvironment accounts;
        //! Default: the current workspace of `accounts`.
        std::function<std::optional<QString>()> currentOrganisation;
        //! The backend session's user id; none when signed out. Default: the signed-in
        //! user of `accounts`.
        std::function<std::optional<QString>()> signedInMember;
        //! The membership's user of the current workspace; none when the user service is
        //! not started, no workspace is selected or no membership is found. The program
        //! gives the user service's; unset, there is none.
        std::function<std::optional<QString>()> actingUser;
        //! Wall time of stamps and review times. Default: the system clock. Holds and
        //! timers run on async::Clock.
        WallClock now;
        //! Where a commit's contacts and records go and what reloads after it. Optional,
        //! each: unset, a commit's contacts and records fail to mirror (logged) and nothing
        //! reloads (CommitMirrorTargets).
        CommitMirrorTargets commits;
    };

    //! How long a declined change stays on the backend before a sync may delete it.
    static constexpr async::Clock::Duration kDeclineHold{6000};
    //! When a sync starts after a decline.
    static constexpr async::Clock::Duration kSyncAfterDecline{7000};
    //! A save is pushed at once; the sync it starts pulls too only when the last pull
    //! began this long ago, so that a run saving after every chunk does not read every
    //! table again each time.
    static constexpr async::Clock::Duration kPullAfterSaveEvery{10000};

    //! The names of the pull streams whose cursors app_datas keeps.
    static constexpr const char* kRunsStream = "runs";
    static constexpr const char* kRunDeletionsStream = "run_deletions";
    static constexpr const char* kChangesStream = "changes";
    static constexpr const char* kChangeDeletionsStream = "change_deletions";
    static constexpr const char* kCoverageStream = "coverage";
    static constexpr const char* kCoverageDeletionsStream = "coverage_deletions";
    static constexpr const char* kRoomStatesStream = "room_states";
    static constexpr const char* kRoomStateDeletionsStream = "room_state_deletions";
    static constexpr const char* kAgentDeletionsStream = "agent_deletions";

    //! ArgumentError when a required collaborator is unset.
    explicit ExtractionRepository(Collaborators collaborators);
    ~ExtractionRepository() override;

    LocalExtractionRepository& local() const;
    RemoteExtractionRepository& remote() const;

    // --- synchronisation ---

    //! Pull, then push, one sync at a time (a wipe waits for it). True when the pull
    //! fetched anything or changed the local settings, or the push wrote anything.
    //! Fails when no workspace is selected or a backend read of the pull fails; a pull
    //! row that cannot be stored does not fail it.
    Future<bool> sync();

    // --- writes ---

    //! Stores the run on the backend (stamped with the acting user), then locally with
    //! the backend's id and update time copied into \a run. A failed upsert writes nothing.
    Future<void> startRun(ExtractionRunPtr run);
    //! Inserts the run, or stamps it as a local change (pending push) and updates it in
    //! place; then starts a sync without waiting for it.
    Future<void> saveRun(ExtractionRunPtr run);
    //! As saveRun for a change, without the sync.
    Future<void> writeChange(AiRecordChange change);
    //! writeChange, then a sync in the background.
    Future<void> saveChange(AiRecordChange change);
    //! Stores the settings on the backend (under the backend row's uid when one exists,
    //! with the next run time of ExtractionAgent::nextRunOnSave), then as the member's only
    //! local row; the stored settings.
    Future<ExtractionAgent> saveAgent(ExtractionAgent agent, bool justEnabled);

    // --- reads ---

    //! The current workspace's settings of the signed-in member; none when signed out or
    //! no workspace is selected.
    Future<std::optional<ExtractionAgent>> agentForMember();
    //! No query for an empty set.
    Future<std::vector<ExtractionRun>> runsByUids(QSet<QString> uids);
    Future<std::vector<ExtractionRun>> runsForOrganisation();
    Future<std::vector<AiRecordChange>> changesForOrganisation();
    //! Narrowed by \a collections (empty for all) and \a rooms (none for all).
    Future<std::vector<ExtractionCoverage>> coverageForReport(QSet<QString> collections,
                                                              std::optional<QSet<QString>> rooms);
    Future<std::vector<ExtractionCoverage>> coverageForRun(QString run);
    //! Before this device carries the run \a uid on: the backend's row, stored here in
    //! place of the local one, its `last_continued_at` made the condition of this device's
    //! next push of the run (known after a restart too); none when the backend has no such
    //! run. Fails when the backend cannot be read.
    Future<std::optional<ExtractionRun>> claimRun(QString uid);
    //! Reads the coverage and room states of \a rooms again from the backend and mirrors
    //! them; nothing for an empty set.
    Future<void> refreshRooms(QSet<QString> rooms, QString organisation);
    //! Writes backend rows into the local tables, one transaction per table: changes
    //! (a pending or declined local change is kept), coverage, then room states (on their
    //! room and collection). A row that cannot be stored is logged and left out.
    Future<void> mirror(std::vector<ExtractionCoverage> coverage, std::vector<ExtractionRoomState> roomStates,
                        std::vector<AiRecordChange> changes = {});

    // --- declines ---

    //! Declines the open changes among \a uids locally; the backend rows are deleted by a
    //! sync no earlier than kDeclineHold later (one starts after kSyncAfterDecline). The
    //! uids that moved to declined.
    Future<QSet<QString>> declineChanges(QSet<QString> uids);
    //! Takes declines back unless their deletion is under way; the uids back to pending.
    Future<QSet<QString>> undoDeclineChanges(QSet<QString> uids);
    //! Deletes \a organisation's declined changes on the backend at once, when the
    //! repository has been initialised; otherwise does nothing.
    Future<void> flushBeforeLeaving(QString organisation);

    // --- leases and run control (ExtractionRepositoryLeases.cpp) ---
    // Each call below but the two saved-lease ones starts the backend part and makes one
    // request; every failure, a result of the wrong shape included, reaches the caller.

    //! The agent lease of the signed-in member in \a organisation for \a seconds under
    //! \a token; a null answer reads as `noAgent`. FormatError for an answer that is
    //! neither an object nor null.
    Future<ExtractionAgentClaim> claimAgent(std::optional<QString> device, bool manual, QString organisation,
                                            QString platform, int seconds, QString token);
    //! Extends the agent lease; a null answer reads as not ok, no hand-over asked.
    //! FormatError for an answer that is neither an object nor null.
    Future<ExtractionAgentRenewal> renewAgent(QString organisation, int seconds, QString token);
    //! Gives the agent lease back; \a completed: the cycle came to its end.
    Future<void> releaseAgent(bool completed, QString organisation, QString token);
    //! The rooms granted to \a run; no request for no rooms.
    Future<QSet<QString>> claimRoomLeases(std::optional<QString> device, QSet<QString> rooms, QString run,
                                          int seconds);
    //! The rooms of \a rooms that \a run still holds; no request for no rooms.
    Future<QSet<QString>> renewRoomLeases(QSet<QString> rooms, QString run, int seconds);
    //! Releases \a rooms of \a run, or every room lease of the run for none.
    Future<void> releaseRoomLeases(std::optional<QSet<QString>> rooms, QString run);
    //! Those of \a rooms that a run other than \a exceptRun holds now, judged against this
    //! device's clock; no request for no rooms.
    Future<QSet<QString>> leasedRooms(QSet<QString> rooms, std::optional<QString> exceptRun, QString organisation);
    //! Closes the runs that devices left open; the uids of those it closed.
    Future<QSet<QString>> closeStaleRuns(QString organisation);
    //! Asks the device that runs the member's autopilot in \a organisation to stop the run
    //! \a run. The backend refuses a run that is not the member's own.
    Future<void> requestStop(QString organisation, QString run);
    //! Makes \a lease the current lease at once, then stores it under kSavedAgentLeaseKey
    //! (removes the key for none). A failed write leaves the current lease set.
    Future<void> saveAgentLease(std::optional<ExtractionAgentLease> lease);
    //! The stored lease; none for no key or text that does not read. Leaves the current
    //! lease alone.
    Future<std::optional<ExtractionAgentLease>> savedAgentLease();

    //! The app setting that keeps the lease of the cycle in hand across restarts.
    static constexpr const char* kSavedAgentLeaseKey = "autopilot_saved_agent_lease";

    // --- commits (ExtractionRepositoryCommits.cpp) ---

    //! Commits one chunk of \a run; the lease token goes along only when the current lease
    //! names \a run. Fails with the backend's error or FormatError for an answer that is
    //! not an object.
    Future<AiCommitResult> commitChunkV2(std::vector<ExtractionCoverage> coverage, AiCommitPayload payload,
                                         std::vector<ExtractionRoomState> roomStates, QString run);
    //! Commits the drafts of an assistant conversation.
    Future<AiCommitResult> chatCommit(QString conversation, QString organisation, AiCommitPayload payload);
    //! Mirrors \a result into the contact and collection services and the local tables,
    //! then has the extraction service reload; each step logs its own failure and never
    //! stops the next. Never fails.
    Future<void> applyCommitResult(AiCommitResult result);

    // --- state other parts read ---

    //! The `last_continued_at` of each run as last seen on the backend: a missing key is
    //! not seen yet, a key holding none an empty backend value.
    const QHash<QString, std::optional<utils::Instant>>& knownContinuedAt() const { return m_knownContinuedAt; }
    const std::optional<ExtractionAgentLease>& currentLease() const { return m_currentLease; }
    void setCurrentLease(std::optional<ExtractionAgentLease> lease) { m_currentLease = std::move(lease); }
    //! Decline timers not yet fired.
    std::size_t pendingDeclineTimers() const { return m_declineTimers.size(); }

    //! The current workspace; StateError "No organisation is currently selected".
    QString currentOrganisation() const;
    std::optional<QString> actingUser() const;

    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    struct Fetched;
    struct Timer
    {
        bool cancelled = false;
    };

    Future<void> initializeBoth();
    //! Fetches (a failure ends the sync), then stores; a failure to store is kept in
    //! \a storeFailure for the sync to report after its push.
    Future<bool> pull(std::shared_ptr<std::exception_ptr> storeFailure);
    //! The five table steps of a pull, each in a transaction of its table.
    Future<void> storeFetched(QString organisation, std::shared_ptr<Fetched> fetched);
    Future<bool> pullAgent(QString organisation, std::shared_ptr<Fetched> fetched);
    Future<bool> push();
    Future<bool> pushRun(ExtractionRun run);
    Future<bool> pushChange(AiRecordChange change);
    //! Deletes the declined changes whose hold is over (all with \a force); true when any went.
    Future<bool> deleteDeclinedChanges(QString organisation, bool force);
    Future<bool> deleteDeclined(AiRecordChange change);
    //! The sync a decline's timer starts; its failure is logged.
    Future<void> syncAfterDecline();
    //! The sync a save starts: a push, with a pull before it when one is due (kPullAfterSaveEvery).
    Future<bool> syncAfterSave();

    // Applying pulled rows, each inside the caller's transaction.
    Future<void> applyRuns(QString organisation, std::shared_ptr<Fetched> fetched);
    Future<void> applyChanges(QString organisation, std::shared_ptr<Fetched> fetched);
    Future<void> applyCoverage(QString organisation, std::shared_ptr<Fetched> fetched);
    Future<void> applyRoomStates(QString organisation, std::shared_ptr<Fetched> fetched);
    Future<void> applyRunDeletions(QString organisation, std::shared_ptr<Fetched> fetched);
    //! One table's step: its rows, its deletion events, then its two cursors.
    Future<void> applyStep(QString organisation,
                           std::function<Future<void>(std::shared_ptr<std::vector<utils::Instant>>)> store,
                           std::function<Future<void>()> deletions, std::string rowsStream,
                           std::vector<utils::Instant> rowTimes, std::string eventsStream,
                           std::vector<utils::Instant> eventTimes);
    //! The rows stored; rows that failed are logged, the time of each one that failed is
    //! added to \a failedAt.
    Future<void> storeChanges(std::vector<AiRecordChange> changes, std::shared_ptr<std::vector<utils::Instant>> failedAt);
    Future<void> storeCoverage(std::vector<ExtractionCoverage> rows, std::shared_ptr<std::vector<utils::Instant>> failedAt);
    Future<void> storeRoomStates(std::vector<ExtractionRoomState> rows,
                                 std::shared_ptr<std::vector<utils::Instant>> failedAt);
    //! Moves the cursor of \a stream to the newest of \a times, held before the earliest of
    //! \a failedAt; no move without times.
    Future<void> advance(QString organisation, std::string stream, std::vector<utils::Instant> times,
                         std::vector<utils::Instant> failedAt = {});

    //! Refreshes \a uids from the backend in a task of its own, which logs its failure.
    void refreshRecordsLater(QSet<QString> uids);

    //! Runs \a operation after the previous change-turn operation, whatever its outcome.
    template<typename T>
    Future<T> inChangeTurn(std::function<Future<T>()> operation);

    Collaborators m_collaborators;
    std::unique_ptr<RemoteExtractionRepository> m_remote;
    bool m_agentChanged = false;
    QHash<QString, std::optional<utils::Instant>> m_knownContinuedAt;
    QHash<QString, async::Clock::Duration> m_declinedAt;
    //! When the last pull began; none yet before the first.
    std::optional<async::Clock::Duration> m_pulledAt;
    QSet<QString> m_deletingChanges;
    std::set<std::shared_ptr<Timer>> m_declineTimers;
    SequentialLock<void> m_changeTurn;
    std::optional<ExtractionAgentLease> m_currentLease;
};

} // namespace pellum::extraction
