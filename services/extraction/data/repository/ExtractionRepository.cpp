/*
 * Coordinates a local store and a backend for extraction agents, runs, record changes and room
 * coverage. Plain reads wait for initialize() and are answered from the local tables, while
 * claiming a run or refreshing rooms first copies backend rows into them. Starting a run and
 * saving an agent go to the backend first and then store the row locally; saving a run or a change
 * writes locally and leaves the sync running detached. Declines are marked locally and synced
 * after a delay, and an undo takes its turn in m_changeTurn and leaves out changes listed in
 * m_deletingChanges.
 */
#include "services/extraction/data/repository/ExtractionRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/extraction/data/repository/LocalExtractionRepository.h"
#include "services/extraction/data/repository/RemoteExtractionRepository.h"
#include "services/extraction/data/tables/AiRecordChangeDataAccess.h"
#include "services/extraction/data/tables/ExtractionAgentDataAccess.h"
#include "services/extraction/data/tables/ExtractionCoverageDataAccess.h"
#include "services/extraction/data/tables/ExtractionRoomStateDataAccess.h"
#include "services/extraction/data/tables/ExtractionRunDataAccess.h"

namespace pellum::extraction {

namespace extraction_repository {

// QSet iterates in no fixed order, so sorting gives equal sets the same argument list: {"b", "a"}
// and {"a", "b"} both become "a", "b".
std::vector<QString> sortedList(const QSet<QString>& set)
{
    std::vector<QString> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace extraction_repository

namespace exr = extraction_repository;

ExtractionRepository::ExtractionRepository(Collaborators collaborators)
    : Wipe("ExtractionRepository"), m_collaborators(std::move(collaborators))
{
    // These three have no default below and are called elsewhere without a test, so a missing one
    // has to fail at construction.
    requirePorts("ExtractionRepository", {{"local", bool(m_collaborators.local)},
                                          {"retire", bool(m_collaborators.retire)},
                                          {"settings", bool(m_collaborators.settings)}});
    // Must come before the defaults below and before the remote repository, which take the
    // organisation, the member and the backend from the completed accounts.
    m_collaborators.accounts = user::AccountsEnvironment::completed(std::move(m_collaborators.accounts));
    if (!m_collaborators.currentOrganisation)
        m_collaborators.currentOrganisation = m_collaborators.accounts.currentOrganisation;
    // The lambda captures its own copy of the accounts, so it holds no reference into
    // m_collaborators.
    if (!m_collaborators.signedInMember)
        m_collaborators.signedInMember = [accounts = m_collaborators.accounts] { return accounts.signedInUserId(); };
    // With no acting user, new rows get no setCreated call and a decline is recorded with an empty
    // user.
    if (!m_collaborators.actingUser)
        m_collaborators.actingUser = [] { return std::optional<QString>(); };
    if (!m_collaborators.now)
        m_collaborators.now = systemWallClock();
    m_collaborators.commits = m_collaborators.commits.orUnbound();
    // Built last because it is handed the clock, which may only have been filled in just above.
    m_remote = std::make_unique<RemoteExtractionRepository>(m_collaborators.accounts.backend, m_collaborators.now);
}

ExtractionRepository::~ExtractionRepository() = default;

LocalExtractionRepository& ExtractionRepository::local() const
{
    return m_collaborators.local();
}

RemoteExtractionRepository& ExtractionRepository::remote() const
{
    return *m_remote;
}

// An unset and an empty organisation are both refused, so a query is not run with an empty
// organisation.
QString ExtractionRepository::currentOrganisation() const
{
    const std::optional<QString> organisation = m_collaborators.currentOrganisation();
    if (!organisation || organisation->isEmpty())
        throw StateError("No organisation is currently selected");
    return *organisation;
}

std::optional<QString> ExtractionRepository::actingUser() const
{
    return m_collaborators.actingUser();
}

Future<void> ExtractionRepository::onInitialize()
{
    // Detached so that start-up waits for the local store only and a slow or failing backend does
    // not hold up local reads. Methods that need the backend wait for it through initializeBoth().
    async::detach(remote().initialize(), "RemoteExtractionRepository start");
    Future<void> started = local().initialize();
    co_await started;
}

Future<void> ExtractionRepository::onWipe()
{
    // The store is started before it is wiped, as a wipe may come before anything else has started
    // it. reset() follows the awaited wipe, so if the wipe throws, the timers and the registration
    // stay as they were.
    LocalExtractionRepository& store = local();
    Future<void> started = store.initialize();
    co_await started;
    Future<bool> wiped = store.wipe();
    co_await wiped;
    reset();
}

void ExtractionRepository::reset()
{
    // Each scheduled callback owns its Timer too and tests the flag before it touches the
    // repository. Clearing the set alone would leave those callbacks live, so the flags have to be
    // set first.
    for (const std::shared_ptr<Timer>& timer : m_declineTimers)
        timer->cancelled = true;
    m_declineTimers.clear();
    // Called last, so no member is used after the collaborator has been handed this pointer.
    m_collaborators.retire(this);
}

// Waits for the local side, then for the backend. Unlike the detached start in onInitialize(), a
// backend failure here reaches the caller.
Future<void> ExtractionRepository::initializeBoth()
{
    Future<void> mine = initialize();
    co_await mine;
    Future<void> backend = remote().initialize();
    co_await backend;
}

// Runs the operation as one turn of m_changeTurn. The turn itself yields no value, so the result
// travels through a shared optional, which also spares T a default constructor. The optional may
// be read only after the turn has been awaited, because the operation fills it.
template<typename T>
Future<T> ExtractionRepository::inChangeTurn(std::function<Future<T>()> operation)
{
    auto result = std::make_shared<std::optional<T>>();
    Future<void> turn = m_changeTurn.run([operation = std::move(operation), result]() -> Future<void> {
        Future<T> running = operation();
        *result = co_await running;
    });
    co_await turn;
    co_return std::move(**result);
}

// The listing of declined changes (ExtractionRepositorySync.cpp) takes its turn here too.
template Future<std::vector<AiRecordChange>> ExtractionRepository::inChangeTurn(
    std::function<Future<std::vector<AiRecordChange>>()>);

// --- writes ---

Future<void> ExtractionRepository::startRun(ExtractionRunPtr run)
{
    Future<void> started = initializeBoth();
    co_await started;
    if (const std::optional<QString> user = actingUser())
        run->setCreated(*user);
    // The backend comes first: if this throws, neither the local table nor m_knownContinuedAt has
    // changed.
    Future<ExtractionRun> upsert = remote().upsertRun(*run);
    const ExtractionRun stored = co_await upsert;
    m_knownContinuedAt.insert(stored.uid(), stored.lastContinuedAt());
    // Has to precede the local upsert so that the written row includes what is taken from the
    // stored run. The caller shares this object and sees the change too.
    run->markServerIdentity(stored);
    Future<void> written = local().runs().upsert(*run);
    co_await written;
}

Future<void> ExtractionRepository::saveRun(ExtractionRunPtr run)
{
    Future<void> started = initialize();
    co_await started;
    ExtractionRunDataAccess& runs = local().runs();
    Future<std::optional<ExtractionRun>> lookup = runs.select(run->uid());
    // The local lookup decides between insert and update: a uid not yet in the table is stamped as
    // created, a known one as updated.
    const std::optional<ExtractionRun> stored = co_await lookup;
    if (!stored) {
        if (const std::optional<QString> user = actingUser())
            run->setCreated(*user);
        Future<int64_t> inserted = runs.insert(*run);
        co_await inserted;
    } else {
        run->setUpdated(actingUser(), m_collaborators.now);
        Future<int> updated = runs.update(*run);
        co_await updated;
    }
    // The caller waits only for the local write; the sync runs on its own and its failure does not
    // surface here.
    async::detach(syncAfterSave(), "ExtractionRepository: sync after saving a run");
}

// Inserts or updates by uid like saveRun(), but starts no sync, which is left to the caller. The
// change is taken by value, so the stamps do not appear on the caller's copy.
Future<void> ExtractionRepository::writeChange(AiRecordChange change)
{
    Future<void> started = initialize();
    co_await started;
    AiRecordChangeDataAccess& changes = local().changes();
    Future<std::optional<AiRecordChange>> lookup = changes.select(change.uid());
    const std::optional<AiRecordChange> stored = co_await lookup;
    if (!stored) {
        if (const std::optional<QString> user = actingUser())
            change.setCreated(*user);
        Future<int64_t> inserted = changes.insert(change);
        co_await inserted;
    } else {
        change.setUpdated(actingUser(), m_collaborators.now());
        Future<int> updated = changes.update(change);
        co_await updated;
    }
}

Future<void> ExtractionRepository::saveChange(AiRecordChange change)
{
    Future<void> written = writeChange(std::move(change));
    co_await written;
    async::detach(syncAfterSave(), "ExtractionRepository: sync after saving a change");
}

Future<ExtractionAgent> ExtractionRepository::saveAgent(ExtractionAgent agent, bool justEnabled)
{
    Future<void> started = initializeBoth();
    co_await started;
    Future<std::optional<ExtractionAgent>> current = remote().getAgent(agent.organisation(), agent.userUid());
    const std::optional<ExtractionAgent> onBackend = co_await current;
    // Takes over the uid the backend already has for this organisation and member. An agent built
    // here as "a" when the backend holds "b" is saved as "b", so the save addresses the existing
    // row.
    if (onBackend)
        agent = agent.copyWith({.uid = onBackend->uid()});
    // Computed after the uid is settled, from both the previous backend settings and the new ones.
    const std::optional<utils::Instant> nextRunAt =
        ExtractionAgent::nextRunOnSave(onBackend, agent, m_collaborators.now(), justEnabled);
    Future<ExtractionAgent> upsert = remote().upsertAgentSettings(agent, actingUser(), nextRunAt);
    const ExtractionAgent stored = co_await upsert;
    ExtractionAgentDataAccess& agents = local().agents();
    // Uses the identity the backend returned, not the one passed in, and runs before the upsert
    // that writes the stored row.
    Future<int> others = agents.deleteOthers(stored.uid(), stored.organisation(), stored.userUid());
    co_await others;
    Future<void> written = agents.upsert(stored);
    co_await written;
    co_return stored;
}

// --- reads ---

Future<std::optional<ExtractionAgent>> ExtractionRepository::agentForMember()
{
    const std::optional<QString> member = m_collaborators.signedInMember();
    const std::optional<QString> organisation = m_collaborators.currentOrganisation();
    // Being signed out or having no organisation is an ordinary answer here, whereas
    // currentOrganisation() would throw.
    if (!member || !organisation || organisation->isEmpty())
        co_return std::nullopt;
    Future<void> started = initialize();
    co_await started;
    Future<std::optional<ExtractionAgent>> read = local().agents().forMember(*organisation, *member);
    co_return co_await read;
}

Future<std::vector<ExtractionRun>> ExtractionRepository::runsByUids(QSet<QString> uids)
{
    if (uids.isEmpty())
        co_return std::vector<ExtractionRun>{};
    Future<void> started = initialize();
    co_await started;
    Future<std::vector<ExtractionRun>> read = local().runs().getByUids(std::move(uids));
    co_return co_await read;
}

Future<std::vector<ExtractionRun>> ExtractionRepository::runsForOrganisation()
{
    // Read before the first await, so switching organisation while the repository starts does not
    // change which one is queried.
    const QString organisation = currentOrganisation();
    Future<void> started = initialize();
    co_await started;
    Future<std::vector<ExtractionRun>> read = local().runs().getByOrganisation(organisation);
    co_return co_await read;
}

Future<std::vector<AiRecordChange>> ExtractionRepository::changesForOrganisation()
{
    const QString organisation = currentOrganisation();
    Future<void> started = initialize();
    co_await started;
    Future<std::vector<AiRecordChange>> read = local().changes().getByOrganisation(organisation);
    co_return co_await read;
}

Future<std::vector<ExtractionCoverage>> ExtractionRepository::coverageForReport(QSet<QString> collections,
                                                                               std::optional<QSet<QString>> rooms)
{
    const QString organisation = currentOrganisation();
    Future<void> started = initialize();
    co_await started;
    // No room filter stays nullopt, while an empty set is passed on as an empty list; the two must
    // not be merged.
    std::optional<std::vector<QString>> roomList;
    if (rooms)
        roomList = exr::sortedList(*rooms);
    Future<std::vector<ExtractionCoverage>> read =
        local().coverage().forReport(exr::sortedList(collections), organisation, std::move(roomList));
    co_return co_await read;
}

Future<std::vector<ExtractionCoverage>> ExtractionRepository::coverageForRun(QString run)
{
    Future<void> started = initialize();
    co_await started;
    Future<std::vector<ExtractionCoverage>> read = local().coverage().forRun(std::move(run));
    co_return co_await read;
}

Future<std::optional<ExtractionRun>> ExtractionRepository::claimRun(QString uid)
{
    Future<void> started = initializeBoth();
    co_await started;
    Future<std::optional<ExtractionRun>> fetch = remote().getRun(uid);
    const std::optional<ExtractionRun> onBackend = co_await fetch;
    // A run the backend does not know is not claimed, and the local table and m_knownContinuedAt
    // stay untouched.
    if (!onBackend)
        co_return std::nullopt;
    // A local write of the run that never reached the backend is given up for its row:
    // the backend's row is what other devices and the coverage go by.
    Future<void> stored = local().runs().upsertMultiple({*onBackend});
    co_await stored;
    m_knownContinuedAt.insert(onBackend->uid(), onBackend->lastContinuedAt());
    co_return onBackend;
}

Future<void> ExtractionRepository::refreshRooms(QSet<QString> rooms, QString organisation)
{
    if (rooms.isEmpty())
        co_return;
    Future<void> started = initializeBoth();
    co_await started;
    // Both requests are created before either is awaited, so neither has to wait for the other's
    // answer. The arguments are copied because both calls need them, and mirror() runs only once
    // the pair is complete.
    Future<std::vector<ExtractionCoverage>> coverage = remote().getCoverageForRooms(rooms, organisation);
    Future<std::vector<ExtractionRoomState>> states = remote().getRoomStatesForRooms(rooms, organisation);
    Future<std::pair<std::vector<ExtractionCoverage>, std::vector<ExtractionRoomState>>> both =
        async::whenBoth(std::move(coverage), std::move(states));
    auto [segments, roomStates] = co_await both;
    Future<void> mirrored = mirror(std::move(segments), std::move(roomStates));
    co_await mirrored;
}

// --- declines ---

Future<QSet<QString>> ExtractionRepository::declineChanges(QSet<QString> uids)
{
    Future<void> started = initialize();
    co_await started;
    const utils::Instant now = m_collaborators.now();
    Future<QSet<QString>> declining =
        local().changes().declineChanges(std::move(uids), now, actingUser().value_or(QString()));
    const QSet<QString> moved = co_await declining;
    // A second clock: the row gets the wall-clock instant above, while m_declinedAt keeps
    // async::Clock time. Only uids the table reports as moved are remembered.
    const async::Clock::Duration at = async::Clock::now();
    for (const QString& uid : moved)
        m_declinedAt.insert(uid, at);
    if (!moved.isEmpty()) {
        auto timer = std::make_shared<Timer>();
        m_declineTimers.insert(timer);
        // Each decline that moved something gets its own timer, and a later one does not postpone
        // an earlier one: two calls three seconds apart lead to two syncs three seconds apart.
        async::Clock::schedule(kSyncAfterDecline, [this, timer] {
            if (timer->cancelled)
                return;
            // Removed before the sync starts, so the set holds only timers that have yet to fire.
            m_declineTimers.erase(timer);
            async::detach(syncAfterDecline(), "ExtractionRepository: sync after a decline");
        });
    }
    co_return moved;
}

// Catches whatever the sync throws and logs it, as nobody awaits this detached work. The decline
// itself is already stored locally by then.
Future<void> ExtractionRepository::syncAfterDecline()
{
    try {
        Future<bool> syncing = sync();
        co_await syncing;
    } catch (...) {
        qCCritical(lcExtractionData).noquote() << logging::text("sync after a decline failed: "
                                                                + errorText(std::current_exception()));
    }
}

Future<QSet<QString>> ExtractionRepository::undoDeclineChanges(QSet<QString> uids)
{
    Future<void> started = initialize();
    co_await started;
    // The check against m_deletingChanges and the restore share one turn, so another operation
    // queued through inChangeTurn() cannot run between them. With uids {c, a, b} and b being
    // deleted, only a and c are passed to the table.
    Future<QSet<QString>> undone = inChangeTurn<QSet<QString>>([this, uids]() -> Future<QSet<QString>> {
        QStringList open;
        for (const QString& uid : uids)
            if (!m_deletingChanges.contains(uid))
                open.push_back(uid);
        open.sort();
        Future<QSet<QString>> restoring = local().changes().undoDeclineChanges(open);
        const QSet<QString> restored = co_await restoring;
        // Only changes that really came back lose their decline time, and the same set tells the
        // caller which ones those are.
        for (const QString& uid : restored)
            m_declinedAt.remove(uid);
        co_return restored;
    });
    co_return co_await undone;
}

Future<void> ExtractionRepository::flushBeforeLeaving(QString organisation)
{
    // A repository that was not started is left that way instead of being started just to flush.
    if (!isInitialized())
        co_return;
    // Awaited here because onInitialize() only set the backend's start going and did not wait for
    // it.
    Future<void> backend = remote().initialize();
    co_await backend;
    Future<bool> deleted = deleteDeclinedChanges(std::move(organisation), true);
    co_await deleted;
}

} // namespace pellum::extraction
