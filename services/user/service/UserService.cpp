/*
 * Holds the signed-in user's profile and the current workspace's members in memory, in step with
 * the repository. Profile writes, and syncs that changed something, go on to reload, which reads
 * the local tables through load, replaces both values and runs the callbacks. orgUserData needs a
 * finished initialisation, while userData needs only a loaded profile. onWipe empties memory and
 * repository and ends in reset, which hands the instance to the retire port.
 */
#include "services/user/service/UserService.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace pellum::user {

using user::OrganisationUser;
using user::User;
using user::UserRepository;

namespace {

//! The largest edge of a stored profile picture.
constexpr int kPictureEdge = 512;

// Throws when nobody is signed in. In load this happens before m_users and m_profile are replaced,
// so the previous data stays.
QString signedInUserId(const AccountsEnvironment& accounts)
{
    const auto user = accounts.signedInUser();
    if (!user)
        throw ArgumentError("UserService: there is no signed-in user (null value)");
    return QString::fromStdString(user->id);
}

} // namespace

QString toString(ProfileStatus status)
{
    // Indexed by the enumerator's value (success is 2), so the names must keep the enum's order
    // and count.
    static const char* const kNames[] = {"initial", "loading", "success", "error"};
    return QStringLiteral("ProfileStatus.") + QLatin1String(kNames[static_cast<int>(status)]);
}

// The repository's builder runs at first use and reads m_deps.accounts then, so nothing may ask
// for the repository before the body has completed the accounts.
UserService::UserService(Dependencies dependencies)
    : Wipe("UserService"), m_deps(std::move(dependencies)),
      m_repository([this] { return std::make_unique<UserRepository>(m_deps.accounts, m_repository.retirement()); })
{
    requirePorts("UserService", {{"hasCurrentOrganisation", bool(m_deps.hasCurrentOrganisation)},
                                 {"retire", bool(m_deps.retire)}});
    m_deps.accounts = AccountsEnvironment::completed(std::move(m_deps.accounts));
    if (!m_deps.pictureFiles)
        m_deps.pictureFiles = std::make_shared<organisation::LogoFiles>(m_deps.accounts.backend);
}

// The reference points into m_profile, which a reload overwrites and a wipe clears; copy the
// profile to keep it longer.
const User& UserService::userData() const
{
    if (!m_profile)
        throw StateError("User Service must be initialised to access userData.");
    return *m_profile;
}

OrganisationUser UserService::orgUserData() const
{
    if (!isInitialized())
        throw StateError("User Service must be initialised to access orgUserData.");
    if (!m_deps.hasCurrentOrganisation())
        throw StateError("Current organisation must be selected to get orgUserData.");
    const QString id = signedInUserId(m_deps.accounts);
    const auto it = std::find_if(m_users.begin(), m_users.end(), [&id](const OrganisationUser& m) { return m.user == id; });
    if (it == m_users.end())
        throw StateError("Unknown error. Could not access org related details of user.");
    return *it;
}

bool UserService::userDataIncomplete() const
{
    if (!m_profile)
        return true;
    return !m_profile->fullName || !m_profile->email || !m_profile->username
        || m_profile->username->trimmed().isEmpty();
}

void UserService::setCallback(const std::string& name, std::function<void()> callback)
{
    for (auto& entry : m_callbacks) {
        if (entry.first == name) {
            entry.second = std::move(callback);
            return;
        }
    }
    // Callbacks run in the order of this list. load calls each without a test, so an empty
    // function must not be registered.
    m_callbacks.emplace_back(name, std::move(callback));
}

// A callback disposed during a running pass may still be called once, since load works through a
// copy.
void UserService::disposeCallback(const std::string& name)
{
    std::erase_if(m_callbacks, [&name](const auto& entry) { return entry.first == name; });
}

Future<void> UserService::reload()
{
    return m_reloadLock.run([this] { return load(); });
}

Future<void> UserService::load()
{
    Future<std::vector<OrganisationUser>> read = repository().getCurrentOrganisationUsers();
    std::vector<OrganisationUser> members = co_await read;
    const QString id = signedInUserId(m_deps.accounts);
    std::optional<User> profile;
    const auto own = std::find_if(members.begin(), members.end(), [&id](const OrganisationUser& m) { return m.user == id; });
    if (own != members.end()) {
        profile = own->users;
    } else {
        // The user is not among the members, for example when the list is empty, so the profile
        // comes from the stored row or stays unset.
        Future<std::optional<User>> stored = repository().local().users().getByUid(id);
        profile = co_await stored;
    }
    // Both values are replaced after the last wait, so a failed read leaves the old pair intact.
    m_users = std::move(members);
    m_profile = std::move(profile);
    // A copy: a callback may register or dispose others.
    const auto callbacks = m_callbacks;
    for (const auto& entry : callbacks)
        entry.second();
}

Future<bool> UserService::reloadWhen(bool changed)
{
    // Without a change, the tables are not read again and no callback runs.
    if (changed) {
        Future<void> reloaded = reload();
        co_await reloaded;
    }
    co_return changed;
}

Future<bool> UserService::sync()
{
    Future<bool> pulled = repository().sync();
    const bool changed = co_await pulled;
    Future<bool> done = reloadWhen(changed);
    co_return co_await done;
}

Future<bool> UserService::syncCurrentUser()
{
    Future<bool> pulled = repository().syncCurrentUser();
    const bool changed = co_await pulled;
    Future<bool> done = reloadWhen(changed);
    co_return co_await done;
}

Future<User> UserService::updateCurrentUser(std::optional<QString> email, std::optional<QString> fullName,
                                            QString username, std::optional<QString> country)
{
    Future<User> written = repository().updateCurrentUser(email, fullName, username, country);
    User stored = co_await written;
    // Set before the reload, so the written profile shows even if reloading fails. The reload may
    // replace it with getByUid's row, which has no country; the caller still gets the repository's
    // answer.
    m_profile = stored;
    Future<void> reloaded = reload();
    co_await reloaded;
    co_return stored;
}

Future<void> UserService::updateProfilePicture(QString path)
{
    const QString uid = signedInUserId(m_deps.accounts);
    std::optional<organisation::ImageFile> image = organisation::LogoFiles::inspect(path);
    if (!image)
        throw ArgumentError("The profile picture " + path.toStdString() + " is not an image file");
    // A 512 x 512 PNG passes unchanged; a 513 x 200 PNG or any other image format is converted.
    if (!image->png || image->width > kPictureEdge || image->height > kPictureEdge)
        image = m_deps.pictureFiles->convertToPng(*image);
    files::RemoteFile picture = files::RemoteFile::newPng(QStringLiteral("users"), uid, image->path);
    const QString target = m_deps.pictureFiles->localPath(picture.bucket, picture.path);
    // The picked file stays where the user keeps it; a converted one is ours to move.
    const bool placed = QDir().mkpath(QFileInfo(target).absolutePath())
                        && (image->path == path ? QFile::copy(path, target)
                                                : organisation::LogoFiles::move(image->path, target));
    if (!placed)
        throw RecoverableError("The profile picture could not be stored at " + target.toStdString());
    picture.localFile = target;
    Future<bool> uploaded = m_deps.pictureFiles->upload(picture);
    // Thrown before the row is written, so a failed upload never ends up on the user's row.
    if (!co_await uploaded)
        throw BackendError("Profile picture upload failed for " + picture.path.toStdString());
    Future<User> written = repository().updateProfilePicture(picture);
    User stored = co_await written;
    m_profile = stored;
    Future<void> reloaded = reload();
    co_await reloaded;
}

Future<QStringList> UserService::generateUniqueUsername(std::optional<QString> email, QString name, QString username)
{
    return repository().remote().generateUniqueUsername(std::move(email), std::move(name), std::move(username));
}

Future<void> UserService::onInitialize()
{
    std::vector<Future<void>> starts;
    if (m_deps.organisationService)
        if (lifecycle::Initializer* organisations = m_deps.organisationService())
            starts.push_back(organisations->initialize());
    starts.push_back(repository().initialize());
    Future<void> started = async::whenAll(std::move(starts));
    co_await started;
    Future<void> loaded = reload();
    co_await loaded;
    // Stored members are enough to finish starting, so the sync runs detached and its failure does
    // not fail the start. With none, the first sync is awaited and its failure does.
    if (!m_users.empty()) {
        async::detach(sync(), "UserService background sync");
    } else {
        Future<bool> first = sync();
        co_await first;
    }
}

Future<void> UserService::onWipe()
{
    // Cleared before the wait, so the old members and profile can't be read while the repository
    // is being wiped.
    m_users.clear();
    m_profile.reset();
    Future<bool> wiped = repository().wipe();
    co_await wiped;
    reset();
}

// The retire call comes last, because the holder lets this instance go there.
void UserService::reset()
{
    // Without this test, get would build a repository just to reset it.
    if (m_repository.exists())
        m_repository.get().reset();
    // A dropped service may still have operations running on its lock: it is retired, not destroyed.
    m_deps.retire(this);
}

} // namespace pellum::user
