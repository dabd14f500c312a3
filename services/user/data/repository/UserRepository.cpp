/*
 * Pulls members and profiles from the remote part into the local one, and sends the user's own
 * edits to the backend before storing the answer. Both pulls enter through the lifecycle lock and
 * then a lock of their own, and end in inserts or updates on the local tables. The cut-off of a
 * member pull is read from the rows already stored, so what one pull commits decides what the next
 * one asks for. Profiles that pass through a pull or a form update may also set the preferred
 * country.
 */
#include "services/user/data/repository/UserRepository.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/data/repository/LocalUserRepository.h"
#include "services/user/data/repository/RemoteUserRepository.h"

namespace pellum::user {

namespace {

QString currentOrganisationOrFail(const AccountsEnvironment& accounts)
{
    auto uid = accounts.currentOrganisation();
    if (!uid)
        throw StateError("No organisation is currently selected");
    return *uid;
}

// The answer of an operation run on the lifecycle lock, which carries no value.
Future<void> keep(Future<bool> answer, std::shared_ptr<bool> into)
{
    *into = co_await answer;
}

} // namespace

// The slots keep these builders and run them on first use, so naming m_local and m_remote inside
// them is fine during construction. They capture `this`, so the object must stay at its address.
UserRepository::UserRepository(AccountsEnvironment accounts, std::function<void(const UserRepository*)> retire)
    : Wipe("UserRepository"), m_accounts(AccountsEnvironment::completed(std::move(accounts))),
      m_retire(std::move(retire)),
      m_local([this] { return std::make_unique<LocalUserRepository>(m_accounts.database, m_local.retirement()); }),
      m_remote([this] { return std::make_unique<RemoteUserRepository>(m_accounts, m_remote.retirement()); })
{
    requirePorts("UserRepository", {{"retire", bool(m_retire)}});
}

void UserRepository::reset()
{
    // Asking exists() first avoids building a part just to retire it. The parts go before this
    // object, because its own port may let the holder release it together with the slots.
    if (m_remote.exists())
        m_remote.retire(&m_remote.get());
    if (m_local.exists())
        m_local.retire(&m_local.get());
    m_retire(this);
}

Future<void> UserRepository::onInitialize()
{
    // Both initialisations are requested before either is awaited.
    std::vector<Future<void>> parts;
    parts.push_back(remote().initialize());
    parts.push_back(local().initialize());
    Future<void> both = async::whenAll(std::move(parts));
    co_await both;
}

Future<void> UserRepository::onWipe()
{
    LocalUserRepository& store = local();
    // The local part may have been built just now, and its tables cannot be used before
    // `initialize`. Its wipe also resets it, so `store` must not be touched after that.
    Future<void> started = store.initialize();
    co_await started;
    Future<bool> wiped = store.wipe();
    co_await wiped;
    reset();
}

Future<bool> UserRepository::sync()
{
    // The lifecycle lock runs operations without a value, so the answer travels in this shared
    // flag, which the lambda and this coroutine both own. It is read only after `done` has
    // completed.
    auto result = std::make_shared<bool>(false);
    Future<void> done = lock().run([this, result]() -> Future<void> {
        return keep(m_syncLock.run([this] { return runSync(); }), result);
    });
    co_await done;
    co_return *result;
}

Future<bool> UserRepository::syncCurrentUser()
{
    auto result = std::make_shared<bool>(false);
    Future<void> done = lock().run([this, result]() -> Future<void> {
        return keep(m_syncCurrentUserLock.run([this] { return pullCurrentUser(); }), result);
    });
    co_await done;
    co_return *result;
}

Future<bool> UserRepository::runSync()
{
    bool changed = false;
    if (m_accounts.currentOrganisation()) {
        Future<bool> members = pullMembers();
        changed = co_await members;
    }
    // The profile is pulled when no workspace is selected or the member pull brought nothing; one
    // or more fetched members skip it. An error in the member pull ends the sync before this step.
    if (!changed) {
        Future<bool> profile = pullCurrentUser();
        changed = co_await profile;
    }
    co_return changed;
}

Future<bool> UserRepository::pullMembers()
{
    LocalUserRepository& store = local();
    QString organisation = currentOrganisationOrFail(m_accounts);
    Future<std::optional<QDateTime>> newest = store.userLastUpdatedAt(organisation);
    std::optional<QDateTime> since = co_await newest;
    // The selection can change while the cut-off is read. If workspace A's newest time is 12:00
    // and the user moves to B, asking B with 12:00 would miss its older members, so the cut-off is
    // read again for B. With nothing selected any more, this throws before a request is sent.
    const QString requested = currentOrganisationOrFail(m_accounts);
    if (requested != organisation) {
        // Switched meanwhile: the cut-off must belong to the workspace actually asked for.
        Future<std::optional<QDateTime>> again = store.userLastUpdatedAt(requested);
        since = co_await again;
    }
    Future<std::vector<OrganisationUser>> fetched =
        remote().getUsersByOrganisation(requested, since);
    std::vector<OrganisationUser> members = co_await fetched;
    // Taken before the list is moved into the lambda below.
    const bool any = !members.empty();
    // One transaction for the batch: if a later member fails, the earlier ones must not stay, or
    // their times would raise the next cut-off past members that were not stored.
    Future<void> stored = store.organisationUsers().transaction(
        [this, members = std::move(members)](auto&) { return storeMembers(members); });
    co_await stored;
    co_return any;
}

Future<void> UserRepository::storeMembers(std::vector<OrganisationUser> members)
{
    for (OrganisationUser& member : members) {
        Future<void> one = storeMember(std::move(member));
        co_await one;
    }
}

Future<void> UserRepository::storeMember(OrganisationUser member)
{
    LocalUserRepository& store = local();
    rememberCountry(member.users);
    std::optional<OrganisationUser> existing;
    try {
        Future<std::optional<OrganisationUser>> read = store.organisationUsers().select(member.id);
        existing = co_await read;
    } catch (const TimeoutError&) {
        // A timeout tells nothing about whether the row exists, so it must not lead to the insert
        // below.
        throw;
    } catch (...) {
        existing.reset(); // an unreadable row counts as absent; the insert then says why
    }
    if (!existing) {
        Future<int64_t> inserted = store.organisationUsers().insert(member);
        co_await inserted;
        // The profile may already be held through another workspace, even though this membership
        // is new.
        Future<int64_t> profile = store.users().insert(member.users, true);
        co_await profile;
        co_return;
    }
    Future<int> updated = store.organisationUsers().update(member);
    co_await updated;
    Future<int> profile = store.users().update(member.users);
    // Zero means that no profile row matched the update.
    if (co_await profile == 0) {
        // A member must never be left without its profile row: reads join it.
        Future<int64_t> inserted = store.users().insert(member.users, true);
        co_await inserted;
    }
}

// Completes with true without comparing the fetched profile to the stored one, so true does not
// mean that something differed.
Future<bool> UserRepository::pullCurrentUser()
{
    Future<User> fetched = remote().getCurrentUser();
    User profile = co_await fetched;
    rememberCountry(profile);
    Future<int64_t> stored = local().users().insert(profile, true);
    co_await stored;
    co_return true;
}

void UserRepository::rememberCountry(const User& profile)
{
    if (!profile.country)
        return;
    const QString code = profile.country->trimmed().toUpper();
    if (code.isEmpty())
        return;
    // The first test matters: with nobody signed in, a profile without a uid would compare equal
    // to the empty id and pass. Other members' countries stop here too.
    if (!profile.uid || profile.uid != remote().currentAuthUid())
        return;
    // A failing setting is only logged, so the profile that carried the country is still stored by
    // the caller.
    try {
        m_accounts.setPreferredCountry(code);
    } catch (...) {
        qCInfo(lcUser).noquote() << logging::text("could not store preferred country " + errorText(std::current_exception()));
    }
}

Future<std::vector<OrganisationUser>> UserRepository::getCurrentOrganisationUsers()
{
    auto organisation = m_accounts.currentOrganisation();
    if (!organisation)
        return Future<std::vector<OrganisationUser>>::ready({});
    return local().getUsers(*organisation);
}

Future<User> UserRepository::updateCurrentUser(std::optional<QString> email, std::optional<QString> fullName,
                                               QString username, std::optional<QString> country)
{
    // The remote call takes the country first, while this method takes it last. Three of the
    // arguments share one type, so a swapped order would still compile.
    Future<User> written = remote().updateCurrentUser(country, email, fullName, username);
    User profile = co_await written;
    rememberCountry(profile);
    Future<int64_t> stored = local().users().insert(profile, true);
    co_await stored;
    co_return profile;
}

Future<User> UserRepository::updateProfilePicture(files::RemoteFile picture)
{
    Future<User> written = remote().updateProfilePicture(std::move(picture));
    User profile = co_await written;
    // Reached only after the backend accepted the picture; a failed write leaves the local profile
    // as it was.
    Future<int64_t> stored = local().users().insert(profile, true);
    co_await stored;
    co_return profile;
}

} // namespace pellum::user
