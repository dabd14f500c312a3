/*
 * Works out which AI drafts and record changes wait for the current user's review, publishes them,
 * and carries out accept, decline and undo. Changes in the sources call scheduleRefresh, which
 * debounces into refresh; loadNow then reads everything, publishes into the shared m_waiting and
 * asks for runs it does not know. Accept and decline pick out the uids that can still be reviewed,
 * hand them to the outbox, refresh, and only then report to analytics. Once reset has set m_wiped,
 * later loads and timers publish nothing.
 */
#include "services/review/ReviewService.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogText.h"
#include "core/logging/ReviewLogCategories.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace pellum::review {

using extraction::AiRecordChangeStatus;

namespace review_service {

// Publishes only a value that differs, so a refresh that finds the same state publishes nothing. T
// needs operator== alone, hence the negated comparison.
template<typename T>
void replaceIfChanged(collection::NotifiedValue<T>& value, T next)
{
    if (!(value.value() == next))
        value.publish(std::move(next));
}

QString uidsText(const QSet<QString>& uids)
{
    // A QSet has no fixed order, so the uids are sorted: b and a print as "{a, b}", an empty set
    // as "{}".
    QStringList sorted(uids.begin(), uids.end());
    sorted.sort();
    return QLatin1Char('{') + sorted.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// A failed change counts as open like a pending one, so it stays among the waiting changes and can
// be accepted again or declined.
bool isOpen(const AiRecordChange& change)
{
    return change.status() == AiRecordChangeStatus::pending || change.status() == AiRecordChangeStatus::failed;
}

} // namespace review_service

namespace rs = review_service;

QString ReviewAccept::toString() const
{
    return QStringLiteral("ReviewAccept(accepted: ") + rs::uidsText(accepted) + QStringLiteral(", queued: ")
           + rs::uidsText(queued) + QStringLiteral(", gone: ") + rs::uidsText(gone) + QStringLiteral(", stale: ")
           + rs::uidsText(stale) + QStringLiteral(", failed: ") + rs::uidsText(failed) + QLatin1Char(')');
}

ReviewService::ReviewService(Dependencies dependencies)
    : Wipe("ReviewService"),
      m_retire(std::move(dependencies.retire)), m_analytics(std::move(dependencies.analytics)),
      m_waiting(dependencies.waiting), m_sources(dependencies.extraction, dependencies.collections)
{
    // extraction and collections were passed on without a move, so they can still be checked in
    // dependencies; retire and analytics were moved and are checked as members.
    requirePorts("ReviewService", {{"extraction", bool(dependencies.extraction)},
                                   {"retire", bool(m_retire)},
                                   {"collections", dependencies.collections != nullptr},
                                   {"analytics", bool(m_analytics)},
                                   {"waiting", m_waiting != nullptr}});
}

Future<void> ReviewService::onInitialize()
{
    // A callback that comes before the first load is done only schedules a further refresh. load
    // catches its own failures, so a failed first read does not fail the start.
    Future<void> started = m_sources.start([this] { scheduleRefresh(); });
    co_await started;
    Future<void> loaded = refresh();
    co_await loaded;
}

Future<void> ReviewService::onWipe()
{
    reset();
    return Future<void>::ready();
}

void ReviewService::reset()
{
    // Set before anything else, since it stops a load that is suspended right now from publishing
    // the old state after the values below were emptied.
    m_wiped = true;
    ++m_timerGeneration;
    m_sources.stop();
    // m_waiting lives outside this service, so its values have to be emptied here. They are set
    // directly because publish does nothing once m_wiped is true.
    rs::replaceIfChanged(m_waiting->unreviewedCounts, {});
    rs::replaceIfChanged(m_waiting->pendingChanges, {});
    rs::replaceIfChanged(m_waiting->declining, {});
    rs::replaceIfChanged(m_waiting->oldestUnreviewedAt, std::optional<utils::Instant>{});
    m_retire(this);
}

Future<void> ReviewService::refresh()
{
    // This load covers what a waiting debounce timer would have read, so raising the generation
    // makes that timer do nothing.
    ++m_timerGeneration;
    return m_lock.run([this]() { return load(); });
}

void ReviewService::scheduleRefresh()
{
    if (m_wiped)
        return;
    // Timers are not cancelled, only outdated: three calls in quick succession take generations 5,
    // 6 and 7, and when they fire only the one holding 7 refreshes. A steady stream of calls keeps
    // putting the refresh off.
    const quint64 generation = ++m_timerGeneration;
    async::Clock::schedule(kDebounce, [this, generation]() {
        if (m_wiped || generation != m_timerGeneration)
            return;
        async::detach(refresh(), "ReviewService refresh");
    });
}

bool ReviewService::isOwnOpenChange(const AiRecordChange& change, const std::optional<QString>& me,
                                    const std::optional<QString>& organisation) const
{
    return rs::isOpen(change) && me && change.createdBy() == me && organisation && change.organisation() == *organisation;
}

// Narrows the targets to records that are reviewed, not soft-deleted and not being declined. A uid
// without a known state is missing from states and falls out too. A change on a record that is
// itself still a draft is therefore not live.
Future<QSet<QString>> ReviewService::liveTargets(QStringList targets)
{
    QSet<QString> live;
    if (targets.isEmpty())
        co_return live;
    Future<QHash<QString, RecordReviewState>> read = m_sources.statesOf(targets);
    const QHash<QString, RecordReviewState> states = co_await read;
    for (auto it = states.constBegin(); it != states.constEnd(); ++it)
        if (it->reviewed && !it->softDeleted && !it->declining)
            live.insert(it.key());
    co_return live;
}

Future<void> ReviewService::load()
{
    try {
        Future<void> loaded = loadNow();
        co_await loaded;
    } catch (...) {
        // What was published before stays in place and refresh completes normally, so accept and
        // decline still return their results after a failed load.
        qCCritical(lcReview).noquote() << logging::text("reading what waits on review failed", std::current_exception());
    }
}

Future<void> ReviewService::loadNow()
{
    if (m_wiped)
        co_return;
    const std::optional<QString> me = m_sources.me();
    const std::optional<QString> organisation = m_sources.orgUid();
    // With nobody to review for, everything is emptied instead of leaving the previous user's
    // values standing.
    if (!me || !organisation) {
        publish({}, {}, {}, std::nullopt, {});
        co_return;
    }
    Future<QHash<QString, int>> readCounts = m_sources.ownDraftCounts();
    const QHash<QString, int> draftCounts = co_await readCounts;
    Future<std::optional<utils::Instant>> readOldest = m_sources.oldestOwnDraftAt();
    const std::optional<utils::Instant> oldestDraft = co_await readOldest;
    Future<QSet<QString>> readRuns = m_sources.ownDraftRuns();
    QSet<QString> runs = co_await readRuns;
    // One copy of the rows serves the whole load, so targets, pending changes and rejected ones
    // agree even if the sources change during the waits.
    const std::vector<AiRecordChange> rows = m_sources.changeRows();
    QStringList targets;
    for (const AiRecordChange& change : rows)
        if (isOwnOpenChange(change, me, organisation) && !targets.contains(change.recordUid()))
            targets << change.recordUid();
    Future<QSet<QString>> readLive = liveTargets(targets);
    const QSet<QString> live = co_await readLive;
    if (m_wiped)
        co_return;
    QHash<QString, AiRecordChange> pending;
    for (const AiRecordChange& change : rows) {
        if (!isOwnOpenChange(change, me, organisation) || !live.contains(change.recordUid()))
            continue;
        // One change is kept per record, the newest: of two from 10:00 and 10:05 the later one
        // stays, and on equal times the one met first.
        const auto kept = pending.constFind(change.recordUid());
        if (kept == pending.constEnd() || kept->createdAt() < change.createdAt())
            pending.insert(change.recordUid(), change);
    }
    std::optional<utils::Instant> oldest = oldestDraft;
    QHash<QString, int> counts;
    for (auto it = draftCounts.constBegin(); it != draftCounts.constEnd(); ++it)
        if (it.value() > 0)
            counts.insert(it.key(), it.value());
    // Changes are added to the drafts: 2 drafts and 1 pending change in a collection make 3, and
    // operator[] starts a collection without drafts at 0.
    for (const AiRecordChange& change : pending) {
        if (!oldest || change.createdAt() < *oldest)
            oldest = change.createdAt();
        counts[change.collection()] += 1;
        if (change.run())
            runs.insert(*change.run());
    }
    // m_runs is replaced by each load, so runs asked for through ensureRun have to be added again
    // or they would drop out.
    runs.unite(m_wantedRuns);
    // One set holds two kinds of uid: records being declined and rejected changes. The rejected
    // ones are taken whoever created them.
    QSet<QString> decliningUids = m_sources.decliningRecords();
    for (const AiRecordChange& change : rows)
        if (change.status() == AiRecordChangeStatus::rejected)
            decliningUids.insert(change.uid());
    publish(std::move(pending), std::move(counts), std::move(decliningUids), oldest, std::move(runs));
    // Reads the m_runs that publish has just stored, so it has to follow it. The listeners come
    // last and find the new values.
    requestMissingRuns();
    Future<void> told = callListeners();
    co_await told;
}

void ReviewService::publish(QHash<QString, AiRecordChange> pending, QHash<QString, int> counts,
                            QSet<QString> decliningUids, std::optional<utils::Instant> oldest, QSet<QString> runs)
{
    if (m_wiped)
        return;
    m_runs = std::move(runs);
    rs::replaceIfChanged(m_waiting->unreviewedCounts, std::move(counts));
    rs::replaceIfChanged(m_waiting->pendingChanges, std::move(pending));
    rs::replaceIfChanged(m_waiting->declining, std::move(decliningUids));
    rs::replaceIfChanged(m_waiting->oldestUnreviewedAt, std::move(oldest));
}

void ReviewService::requestMissingRuns()
{
    bool missing = false;
    // A run is requested once: its uid goes into m_requestedRuns before loading, so repeated
    // refreshes do not ask for it again. However many are missing, loadRuns is called a single
    // time, and not at all when none is.
    for (const QString& run : std::as_const(m_runs)) {
        if (m_requestedRuns.contains(run) || m_sources.run(run))
            continue;
        m_requestedRuns.insert(run);
        missing = true;
    }
    if (missing)
        m_sources.loadRuns();
}

void ReviewService::ensureRun(const QString& run)
{
    if (m_wiped || m_sources.run(run))
        return;
    // The run is kept in two places: in m_wantedRuns so that the next load does not lose it, and
    // in m_runs so that requestMissingRuns sees it now.
    m_wantedRuns.insert(run);
    QSet<QString> runs = m_runs;
    runs.insert(run);
    m_runs = std::move(runs);
    requestMissingRuns();
}

// --- reads ---

std::optional<AiRecordChange> ReviewService::changeByUid(const QString& uid) const
{
    // Finds only the user's own changes, in whatever status; the uid of someone else's change
    // gives none, as does having no user.
    const std::optional<QString> me = m_sources.me();
    for (const AiRecordChange& change : m_sources.changeRows())
        if (change.uid() == uid && me && change.createdBy() == me)
            return change;
    return std::nullopt;
}

Future<std::vector<Record>> ReviewService::unreviewedForRun(QString run)
{
    const std::optional<QString> me = m_sources.me();
    if (!me)
        return Future<std::vector<Record>>::ready({});
    return m_sources.recordsByRun(std::move(run), collection::ReviewScope::unreviewedMine(*me));
}

Future<std::pair<std::vector<AiRecordChange>, std::vector<Record>>> ReviewService::recordsForRun(QString run)
{
    const std::optional<QString> me = m_sources.me();
    std::vector<AiRecordChange> changes;
    if (me)
        for (const AiRecordChange& change : m_sources.changeRows())
            if (change.run() == run && change.createdBy() == me)
                changes.push_back(change);
    std::stable_sort(changes.begin(), changes.end(),
                     [](const AiRecordChange& a, const AiRecordChange& b) { return a.createdAt() < b.createdAt(); });
    // Without a user only reviewed records are read. run is moved into the call below, after the
    // loop above has finished comparing with it.
    const collection::ReviewScope scope = me ? collection::ReviewScope::withMine(*me) : collection::ReviewScope::reviewedOnly();
    Future<std::vector<Record>> reading = m_sources.recordsByRun(std::move(run), scope);
    std::vector<Record> records = co_await reading;
    co_return std::pair{std::move(changes), std::move(records)};
}

Future<std::vector<Record>> ReviewService::reviewedForConversation(QString conversation)
{
    return recordsForConversation(std::move(conversation), collection::ReviewScope::reviewedOnly());
}

Future<std::vector<Record>> ReviewService::unreviewedForConversation(QString conversation)
{
    const std::optional<QString> me = m_sources.me();
    if (!me)
        return Future<std::vector<Record>>::ready({});
    return recordsForConversation(std::move(conversation), collection::ReviewScope::unreviewedMine(*me));
}

Future<std::vector<AiRecordChange>> ReviewService::pendingChangesForConversation(QString conversation)
{
    // A change matches by its own conversation or by its run, so one that names only a run of the
    // room is found too. The source is the published list, hence at most one change per record.
    const QStringList runs = m_sources.extraction().runsOfRoom(conversation);
    std::vector<AiRecordChange> out;
    for (const AiRecordChange& change : m_waiting->pendingChanges.value())
        if (change.conversation() == conversation || (change.run() && runs.contains(*change.run())))
            out.push_back(change);
    std::stable_sort(out.begin(), out.end(),
                     [](const AiRecordChange& a, const AiRecordChange& b) { return a.createdAt() > b.createdAt(); });
    return Future<std::vector<AiRecordChange>>::ready(std::move(out));
}

Future<std::vector<Record>> ReviewService::recordsForConversation(QString conversation, collection::ReviewScope scope)
{
    Future<std::vector<Record>> direct = m_sources.recordsByConversation(conversation, scope);
    std::vector<Record> all = co_await direct;
    for (const QString& run : m_sources.extraction().runsOfRoom(conversation)) {
        Future<std::vector<Record>> ofRun = m_sources.recordsByRun(run, scope);
        std::vector<Record> more = co_await ofRun;
        all.insert(all.end(), more.begin(), more.end());
    }
    // One record per uid, a later read replacing an earlier one.
    QHash<QString, std::size_t> at;
    // at maps a uid to its place in out. If the first read gives r1 and r2 and a run gives r1
    // again, the later copy takes place 0 and out stays two long.
    std::vector<Record> out;
    for (Record& record : all) {
        const auto it = at.constFind(record.uid());
        if (it != at.constEnd()) {
            out[*it] = std::move(record);
            continue;
        }
        at.insert(record.uid(), out.size());
        out.push_back(std::move(record));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Record& a, const Record& b) { return a.data().createdAt > b.data().createdAt; });
    co_return out;
}

Future<ReviewService::Waiting> ReviewService::unreviewedIn(QString collection)
{
    Waiting out;
    Future<QSet<QString>> drafts = m_sources.ownDraftUids(collection);
    out.records = co_await drafts;
    const auto pending = m_waiting->pendingChanges.value();
    for (const AiRecordChange& change : pending)
        if (change.collection() == collection)
            out.changes.insert(change.uid());
    co_return out;
}

// --- accept, decline and undo ---

Future<std::optional<QHash<QString, collection::RecordReviewOutcome>>> ReviewService::sendAccepts(QStringList uids)
{
    // accept has marked the records in the outbox before it calls this, so a timeout or failure
    // loses nothing: the empty answer tells it to count them as queued.
    try {
        Future<QHash<QString, collection::RecordReviewOutcome>> sent =
            async::withTimeout(m_outbox.sendAccepts(uids), kAcceptWait);
        co_return co_await sent;
    } catch (...) {
        qCInfo(lcReview).noquote() << logging::text(std::to_string(uids.size()) + " accepts wait for the next sync ("
                                                    + errorText(std::current_exception()) + ")");
    }
    co_return std::nullopt;
}

// Sorts the requested uids into the result sets. Drafts are filtered by state, marked in the
// outbox and then sent with a time limit; changes are filtered against the current rows and
// accepted through the outbox. Parameters are taken by value because the coroutine uses them after
// its waits. Without a user all drafts count as gone, and so do changes that are not already
// saved.
Future<ReviewAccept> ReviewService::accept(QStringList changeUids, QString method, QVariantMap properties,
                                           QStringList recordUids, bool skipStale)
{
    Future<void> started = initialize();
    co_await started;
    const std::optional<QString> me = m_sources.me();
    ReviewAccept out;
    std::vector<Record> markedRecords;
    QSet<QString> marked;
    QStringList toAcceptOrder;
    QSet<QString> savedChanges;
    QHash<QString, AiRecordChange> changesBefore;
    if (!recordUids.isEmpty()) {
        Future<QHash<QString, RecordReviewState>> read = m_sources.statesOf(recordUids);
        const QHash<QString, RecordReviewState> states = co_await read;
        QStringList toMark;
        for (const QString& uid : recordUids) {
            const auto it = states.constFind(uid);
            // This test comes before the one for reviewed, so a record someone else created counts
            // as gone even if it is reviewed.
            if (it == states.constEnd() || it->softDeleted || it->declining || !me || it->createdBy != me)
                out.gone.insert(uid);
            else if (it->reviewed)
                out.accepted.insert(uid);
            else
                toMark << uid;
        }
        if (!toMark.isEmpty()) {
            // Read before marking, while the records are still drafts: the analytics items at the
            // end are built from these copies.
            Future<std::vector<Record>> reading = m_sources.records(toMark);
            markedRecords = co_await reading;
            Future<QSet<QString>> marking = m_outbox.acceptRecords(toMark);
            marked = co_await marking;
            QStringList sent;
            for (const QString& uid : toMark)
                if (marked.contains(uid))
                    sent << uid;
                else
                    out.gone.insert(uid);
            if (!sent.isEmpty()) {
                Future<std::optional<QHash<QString, collection::RecordReviewOutcome>>> sending = sendAccepts(sent);
                const auto outcomes = co_await sending;
                for (const QString& uid : sent) {
                    // No answer at all, or none for this uid, leaves the accept waiting for a
                    // later sync.
                    if (!outcomes || !outcomes->contains(uid)) {
                        out.queued.insert(uid);
                        continue;
                    }
                    // There is no default case, so a compiler can warn when an outcome is added
                    // and not sorted here.
                    switch (outcomes->value(uid)) {
                    case collection::RecordReviewOutcome::accepted:
                    case collection::RecordReviewOutcome::already:
                    case collection::RecordReviewOutcome::reviewed:
                        out.accepted.insert(uid);
                        break;
                    case collection::RecordReviewOutcome::deleted:
                    case collection::RecordReviewOutcome::absent:
                        out.gone.insert(uid);
                        break;
                    }
                }
            }
        }
    }
    if (!changeUids.isEmpty()) {
        const std::vector<AiRecordChange> rows = m_sources.changeRows();
        QHash<QString, AiRecordChange> byUid;
        QStringList targets;
        for (const AiRecordChange& change : rows) {
            byUid.insert(change.uid(), change);
            targets << change.recordUid();
        }
        Future<QSet<QString>> readLive = liveTargets(targets);
        const QSet<QString> live = co_await readLive;
        QStringList toAccept;
        // A saved change counts as accepted before its owner or record is looked at, so accepting
        // it again gives the same answer.
        for (const QString& uid : changeUids) {
            const auto it = byUid.constFind(uid);
            if (it == byUid.constEnd())
                out.gone.insert(uid);
            else if (it->status() == AiRecordChangeStatus::saved)
                out.accepted.insert(uid);
            else if (rs::isOpen(*it) && me && it->createdBy() == me && live.contains(it->recordUid()))
                toAccept << uid;
            else
                out.gone.insert(uid);
        }
        toAcceptOrder = toAccept;
        if (!toAccept.isEmpty()) {
            Future<ServiceReviewOutbox::ChangeOutcome> accepting = m_outbox.acceptChanges(toAccept, skipStale);
            const ServiceReviewOutbox::ChangeOutcome outcome = co_await accepting;
            out.accepted.unite(outcome.saved);
            out.stale.unite(outcome.stale);
            out.failed.unite(outcome.failed);
            savedChanges = outcome.saved;
            // Keeps the rows as they were before accepting, since the refresh below may find them
            // changed or removed.
            changesBefore = byUid;
        }
    }
    Future<void> refreshed = refresh();
    co_await refreshed;
    // Queued accepts are reported too: of three marked records with a accepted, b queued and c
    // deleted, a and b remain. Records that were already reviewed were never marked, so they are
    // not reported again.
    QSet<QString> acceptedRecords = marked;
    acceptedRecords.subtract(out.gone);
    std::vector<collection::ReviewedItem> items = recordItems(markedRecords, acceptedRecords);
    for (const QString& uid : toAcceptOrder)
        if (const auto row = changesBefore.constFind(uid); savedChanges.contains(uid) && row != changesBefore.constEnd())
            items.push_back(changeItem(*row));
    if (!items.empty()) {
        collection::CollectionAnalytics::Properties extra = analytics::analyticsPropertiesOf(properties);
        extra.set("left_stale_count", static_cast<long long>(out.stale.size()));
        extra.set("failed_count", static_cast<long long>(out.failed.size()));
        m_analytics->draftsReviewed(items, "accepted", method.toStdString(), extra);
    }
    co_return out;
}

// Picks the uids that can be declined and silently leaves out the rest, so the result names only
// what the outbox took. Without a user nothing is picked.
Future<ReviewDecline> ReviewService::decline(QStringList changeUids, QString method, QVariantMap properties,
                                             QStringList recordUids)
{
    Future<void> started = initialize();
    co_await started;
    const std::optional<QString> me = m_sources.me();
    QStringList records;
    if (!recordUids.isEmpty() && me) {
        Future<QHash<QString, RecordReviewState>> read = m_sources.statesOf(recordUids);
        const QHash<QString, RecordReviewState> states = co_await read;
        for (const QString& uid : recordUids) {
            const auto it = states.constFind(uid);
            if (it != states.constEnd() && !it->reviewed && !it->softDeleted && !it->declining && it->createdBy == me)
                records << uid;
        }
    }
    QStringList changes;
    QHash<QString, AiRecordChange> rowsBefore;
    if (!changeUids.isEmpty() && me) {
        QSet<QString> open;
        // Ownership and an open status are enough here; unlike in accept, the state of the target
        // record is not asked for.
        for (const AiRecordChange& change : m_sources.changeRows()) {
            rowsBefore.insert(change.uid(), change);
            if (rs::isOpen(change) && change.createdBy() == me)
                open.insert(change.uid());
        }
        for (const QString& uid : changeUids)
            if (open.contains(uid))
                changes << uid;
    }
    std::vector<Record> keptRecords;
    if (!records.isEmpty()) {
        Future<std::vector<Record>> reading = m_sources.records(records);
        keptRecords = co_await reading;
    }
    ReviewDecline out;
    if (!records.isEmpty()) {
        Future<QSet<QString>> declined = m_outbox.declineRecords(records);
        out.records = co_await declined;
    }
    if (!changes.isEmpty()) {
        Future<QSet<QString>> declined = m_outbox.declineChanges(changes);
        out.changes = co_await declined;
    }
    Future<void> refreshed = refresh();
    co_await refreshed;
    out.items = recordItems(keptRecords, out.records);
    for (const QString& uid : changes)
        if (const auto row = rowsBefore.constFind(uid); out.changes.contains(uid) && row != rowsBefore.constEnd())
            out.items.push_back(changeItem(*row));
    if (!out.items.empty())
        m_analytics->draftsReviewed(out.items, "declined", method.toStdString(), analytics::analyticsPropertiesOf(properties));
    // Undo covers only what the outbox took, not everything requested. The closure holds its own
    // copies of the uids but points at this service, so it must not run after the service is gone.
    const QStringList takenRecords(out.records.begin(), out.records.end());
    const QStringList takenChanges(out.changes.begin(), out.changes.end());
    out.undo = [this, takenRecords, takenChanges]() { return undo(takenRecords, takenChanges); };
    co_return out;
}

std::vector<collection::ReviewedItem> ReviewService::recordItems(const std::vector<Record>& read,
                                                                 const QSet<QString>& uids) const
{
    std::vector<collection::ReviewedItem> out;
    const collection::AnalyticsRunLookup runs = m_sources.analyticsRuns();
    for (const Record& record : read)
        if (uids.contains(record.uid()))
            out.push_back(collection::ReviewedItem::record(record, runs));
    return out;
}

collection::ReviewedItem ReviewService::changeItem(const AiRecordChange& change) const
{
    return collection::ReviewedItem::change(change.collection(), change.run(), change.conversation(),
                                            change.createdAt(), m_sources.analyticsRuns());
}

// True only if everything came back: for 2 records and 1 change, a total of 2 taken back gives
// false. Empty lists give true, as 0 equals 0. The refresh runs either way.
Future<bool> ReviewService::undo(QStringList records, QStringList changes)
{
    qsizetype taken = 0;
    if (!records.isEmpty()) {
        Future<QSet<QString>> back = m_outbox.undoDecline(records);
        taken += (co_await back).size();
    }
    if (!changes.isEmpty()) {
        Future<QSet<QString>> back = m_outbox.undoDeclineChanges(changes);
        taken += (co_await back).size();
    }
    Future<void> refreshed = refresh();
    co_await refreshed;
    co_return taken == records.size() + changes.size();
}

} // namespace pellum::review
