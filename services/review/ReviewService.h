#pragma once

#include "core/async/Clock.h"
#include "core/async/SequentialLock.h"
#include "core/lifecycle/Listener.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/collection/data/repository/NotifiedValue.h"
#include "services/review/ReviewSources.h"
#include "services/review/ReviewWaiting.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::review {

//! The result of an accept: record and change uids sorted by what became of them.
struct ReviewAccept
{
    QSet<QString> accepted;
    //! Marked accepted here; the backend's answer did not come within the wait.
    QSet<QString> queued;
    QSet<QString> gone;
    QSet<QString> stale;
    QSet<QString> failed;
    QString toString() const;
};

//! The result of a decline, with the action that takes it back while the hold lasts.
struct ReviewDecline
{
    QSet<QString> records;
    QSet<QString> changes;
    //! What was reported to analytics.
    std::vector<collection::ReviewedItem> items;
    std::function<Future<bool>()> undo;
    int count() const { return int(records.size() + changes.size()); }
};

//! \brief What waits on the signed-in user's review in the current workspace: their AI
//! drafts and their open AI changes of accepted records, published in the `ReviewWaiting`
//! it is given.
//!
//! Reloads 150 ms after the last of a burst of changes of the collection service, the
//! change rows or the declining set; loads never overlap, and one added while another
//! waits replaces it. After `reset` nothing of this instance publishes again.
//!
//! Built by the program, which holds the current one; a sign-out's reset retires it and
//! the next use builds a fresh one. The published values belong to the holder and outlive
//! the instances.
class ReviewService : public lifecycle::Wipe, public lifecycle::Reset, public lifecycle::ServiceListener
{
public:
    static constexpr async::Clock::Duration kDebounce{150};
    static constexpr std::chrono::milliseconds kAcceptWait{4000};

    struct Dependencies
    {
        //! The extraction state the review reads and changes. Required.
        std::shared_ptr<ReviewExtraction> extraction;
        //! Called by `reset` with this instance: its holder lets it go. Required.
        std::function<void(const ReviewService*)> retire;
        //! The collection service and repository the review reads and changes (their
        //! holder, which outlives the review). Required.
        collection::CollectionObjects* collections = nullptr;
        //! Where the decided drafts are reported (the program's one sink, which reports a
        //! first saved record once). Required.
        std::shared_ptr<collection::CollectionAnalytics> analytics;
        //! Where what waits on review is published (the holder's, which outlives the
        //! review). Required.
        ReviewWaiting* waiting = nullptr;
    };

    //! ArgumentError when a required dependency is unset.
    explicit ReviewService(Dependencies dependencies);


    //! Cancels the pending timer and loads now (under the load lock).
    Future<void> refresh();
    void scheduleRefresh();
    //! Whether a load runs or waits to run.
    bool loading() const { return m_lock.isBusy(); }

    Future<ReviewAccept> accept(QStringList changeUids, QString method, QVariantMap properties,
                                QStringList recordUids, bool skipStale);
    Future<ReviewDecline> decline(QStringList changeUids, QString method, QVariantMap properties,
                                  QStringList recordUids);

    //! The change with \a uid when the signed-in user made it, whatever its status.
    std::optional<AiRecordChange> changeByUid(const QString& uid) const;
    //! The user's drafts of a run; empty when nobody is signed in.
    Future<std::vector<Record>> unreviewedForRun(QString run);
    //! What \a run made that the signed-in user sees: its changes the user created, oldest
    //! first (none when nobody is signed in), and its records the user may see (their own
    //! drafts and reviewed records; reviewed only when nobody is signed in).
    Future<std::pair<std::vector<AiRecordChange>, std::vector<Record>>> recordsForRun(QString run);
    //! Records of \a conversation and of the runs that read its room, one per uid,
    //! newest first: reviewed ones, or the user's drafts (none when nobody is signed in).
    Future<std::vector<Record>> reviewedForConversation(QString conversation);
    Future<std::vector<Record>> unreviewedForConversation(QString conversation);
    //! The published pending changes (the user's own) made in \a conversation or by the runs
    //! that read its room, newest first.
    Future<std::vector<extraction::AiRecordChange>> pendingChangesForConversation(QString conversation);
    struct Waiting
    {
        QSet<QString> changes;
        QSet<QString> records;
    };
    //! The published pending changes of \a collection and the user's drafts in it.
    Future<Waiting> unreviewedIn(QString collection);

    //! Asks the extraction service once to reload when it does not know \a run, and
    //! keeps the run among those the published state refers to.
    void ensureRun(const QString& run);
    //! The runs the published state refers to: those of the drafts and pending changes,
    //! and those asked for through ensureRun.
    const QSet<QString>& runs() const { return m_runs; }

    //! Clears the published values, stops the sources and retires this instance.
    void reset() override;

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:

    Future<std::vector<Record>> recordsForConversation(QString conversation, collection::ReviewScope scope);
    Future<void> load();
    Future<void> loadNow();
    //! The states of \a targets' records that are reviewed, live and not declining.
    Future<QSet<QString>> liveTargets(QStringList targets);
    bool isOwnOpenChange(const AiRecordChange& change, const std::optional<QString>& me,
                         const std::optional<QString>& organisation) const;
    void publish(QHash<QString, AiRecordChange> pending, QHash<QString, int> counts, QSet<QString> declining,
                 std::optional<utils::Instant> oldest, QSet<QString> runs);
    //! One reload of the extraction service for the runs it does not know yet, each
    //! asked for at most once in the life of this instance.
    void requestMissingRuns();
    //! Analytics items of \a uids' records among \a read.
    std::vector<collection::ReviewedItem> recordItems(const std::vector<Record>& read, const QSet<QString>& uids) const;
    collection::ReviewedItem changeItem(const AiRecordChange& change) const;
    Future<bool> undo(QStringList records, QStringList changes);
    //! The send of \a uids' accepts, given 4 s; none when it takes longer or fails.
    Future<std::optional<QHash<QString, collection::RecordReviewOutcome>>> sendAccepts(QStringList uids);

    std::function<void(const ReviewService*)> m_retire;
    std::shared_ptr<collection::CollectionAnalytics> m_analytics;
    ReviewWaiting* m_waiting;
    ServiceReviewSources m_sources;
    ServiceReviewOutbox m_outbox{m_sources};
    bool m_wiped = false;
    QSet<QString> m_runs;
    QSet<QString> m_wantedRuns;
    QSet<QString> m_requestedRuns;
    quint64 m_timerGeneration = 0;
    SequentialLock<void> m_lock{{.clearQueueOnAdd = true}};
};

} // namespace pellum::review
