// Creating, changing and deleting workspaces, and the invites into them.
#include "services/organisation/service/OrganisationService.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "services/organisation/data/repository/LocalOrganisationRepository.h"
#include "services/organisation/data/repository/OrganisationRepository.h"
#include "services/organisation/data/repository/RemoteOrganisationRepository.h"

#include <algorithm>

namespace pellum::organisation {

namespace {

// Largest width or height a PNG logo may have to be uploaded as it is. A 512 by 300 PNG passes; a
// 513 by 200 PNG, or a JPEG of whatever size, is converted first.
constexpr int kLogoEdge = 512;

// Awaits the start of the remote repository and answers a pointer to the same object, so a caller
// gets a started repository from one await. The pointer is borrowed and stays valid just as long
// as the repository passed in.
Future<RemoteOrganisationRepository*> startedRemote(RemoteOrganisationRepository& repository)
{
    Future<void> started = repository.initialize();
    co_await started;
    co_return &repository;
}

} // namespace

// Works from the outside in: logo file, then backend row, then local row. A step that throws stops
// the later ones, so the local row isn't changed for an update the backend refused. The workspace
// is taken by value because the logo steps rewrite its logo before it is sent.
Future<void> OrganisationService::updateInRepository(Organisation organisation)
{
    LocalOrganisationRepository& local = this->repository().local();
    if (organisation.logo && organisation.logo->localFile) {
        // Inspected before anything is moved or sent, so a file that isn't an image fails the
        // update with nothing changed.
        const std::optional<ImageFile> image = LogoFiles::inspect(*organisation.logo->localFile);
        if (!image)
            throw ArgumentError("The logo of " + organisation.uid.toStdString() + " is not an image file");
        Future<std::optional<Organisation>> read = local.organisations().select(organisation.uid);
        const std::optional<Organisation> stored = co_await read;
        // Names alone decide this: a logo with the name in the local row counts as uploaded
        // already, and conversion, move and upload are skipped. A new picture therefore needs a
        // new name to get through. A workspace with no local row counts as changed.
        const bool unchanged = stored && stored->logo && stored->logo->name == organisation.logo->name;
        if (!unchanged) {
            if (!image->png || image->width > kLogoEdge || image->height > kLogoEdge)
                organisation.setLogo(m_deps.logoFiles->convertToPng(*image).path);
            // Bound after the conversion, because setLogo may replace the logo, and with it the
            // bucket and path the target is built from.
            files::RemoteFile& logo = *organisation.logo;
            const QString target = m_deps.logoFiles->localPath(logo.bucket, logo.path);
            if (!LogoFiles::move(*logo.localFile, target))
                throw RecoverableError("Organisation logo could not be moved to " + target.toStdString());
            // The file has left its old place, so the record has to follow before it is handed to
            // the upload and written to the rows.
            logo.localFile = target;
            // Uploaded before the row is sent, so a failed upload throws while the backend row
            // still names the former logo.
            Future<bool> uploaded = m_deps.logoFiles->upload(logo);
            if (!co_await uploaded)
                throw BackendError("Organisation logo upload failed for " + logo.path.toStdString());
        }
    }
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<void> sent = repository->updateOrganisation(organisation);
    co_await sent;
    Future<int> written = local.organisations().update(organisation);
    co_await written;
}

// Inserts the row, adds the logo as an update of it, then brings the result into the local tables
// and makes it current. The answer is the row as inserted, so it doesn't carry the logo sent
// afterwards.
Future<Organisation> OrganisationService::createOrganisation(Organisation organisation)
{
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<Organisation> inserted = repository->create(organisation);
    Organisation created = co_await inserted;
    if (organisation.logo && organisation.logo->localFile) {
        Future<void> logo = updateInRepository(organisation);
        co_await logo;
    }
    // Pulls through the repository and not through this service's syncOrganisations, which would
    // also repair the current workspace and fire callbacks before the new one is chosen.
    Future<bool> pulled = this->repository().syncOrganisations();
    co_await pulled;
    Future<void> reloaded = refreshData();
    co_await reloaded;
    // Has to follow the reload: the new workspace is looked up by uid among the loaded ones, and a
    // missing one throws StateError.
    Future<void> chosen = setCurrentOrganisation(created);
    co_await chosen;
    co_return created;
}

Future<void> OrganisationService::updateOrganisation(Organisation organisation)
{
    Future<void> updated = updateInRepository(std::move(organisation));
    co_await updated;
    Future<void> reloaded = refreshData();
    co_await reloaded;
    // The current workspace is held as a copy, so without this step it would keep the old name and
    // logo after the lists have changed.
    reconcileCurrentOrganisation();
    Future<void> called = callCallbacks(true);
    co_await called;
}

Future<void> OrganisationService::deleteOrganisation(Organisation organisation)
{
    // Pending writes of the current workspace are flushed while its backend row still exists. For
    // another workspace no flush is made.
    if (m_current && m_current->uid == organisation.uid) {
        Future<void> flushed = m_deps.flush(organisation.uid);
        co_await flushed;
    }
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<void> removed = repository->deleteOrganisation(organisation.uid);
    co_await removed;
    // Local traces go after the backend has agreed; a refused deletion throws above and leaves
    // logo file and row in place.
    if (organisation.logo)
        organisation.logo->deleteLocal();
    Future<int> row = this->repository().local().organisations().deleteByPrimaryKey(organisation.uid);
    co_await row;
    Future<void> reloaded = refreshData();
    co_await reloaded;
    // If the deleted workspace was current, its stored uid no longer matches a listed one, and the
    // oldest remaining workspace, or none, takes over before the callbacks run.
    reconcileCurrentOrganisation();
    Future<void> called = callCallbacks(true);
    co_await called;
}

// Runs the repository's store step inside one transaction on the workspace table. The lambda holds
// its own copy of the row, while the table is captured by reference.
Future<void> OrganisationService::storeFetched(Organisation fetched)
{
    OrganisationDataAccess& table = this->repository().local().organisations();
    Future<void> applied =
        table.transaction([&table, fetched](auto&) { return OrganisationRepository::storeFetched(table, fetched); });
    co_await applied;
}

// Reads one row from the backend, stores it locally and reloads the lists. With no such row it
// returns early and leaves tables and lists untouched. It neither repairs the current workspace
// nor calls callbacks itself.
Future<std::optional<Organisation>> OrganisationService::fetchOrganisationByUid(QString uid)
{
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<std::optional<Organisation>> read = repository->fetchOrganisation(uid);
    std::optional<Organisation> fetched = co_await read;
    if (!fetched)
        co_return std::nullopt;
    Future<void> stored = storeFetched(*fetched);
    co_await stored;
    Future<void> reloaded = refreshData();
    co_await reloaded;
    co_return fetched;
}

// The invite reaches the local tables through the pull that follows, not by a direct write; if
// that pull fetched something, the lists are reloaded and the plain callbacks fire.
Future<void> OrganisationService::createInvite(OrganisationInvite invite)
{
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<void> sent = repository->createInvite(std::move(invite));
    co_await sent;
    Future<bool> pulled = syncInvites();
    co_await pulled;
}

Future<void> OrganisationService::deleteInvite(std::int64_t inviteId, QString organisationUid)
{
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<void> removed = repository->deleteInvite(inviteId, std::move(organisationUid));
    co_await removed;
    Future<bool> pulled = syncInvites();
    co_await pulled;
}

Future<QJsonObject> OrganisationService::acceptUserInvite(std::int64_t inviteId)
{
    // Looked up first, because the local row is deleted below and a reload then drops the invite
    // from memory. An invite that isn't loaded gives no uid, and the single fetch further down is
    // skipped.
    const std::optional<OrganisationInvite> invite = getInviteById(inviteId);
    const std::optional<QString> organisationUid = invite ? invite->organisationUid : std::nullopt;
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<QJsonObject> accepted = repository->acceptUserInvite(inviteId);
    const QJsonObject answer = co_await accepted;
    // Removed before the lists are reloaded: a loaded invite hides its workspace from
    // organisations(), so the joined one would stay invisible.
    Future<int> removed = this->repository().local().invites().deleteByPrimaryKey(inviteId);
    co_await removed;
    Future<bool> pulled = syncOrganisations();
    co_await pulled;
    // Searches the unfiltered list, since the invite may still be in memory here and
    // organisations() would then leave the workspace out.
    const bool loaded = organisationUid && std::any_of(m_organisations.begin(), m_organisations.end(),
                                                       [&](const Organisation& o) { return o.uid == *organisationUid; });
    if (organisationUid && !loaded) {
        // The pull goes by change time and can miss a workspace older than what is held.
        Future<std::optional<Organisation>> read = repository->fetchOrganisation(*organisationUid);
        if (std::optional<Organisation> fetched = co_await read) {
            Future<void> stored = storeFetched(*fetched);
            co_await stored;
        }
    }
    // Needed even when the pull brought nothing, as syncOrganisations then skips its reload and
    // the accepted invite would still be in memory.
    Future<void> reloaded = refreshData();
    co_await reloaded;
    reconcileCurrentOrganisation();
    Future<void> called = callCallbacks(true);
    co_await called;
    co_return answer;
}

Future<void> OrganisationService::declineUserInvite(std::int64_t inviteId)
{
    LocalOrganisationRepository& local = this->repository().local();
    Future<std::optional<OrganisationInvite>> read = local.invites().select(inviteId);
    // Read before the row is deleted, because its workspace uid is needed for the clean-up
    // afterwards.
    const std::optional<OrganisationInvite> invite = co_await read;
    Future<RemoteOrganisationRepository*> backend = startedRemote(this->repository().remote());
    RemoteOrganisationRepository* repository = co_await backend;
    Future<void> declined = repository->declineUserInvite(inviteId);
    co_await declined;
    Future<int> removed = local.invites().deleteByPrimaryKey(inviteId);
    co_await removed;
    if (invite && invite->organisationUid) {
        // A workspace the user was merely invited to has no further use locally; the check on
        // membership spares one the user belongs to.
        Future<void> dropped = local.deleteOrganisationIfNotMember(*invite->organisationUid);
        co_await dropped;
    }
    Future<void> reloaded = refreshData();
    co_await reloaded;
    reconcileCurrentOrganisation();
    // Starts the plain callbacks without waiting; awaited ones are left out, unlike after
    // accepting.
    fireCallbacks();
}

Future<std::vector<OrganisationInvite>> OrganisationService::getInvitesByOrgUid(QString organisationUid)
{
    return this->repository().local().getInvitesByOrgUid(std::move(organisationUid));
}

// Searches the invites in memory and answers a copy, or none for an id that isn't loaded.
std::optional<OrganisationInvite> OrganisationService::getInviteById(std::int64_t inviteId) const
{
    for (const OrganisationInvite& invite : m_invites)
        if (invite.id == inviteId)
            return invite;
    return std::nullopt;
}

// Prefers the name carried by the invite, then falls back to the loaded workspace with the same
// uid. An invite with an empty name and uid "a" gets the name of workspace "a". The unfiltered
// list is searched because organisations() hides "a" for the very reason that the invite exists.
std::optional<QString> OrganisationService::getPendingInviteOrganisationName(std::int64_t inviteId) const
{
    const std::optional<OrganisationInvite> invite = getInviteById(inviteId);
    if (!invite)
        return std::nullopt;
    if (invite->organisationName && !invite->organisationName->isEmpty())
        return invite->organisationName;
    if (!invite->organisationUid)
        return std::nullopt;
    for (const Organisation& o : m_organisations)
        if (o.uid == *invite->organisationUid)
            return o.name;
    return std::nullopt;
}

} // namespace pellum::organisation
