/*
 * Pulls workspaces and invites from the backend into the local tables. Each public sync first
 * awaits the start of the remote part, then takes the lifecycle lock and, inside it, a lock of its
 * own. A pull reads the newest local time, fetches changed rows and deletion events since then,
 * and applies both in one transaction, rows before deletions. The local and remote parts are built
 * on first use, and a reset retires those that exist before this object.
 */
#include "services/organisation/data/repository/OrganisationRepository.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/organisation/data/repository/LocalOrganisationRepository.h"
#include "services/organisation/data/repository/RemoteOrganisationRepository.h"
#include "core/errors/RequiredPorts.h"
#include "services/user/models/RecordJson.h"

#include <exception>

namespace pellum::organisation {

namespace {

// Carries a pull's answer out through the lifecycle lock, whose action yields no value. The target
// is shared, so it lives as long as either side needs it; when the pull fails, the await throws
// and the target keeps its false.
Future<void> keep(Future<bool> answer, std::shared_ptr<bool> into)
{
    *into = co_await answer;
}

} // namespace

// The two builders run on first use, not here, so they may name the slot they belong to. They read
// m_accounts through this, which ties them to this object's address.
OrganisationRepository::OrganisationRepository(user::AccountsEnvironment accounts, RefreshCallback refresh,
                                               std::function<void(const OrganisationRepository*)> retire)
    : Wipe("OrganisationRepository"), m_accounts(user::AccountsEnvironment::completed(std::move(accounts))),
      m_refresh(std::move(refresh)), m_retire(std::move(retire)), m_local([this] {
          return std::make_unique<LocalOrganisationRepository>(m_accounts.database, m_accounts.signedInUser,
                                                               m_local.retirement());
      }),
      m_remote([this] { return std::make_unique<RemoteOrganisationRepository>(m_accounts.backend, m_remote.retirement()); })
{
    requirePorts("OrganisationRepository", {{"retire", bool(m_retire)}});
}

void OrganisationRepository::reset()
{
    // The test comes first because get() would build a missing part only to retire it.
    if (m_remote.exists())
        m_remote.retire(&m_remote.get());
    if (m_local.exists())
        m_local.retire(&m_local.get());
    m_retire(this);
}

Future<void> OrganisationRepository::onInitialize()
{
    // The remote start is not awaited, so initialisation waits for the local database alone. Each
    // sync awaits the remote start itself before it fetches.
    async::detach(remote().initialize(), "RemoteOrganisationRepository start");
    Future<void> started = local().initialize();
    co_await started;
}

Future<void> OrganisationRepository::onWipe()
{
    // The local part must be initialised before its wipe, which uses accessors that throw until
    // then. One reference serves both calls, so they reach the same object. The local wipe retires
    // that object through its port, so the reset below may find the slot empty.
    LocalOrganisationRepository& local = this->local();
    Future<void> started = local.initialize();
    co_await started;
    Future<bool> wiped = local.wipe();
    co_await wiped;
    reset();
}

Future<bool> OrganisationRepository::sync()
{
    Future<void> started = remote().initialize();
    co_await started;
    auto result = std::make_shared<bool>(false);
    // All three syncs take the lifecycle lock outside and their own lock inside. The inner locks
    // differ, so it is the lifecycle lock that keeps, say, sync() and syncInvites() apart.
    Future<void> done = lock().run(
        [this, result]() -> Future<void> { return keep(m_syncLock.run([this] { return runSync(); }), result); });
    co_await done;
    co_return *result;
}

Future<bool> OrganisationRepository::runSync()
{
    Future<bool> organisations = pullOrganisations();
    const bool organisationsChanged = co_await organisations;
    Future<bool> invites = pullInvites();
    const bool invitesChanged = co_await invites;
    // The callback depends on invites alone: when only workspaces came, the answer is true but
    // nothing is refreshed. It is awaited within the locks, so they are held until it ends, and
    // its failure fails the sync.
    if (invitesChanged && m_refresh) {
        Future<void> refreshed = m_refresh();
        co_await refreshed;
    }
    co_return organisationsChanged || invitesChanged;
}

Future<bool> OrganisationRepository::syncOrganisations()
{
    Future<void> started = remote().initialize();
    co_await started;
    auto result = std::make_shared<bool>(false);
    Future<void> done = lock().run([this, result]() -> Future<void> {
        return keep(m_syncOrganisationsLock.run([this] { return pullOrganisations(); }), result);
    });
    co_await done;
    co_return *result;
}

Future<bool> OrganisationRepository::syncInvites()
{
    Future<void> started = remote().initialize();
    co_await started;
    auto result = std::make_shared<bool>(false);
    Future<void> done = lock().run([this, result]() -> Future<void> {
        return keep(m_syncInvitesLock.run([this] { return pullInvites(); }), result);
    });
    co_await done;
    co_return *result;
}

// Both requests get the same start time, read before either is sent: with a newest local row of
// 10:00 they ask for what came since 10:00, and without a time they ask for everything. The fetch
// ends before the transaction begins, so the transaction never spans the network wait.
Future<bool> OrganisationRepository::pullOrganisations()
{
    LocalOrganisationRepository& local = this->local();
    RemoteOrganisationRepository& remote = this->remote();
    Future<std::optional<QDateTime>> newest = local.organisations().lastUpdatedTimestamp();
    const std::optional<QDateTime> since = co_await newest;
    Future<std::pair<std::vector<Organisation>, std::vector<QJsonObject>>> both =
        async::whenBoth(remote.getOrganisations(since), remote.getOrganisationDeleteEvents(since));
    auto [fetched, events] = co_await both;
    // Must be worked out before the vectors are moved into the lambda. It tells what was fetched,
    // not what changed: one deletion event for a workspace unknown here still gives true.
    const bool any = !fetched.empty() || !events.empty();
    Future<void> applied = local.organisations().transaction(
        [&table = local.organisations(), fetched = std::move(fetched), events = std::move(events)](auto&) {
            return applyOrganisations(table, fetched, events);
        });
    co_await applied;
    co_return any;
}

Future<void> OrganisationRepository::storeFetched(OrganisationDataAccess& table, Organisation organisation)
{
    Future<std::optional<Organisation>> read = table.select(organisation.uid);
    std::optional<Organisation> stored = co_await read;
    if (!stored) {
        Future<int64_t> inserted = table.insert(organisation);
        co_await inserted;
        co_return;
    }
    // A missing logo counts as an empty name. Stored "a.png" against fetched "b.png", or against
    // no logo, deletes the local file; an equal name keeps it.
    const QString storedName = stored->logo ? stored->logo->name : QString();
    const QString fetchedName = organisation.logo ? organisation.logo->name : QString();
    if (storedName != fetchedName && stored->logo && stored->logo->localFile)
        stored->logo->deleteLocal();
    // An update in place: replacing the row would cascade into every table that
    // belongs to the workspace.
    Future<int> updated = table.update(organisation);
    co_await updated;
}

Future<void> OrganisationRepository::applyOrganisations(OrganisationDataAccess& table, std::vector<Organisation> fetched,
                                                        std::vector<QJsonObject> events)
{
    // Rows go in before deletions, so a workspace that is in both lists of one pull ends up
    // removed.
    for (Organisation& organisation : fetched) {
        Future<void> stored = storeFetched(table, std::move(organisation));
        co_await stored;
    }
    for (const QJsonObject& event : events) {
        const QJsonValue record = event.value(QLatin1String("record"));
        if (!record.isString())
            continue;
        const QString uid = record.toString();
        Future<std::optional<Organisation>> read = table.select(uid);
        std::optional<Organisation> stored = co_await read;
        // An event may name a workspace that was never stored here or is already gone; there is
        // nothing to remove then.
        if (!stored)
            continue;
        if (stored->logo)
            stored->logo->deleteLocal();
        Future<int> removed = table.deleteByPrimaryKey(uid);
        co_await removed;
    }
}

// Follows the same path as pullOrganisations, but the start time comes from the invite table, so
// the two pulls advance independently.
Future<bool> OrganisationRepository::pullInvites()
{
    LocalOrganisationRepository& local = this->local();
    RemoteOrganisationRepository& remote = this->remote();
    Future<std::optional<QDateTime>> newest = local.invites().lastUpdatedTimestamp();
    const std::optional<QDateTime> since = co_await newest;
    Future<std::pair<std::vector<OrganisationInvite>, std::vector<QJsonObject>>> both =
        async::whenBoth(remote.getInvites(since), remote.getInviteDeleteEvents(since));
    auto [fetched, events] = co_await both;
    const bool any = !fetched.empty() || !events.empty();
    Future<void> applied = local.invites().transaction(
        [&table = local.invites(), fetched = std::move(fetched), events = std::move(events)](auto&) {
            return applyInvites(table, fetched, events);
        });
    co_await applied;
    co_return any;
}

Future<void> OrganisationRepository::applyInvites(OrganisationInviteDataAccess& table,
                                                  std::vector<OrganisationInvite> fetched, std::vector<QJsonObject> events)
{
    for (OrganisationInvite& invite : fetched) {
        // The id is the key for the lookup below. The exception leaves the transaction's action,
        // so the pull fails instead of skipping the invite.
        if (!invite.id)
            throw FormatError("user_invites: a fetched invite has no id");
        Future<std::optional<OrganisationInvite>> read = table.select(*invite.id);
        std::optional<OrganisationInvite> stored = co_await read;
        if (!stored) {
            Future<int64_t> inserted = table.insert(invite);
            co_await inserted;
        } else {
            Future<int> updated = table.update(invite);
            co_await updated;
        }
    }
    for (const QJsonObject& event : events) {
        const QJsonValue record = event.value(QLatin1String("record"));
        if (!record.isString())
            throw FormatError("sync_deletions: an invite deletion has no record");
        bool numeric = false;
        // Invite keys are numbers but the event carries text: "42" becomes 42, while "abc" or an
        // empty text is skipped.
        const qlonglong id = record.toString().toLongLong(&numeric);
        if (!numeric)
            continue;
        const QDateTime deletedAt = user::recordjson::time(event, "created_at");
        Future<std::optional<OrganisationInvite>> read = table.select(static_cast<std::int64_t>(id));
        std::optional<OrganisationInvite> stored = co_await read;
        if (!stored)
            continue;
        // The last update counts, or the creation when there was none. A row changed at 10:05
        // survives a deletion of 10:00; with equal times, or with no time on the row, it is
        // removed.
        const std::optional<QDateTime> changedAt = stored->updatedAt ? stored->updatedAt : stored->createdAt;
        if (changedAt && deletedAt < *changedAt)
            continue; // the local row is newer than the deletion
        Future<int> removed = table.deleteByPrimaryKey(static_cast<std::int64_t>(id));
        co_await removed;
    }
}

} // namespace pellum::organisation
