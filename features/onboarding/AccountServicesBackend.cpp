/*
 * Answers the onboarding ports by fetching the user or organisation service through a function at
 * each call and turning its records into the small rows the screens use. Most calls first await
 * the service's initialize, so the data they read is loaded before it is looked at. Creating a
 * workspace is the longest path: create, then upload the logo, or on failure look the uid up and
 * adopt what is found. The object itself keeps only the two functions and caches no account data.
 */
#include "features/onboarding/AccountServicesBackend.h"

#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/user/service/UserService.h"

#include <exception>

namespace pellum::onboarding {

namespace {

using organisation::Organisation;
using organisation::OrganisationService;
using user::UserService;

ProfileRow rowOf(const user::User& user)
{
    return {user.uid.value_or(QString()), user.fullName, user.email, user.username, user.country};
}

Workspace workspaceOf(const Organisation& o) { return {o.uid, o.name}; }

// Folds an empty text into an absent one, so the services see a single form of "not given". Blanks
// are not trimmed here: a text of one space stays as it is.
std::optional<QString> filled(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

AccountServicesBackend::AccountServicesBackend(std::function<user::UserService&()> users,
                                               std::function<organisation::OrganisationService&()> workspaces)
    : m_users(std::move(users)), m_workspaces(std::move(workspaces))
{
    requirePorts("AccountServicesBackend", {{"users", bool(m_users)}, {"workspaces", bool(m_workspaces)}});
}

Future<std::optional<ProfileRow>> AccountServicesBackend::loadProfile()
{
    UserService& service = m_users();
    Future<void> started = service.initialize();
    co_await started;
    // A user without a row is an ordinary result here, not an error: the caller gets nullopt and
    // can send the user to the profile screen.
    if (!service.hasUserData())
        co_return std::nullopt;
    co_return rowOf(service.userData());
}

Future<QStringList> AccountServicesBackend::generateUniqueUsername(std::optional<QString> email,
                                                                   std::optional<QString> name,
                                                                   std::optional<QString> username)
{
    // Only the e-mail keeps the difference between given and absent; a missing name or username is
    // passed on as an empty string.
    return m_users().generateUniqueUsername(filled(email), name.value_or(QString()), username.value_or(QString()));
}

Future<ProfileRow> AccountServicesBackend::saveProfile(ProfileUpdate update)
{
    UserService& service = m_users();
    Future<void> started = service.initialize();
    co_await started;
    // An empty country goes out as nullopt, while e-mail, full name and username are passed
    // exactly as they came. The row returned is built from the service's answer, not from the
    // update.
    Future<user::User> written = service.updateCurrentUser(
        update.email, update.fullName, update.username, filled(update.country));
    const user::User stored = co_await written;
    co_return rowOf(stored);
}

Future<int> AccountServicesBackend::pendingInvitations()
{
    OrganisationService& service = m_workspaces();
    Future<void> started = service.initialize();
    co_await started;
    co_return static_cast<int>(service.invites().size());
}

Future<QList<Workspace>> AccountServicesBackend::listWorkspaces()
{
    OrganisationService& service = m_workspaces();
    Future<void> started = service.initialize();
    co_await started;
    QList<Workspace> list;
    for (const Organisation& o : service.organisations())
        list.append(workspaceOf(o));
    co_return list;
}

Future<Workspace> AccountServicesBackend::createWorkspace(NewWorkspace workspace)
{
    OrganisationService& service = m_workspaces();
    Future<void> started = service.initialize();
    co_await started;
    Organisation wanted;
    wanted.uid = workspace.uid;
    wanted.name = workspace.name;
    wanted.country = workspace.country;
    // C++ does not allow co_await inside a catch handler, so the error is kept here and the lookup
    // that follows a failed creation runs after the handler has ended.
    std::exception_ptr failure;
    std::optional<Organisation> created;
    try {
        Future<Organisation> creating = service.createOrganisation(wanted);
        created = co_await creating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (created) {
        if (workspace.logoPath) {
            // The logo's object is stored under the workspace, so it goes up once that exists.
            try {
                // The logo is set on a copy of the created record, which keeps the uid the backend
                // stored. An error in this block ends in the log, and the workspace is still
                // returned, since it already exists by then.
                Organisation dressed = *created;
                dressed.setLogo(*workspace.logoPath);
                Future<void> uploading = service.updateOrganisation(dressed);
                co_await uploading;
            } catch (...) {
                qCCritical(lcOnboarding).noquote()
                    << logging::text("workspace logo upload failed", std::current_exception());
            }
        }
        co_return workspaceOf(*created);
    }
    // The uid is ours only when the earlier attempt made us its member; the lookup also
    // stores it locally, so it can be made current.
    Future<std::optional<Organisation>> lookup = service.fetchOrganisationByUid(workspace.uid);
    const std::optional<Organisation> existing = co_await lookup;
    // Nothing under this uid means that the creation really failed, so the caller gets the first
    // error rather than one about the lookup. The pointer is set on this path, because created is
    // empty only after the handler ran.
    if (!existing)
        std::rethrow_exception(failure);
    Future<void> chosen = service.setCurrentOrganisation(*existing);
    co_await chosen;
    co_return workspaceOf(*existing);
}

Future<void> AccountServicesBackend::setCurrentWorkspace(const QString& uid)
{
    // Works on the organisations the service holds at this moment; unlike the other workspace
    // calls it does not await initialize. A uid that is not among them gives a ready future, so
    // the caller sees no error.
    OrganisationService& workspaces = m_workspaces();
    if (workspaces.hasCurrentOrganisation() && workspaces.currentOrganisation().uid == uid)
        return Future<void>::ready();
    for (const Organisation& o : workspaces.organisations())
        if (o.uid == uid)
            return workspaces.setCurrentOrganisation(o);
    return Future<void>::ready();
}

} // namespace pellum::onboarding
