#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/runner/ExtractionPlan.h"
#include "services/extraction/runner/ExtractionRunner.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>
#include <cstdint>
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
class ExtractionService;

//! \brief One extraction run that this device works on: its chunks in order, walked one
//! step at a time through the runner, each step's effect written into the run (counters,
//! progress document, status) and saved; the room leases of rooms no later chunk needs
//! given back as it goes.
//!
//! The run object is shared with the extraction service and the repository: the session
//! changes it in place and every save writes what it holds then, so a save made while a
//! push of the same run is under way is pushed afterwards by the repository.
//!
//! A session ends its run after the last chunk, at a stop, or when a step cannot reach the
//! backend. It gives the run up without saving it again (it yields) when it is displaced
//! or hands the run over to another device between chunks; another device then carries it
//! on from what was last saved. Once it has ended or yielded it takes no further step.
//!
//! A process that died between steps leaves a run that a new session carries on: each
//! step refreshes its rooms from the backend under their leases and resolves the chunk
//! again, so only what is not covered yet is read, and a step whose commit landed but
//! whose answer was lost finds its rooms covered on its retry.
//!
//! UI thread only; a QObject so that its coroutines end with it.
class ExtractionSession : public QObject
{
public:
    //! The waits before the second and the third attempt of a step, unless set up otherwise.
    static constexpr std::array<async::Clock::Duration, 2> kRetryDelays{async::Clock::Duration(3000),
                                                                        async::Clock::Duration(10000)};

    //! What a session calls; every port is required unless marked optional.
    struct Ports
    {
        //! Runs one chunk (`ExtractionRunner::runOverChunk`; see `throughRunner`).
        std::function<Future<ExtractionRunResult>(ExtractionRunContext context)> runChunk;
        //! Saves the run (`ExtractionService::finishRun`).
        std::function<Future<void>(ExtractionRunPtr run)> finishRun;
        //! Reads the coverage and room states of the rooms again from the backend
        //! (`ExtractionRepository::refreshRooms`).
        std::function<Future<void>(QSet<QString> rooms, QString organisation)> refreshRooms;
        //! Resolves a chunk against the current coverage (`ExtractionScopeResolver::resolveChunk`).
        std::function<Future<ExtractionPlan>(ExtractionChunk chunk, QString organisation, bool reprocess,
                                             std::optional<StartsByRoom> startsByRoom)>
            resolveChunk;
        WallClock now;
        //! Closes the run's contact staging area. Optional: nothing to close.
        std::function<void()> closeStaging;
    };

    //! The run and its plan, as the launch (or a test) hands them over.
    struct Setup
    {
        ExtractionRunPtr run;
        std::vector<ExtractionChunk> chunks;
        //! Rooms left out at the launch.
        std::vector<ExtractionSkip> skips;
        QString organisation;
        QString organisationName;
        //! Extra instruction text by collection name.
        std::map<QString, QString> collectionInstructions;
        //! The run's collections; their media policy packs windows put back into the plan.
        std::vector<collection::Collection> collections;
        std::optional<QString> runInstructions;
        //! The run's room leases; null for a run without leases.
        std::unique_ptr<ExtractionLeaseHolder> leaseHolder;
        std::shared_ptr<contact::ContactStaging> draftStaging;
        std::shared_ptr<ContactStaging> commitStaging;
        std::optional<StartsByRoom> startsByRoom;
        bool reprocess = false;
        std::optional<ExtractionRefill> refill;
        //! For a refill: the records of a chunk's chats it may fill. Optional.
        std::function<Future<std::vector<collection::Record>>(ExtractionChunk chunk)> refillCandidates;
        std::set<QString> readItself;
        //! The waits before the second and the third attempt of a step.
        std::vector<async::Clock::Duration> retryDelays{kRetryDelays.begin(), kRetryDelays.end()};
    };

    //! What `runToEnd` is driven by. Every callback is optional.
    struct Drive
    {
        //! True once the run must stop; asked before each step and inside it.
        std::function<bool()> stopped{};
        //! Told of each chunk's model conversation.
        std::function<void(const dorvik::ConversationPtr&)> onConversation{};
        //! Awaited with the result of each step on which the session did not yield.
        std::function<Future<void>(const ExtractionRunResult&)> onStep{};
        //! Awaited before each step.
        std::function<Future<void>()> beforeStep{};
        //! True when the run is to be given to another device at this chunk boundary.
        std::function<bool()> handOverAtBoundary{};
        //! True when another device took the run over: the session gives it up.
        std::function<bool()> isDisplaced{};
    };

    ExtractionSession(Setup setup, Ports ports, QObject* parent = nullptr);
    ~ExtractionSession() override;

    //! Takes steps until none is left, the run stops, is handed over or is displaced;
    //! completes when the session takes no more steps. No chunks: completes at once
    //! without saving. A failure of `beforeStep` or `onStep` is passed on.
    Future<void> runToEnd(Drive drive);
    //! The next chunk run (up to three attempts) and recorded; none when no chunk is left.
    Future<std::optional<ExtractionRunResult>> runNextStep(std::function<bool()> stopped,
                                                           std::function<void(const dorvik::ConversationPtr&)> onConversation);
    //! Ends the run early without a reason: `cancelled` before any step, else `partial`.
    Future<void> stop();

    //! The chunk the runner runs now, resolved again once it holds the chunk's leases; the
    //! rest of what resolution found waits as deferred windows for the chunks after it.
    //! The backend's coverage and room states are read again only for rooms not read
    //! under the lease grant that holds them now: while one grant lasts, no other device
    //! can commit for the room, and this run's own commits are mirrored as they land.
    Future<ExtractionChunk> resolveUnderLease(ExtractionChunk chunk);

    //! The run's progress document after a step of \a result over \a chunk with \a drafts.
    Json progressAfter(const ExtractionRunResult& result, const ExtractionChunk& chunk, int drafts) const;

    struct StepCounts
    {
        int created = 0;
        int updated = 0;
        bool operator==(const StepCounts&) const = default;
    };
    //! The records \a result created that \a createdSeen did not hold, then those it
    //! amended or gave a change to review that neither set held; both sets grow. A record
    //! created and later amended counts once, as created.
    static StepCounts countStep(const ExtractionRunResult& result, QSet<QString>& createdSeen,
                                QSet<QString>& updatedSeen);
    //! \a chunks with \a rooms' windows removed from the chunks after the first \a index;
    //! chunks left without windows go. No rooms: \a chunks as they are.
    static std::vector<ExtractionChunk> withoutRooms(const std::vector<ExtractionChunk>& chunks, std::size_t index,
                                                     const std::set<QString>& rooms);

    //! The runner over \a ports as the session's chunk port.
    static std::function<Future<ExtractionRunResult>(ExtractionRunContext)> throughRunner(ExtractionRunnerPorts ports);
    //! The runner's commit port bound to \a service's `commitChunk`.
    static ExtractionChunkCommit commitThrough(ExtractionService& service);

    // --- the live sessions, by run uid ---

    //! Enters \a session under its run's uid, in place of any other.
    static void remember(ExtractionSession& session);
    //! The live session of \a runUid; null when none.
    static ExtractionSession* find(const QString& runUid);
    static void forget(const QString& runUid);

    // --- state ---

    const ExtractionRunPtr& run() const { return m_run; }
    const std::vector<ExtractionChunk>& chunks() const { return m_chunks; }
    const std::vector<ExtractionSkip>& skips() const { return m_skips; }
    //! Steps this session took; the next chunk is the one at this position.
    std::size_t stepIndex() const { return m_stepIndex; }
    //! The chunk at the step index; none once every chunk is done.
    std::optional<ExtractionChunk> nextChunk() const;
    //! The session gave its run up (displaced or handed over).
    bool yielded() const { return m_yielded; }
    //! The session ended its run before its last chunk.
    bool stoppedEarly() const { return m_stoppedEarly; }
    ExtractionLeaseHolder* leaseHolder() const { return m_leaseHolder.get(); }
    const std::set<QString>& roomsSetAside() const { return m_roomsSetAside; }
    const std::vector<ExtractionWindow>& deferredWindows() const { return m_deferred; }

private:
    Future<ExtractionRunResult> runChunk(ExtractionChunk chunk, std::function<bool()> stopped,
                                         std::function<void(const dorvik::ConversationPtr&)> onConversation);
    Future<void> recordStep(ExtractionRunResult result, ExtractionChunk chunk);
    Future<void> stopEarly(std::optional<QString> reason);
    void yieldRun();
    Future<void> handOver();
    Future<void> releaseLeases(std::optional<QSet<QString>> rooms);
    //! Saves the run; a failure is logged as \a failureLine and goes no further.
    Future<void> save(QString failureLine);
    void closeStaging();
    //! Removes this session from the live sessions when it is the one held there.
    void forgetSelf();

    bool displaced() const;
    ExtractionRunStatus finalStatus(const ExtractionRunResult& last) const;
    std::set<QString> remainingRoomIds() const;
    std::int64_t remainingMessages() const;
    std::optional<utils::Instant> remainingBackTo() const;
    std::optional<utils::Instant> notReadBackTo() const;

    Ports m_ports;
    ExtractionRunPtr m_run;
    std::vector<ExtractionChunk> m_chunks;
    std::vector<ExtractionSkip> m_skips;
    QString m_organisation;
    QString m_organisationName;
    std::map<QString, QString> m_collectionInstructions;
    std::vector<collection::Collection> m_collections;
    std::optional<QString> m_runInstructions;
    std::unique_ptr<ExtractionLeaseHolder> m_leaseHolder;
    std::shared_ptr<contact::ContactStaging> m_draftStaging;
    std::shared_ptr<ContactStaging> m_commitStaging;
    std::optional<StartsByRoom> m_startsByRoom;
    bool m_reprocess = false;
    std::optional<ExtractionRefill> m_refill;
    std::function<Future<std::vector<collection::Record>>(ExtractionChunk)> m_refillCandidates;
    std::set<QString> m_readItself;
    std::vector<async::Clock::Duration> m_retryDelays;

    std::vector<ExtractionWindow> m_deferred;
    //! The lease grant each room's coverage was last read again under.
    std::map<QString, std::uint64_t> m_refreshedUnder;
    std::set<QString> m_roomsSetAside;
    QSet<QString> m_createdSeen;
    QSet<QString> m_updatedSeen;
    std::size_t m_stepIndex = 0;
    int m_stepsBefore = 0;
    bool m_yielded = false;
    bool m_stoppedEarly = false;
    bool m_stagingClosed = false;
    std::function<bool()> m_isDisplaced;

    int m_messages = 0;
    int m_filesLeftOff = 0;
    int m_filesNotRead = 0;
    int m_flagged = 0;
    int m_setAside = 0;
    int m_messagesNotRead = 0;
    bool m_anyChunkRead = false;
    std::vector<ExtractionWindow> m_windowsNotRead;
};

} // namespace pellum::extraction
