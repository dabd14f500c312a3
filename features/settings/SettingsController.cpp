/*
 * Holds the state behind the settings pages and carries out their actions through the functions
 * and services in m_ports. start() runs the initialisation once, which registers for changes and
 * calls load(); load() copies the user, workspaces and invites into members and emits changed(),
 * and the row and text getters read those copies. An action typically sends its request, tracks an
 * event, calls load() again and turns an exception into a logged failure. The methods that take a
 * QJSValue start such an action detached and pass its outcome to the callback. dispose() ends the
 * registrations and keeps later loads from touching the state.
 */
#include "features/settings/SettingsController.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogText.h"
#include "core/ui/ProvidedPorts.h"
#include "core/ui/UrlOpener.h"
#include "core/utils/CapitalizeWordsInputFormatter.h"
#include "core/utils/CountriesUtil.h"
#include "features/settings/SettingsLog.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtQml/QJSValue>

#include <algorithm>
#include <utility>

namespace pellum::settingsui {

Q_LOGGING_CATEGORY(lcSettings, "features.settings", QtInfoMsg)

namespace {

// Both services get their callback under this name, and dispose() takes it back by the same name.
const std::string kCallbackName = "settings";
//! How long an invite stays open: 14 days.
constexpr qint64 kInviteLifetimeSeconds = 1'209'600;

void logFailure(const std::string& what, const std::exception_ptr& error)
{
    qCCritical(lcSettings).noquote() << logging::text(what, error);
}

// Names the ports that are used without a test. The others, such as texts, now, pickImage,
// fileAddress and preferredCountry, may be empty and are tested where they are called.
void checkPorts(const SettingsPorts& ports)
{
    requirePorts("SettingsController",
                 {{"initializeServices", bool(ports.initializeServices)},
                  {"account", bool(ports.account)},
                  {"workspaces", bool(ports.workspaces)},
                  {"logout", bool(ports.logout)},
                  {"track", bool(ports.track)}});
}

bool usableImage(files::ImageContainer container)
{
    using C = files::ImageContainer;
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a container is added. Until it is listed, a new one is refused by the last return.
    switch (container) {
    case C::png:
    case C::jpg:
    case C::webp:
    case C::heic:
    case C::avif:
    case C::bmp:
        return true;
    case C::gif:
    case C::svg:
        return false;
    }
    return false;
}

} // namespace

// The constructor for QML: the ports are not there yet, so they are checked in componentComplete()
// and not here.
SettingsController::SettingsController(QObject* parent)
    : QObject(parent), lifecycle::Initializer("SettingsController"), m_portsFromEngine(true),
      m_unsent([this] { emit unsentChanged(); })
{}

// With the ports in hand they are checked at once, but nothing is loaded until start() is called.
SettingsController::SettingsController(Ports ports, QObject* parent)
    : QObject(parent), lifecycle::Initializer("SettingsController"), m_ports(std::move(ports)),
      m_unsent([this] { emit unsentChanged(); })
{
    checkPorts(m_ports);
}

SettingsController::~SettingsController()
{
    dispose();
}

void SettingsController::classBegin()
{
    // Taken before the views around it read their first texts.
    if (m_portsFromEngine && qmlEngine(this)) {
        // Cleared first, so that componentComplete() does not take the ports a second time.
        m_portsFromEngine = false;
        ui::takeProvidedPorts(*this, m_ports);
    }
}

void SettingsController::componentComplete()
{
    // Takes the ports only if classBegin() found no engine and left the flag set. The check has to
    // follow, since start() calls the ports without testing them.
    if (std::exchange(m_portsFromEngine, false))
        ui::takeProvidedPorts(*this, m_ports);
    checkPorts(m_ports);
    start();
}

// Does its work once: a second call, or one after dispose(), returns without a new run.
void SettingsController::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    async::detach(run(), "settings start");
}

Future<void> SettingsController::run()
{
    try {
        auto started = initialize();
        co_await async::guarded(this, started);
    } catch (...) {
        logFailure("SETTINGS: start failed", std::current_exception());
    }
    if (m_disposed)
        co_return;
    // Set after a failed start as well, so it says that the first attempt is over and not that the
    // data came.
    m_loaded = true;
    emit changed();
}

// The order matters: the services are started before anything is read from them, and the first
// load ends before the two syncs begin.
Future<void> SettingsController::onInitialize()
{
    auto services = m_ports.initializeServices();
    co_await async::guarded(this, services);
    // The country row names the preferred country from the bundled list.
    try {
        auto countries = utils::CountriesUtil::load();
        co_await async::guarded(this, countries);
    } catch (...) {
        // A missing country list costs only the country's label, so the failure is logged and the
        // rest of the start goes on.
        logFailure("SETTINGS: country list failed", std::current_exception());
    }
    // dispose() takes the callbacks back only once. Registering them after it had run would leave
    // them set for good, so the state is looked at again after the waits.
    if (m_disposed)
        co_return;
    // The services hold this callback and may call it at a time this object does not control; the
    // QPointer turns a call after its destruction into nothing.
    QPointer<SettingsController> self(this);
    const auto reload = [self] {
        if (self)
            self->reloadLater();
    };
    m_ports.account->setCallback(kCallbackName, reload);
    m_ports.workspaces->setCallback(kCallbackName, reload);
    auto reloaded = load();
    co_await async::guarded(this, reloaded);
    if (m_disposed)
        co_return;
    // Both syncs are detached, so run() can report the page as loaded without waiting for them.
    // syncFreshInvites() calls load() itself when it has fetched something.
    async::detach(m_ports.account->sync(), "settings user sync");
    async::detach(syncFreshInvites(), "settings invite sync");
}

void SettingsController::dispose()
{
    // The destructor calls this too, so a second call must do nothing.
    if (std::exchange(m_disposed, true))
        return;
    // The ports can still be empty here when QML destroys the object before componentComplete()
    // has filled them.
    if (m_ports.account)
        m_ports.account->disposeCallback(kCallbackName);
    if (m_ports.workspaces)
        m_ports.workspaces->disposeCallback(kCallbackName);
    // Someone may still be waiting for the answer to the question about unsent items; false tells
    // them to stay signed in.
    m_unsent.answer(false);
}

void SettingsController::reloadLater()
{
    if (!m_disposed)
        async::detach(load(), "settings reload");
}

// Reads the whole state afresh instead of patching it. Everything but the team's invites is read
// without waiting, and changed() is emitted once at the end.
Future<void> SettingsController::load()
{
    if (m_disposed)
        co_return;
    m_user = m_ports.account->currentUser();
    m_preferredCountry.reset();
    // The preferred country is optional in two ways: the port may be empty, and a port that throws
    // counts as no country, so the rest still loads.
    if (m_ports.preferredCountry) {
        try {
            m_preferredCountry = m_ports.preferredCountry();
        } catch (...) {
            m_preferredCountry.reset();
        }
    }
    m_organisation = m_ports.workspaces->currentOrganisation();
    m_organisations = m_ports.workspaces->organisations();
    m_pendingInvites.clear();
    for (organisation::OrganisationInvite& invite : m_ports.workspaces->invites())
        if (invite.id)
            m_pendingInvites.push_back(std::move(invite));
    m_members = m_ports.account->members();
    // The team's invites stay in a local until the wait is over, so a controller disposed
    // meanwhile keeps its members as they were. Without a workspace uid the list ends up empty,
    // which also clears the invites of a workspace left behind.
    std::vector<organisation::OrganisationInvite> team;
    if (m_organisation && !m_organisation->uid.isEmpty()) {
        Future<std::vector<organisation::OrganisationInvite>> read = m_ports.workspaces->invitesOf(m_organisation->uid);
        team = co_await async::guarded(this, read);
    }
    if (m_disposed)
        co_return;
    m_teamInvites = std::move(team);
    emit changed();
}

// Loads again only when the sync reports that it fetched something. A failure is logged and leaves
// the invites already shown in place.
Future<void> SettingsController::syncFreshInvites()
{
    try {
        auto pulled = m_ports.workspaces->syncInvites();
        const bool fetched = co_await async::guarded(this, pulled);
        if (fetched && !m_disposed) {
            Future<void> reloaded = load();
            co_await async::guarded(this, reloaded);
        }
    } catch (...) {
        logFailure("SETTINGS: sync fresh invites failed", std::current_exception());
    }
}

// The admin is the user whose uid equals the workspace's superadminUid. An empty user uid is ruled
// out first, or it would match a workspace whose superadminUid is empty too.
bool SettingsController::isWorkspaceAdmin() const
{
    return m_organisation && m_user && m_user->uid && !m_user->uid->isEmpty()
        && m_organisation->superadminUid == *m_user->uid;
}

QString SettingsController::userFullName() const
{
    return m_user ? m_user->fullName.value_or(QString()) : QString();
}

QString SettingsController::userEmail() const
{
    return m_user ? m_user->email.value_or(QString()) : QString();
}

QString SettingsController::userPictureUrl() const
{
    return m_user ? addressOf(m_user->profilePic) : QString();
}

QString SettingsController::workspaceName() const
{
    return m_organisation ? m_organisation->name : QString();
}

QString SettingsController::workspaceLogoUrl() const
{
    return m_organisation ? addressOf(m_organisation->logo) : QString();
}

// The port decides the address when there is one. Without it only a file with a local copy has an
// address, as a file URL; the result is empty otherwise.
QString SettingsController::addressOf(const std::optional<files::RemoteFile>& file) const
{
    if (!file)
        return {};
    if (m_ports.fileAddress)
        return m_ports.fileAddress(*file);
    return file->localFile ? QUrl::fromLocalFile(*file->localFile).toString() : QString();
}

QList<SettingsNavRow> SettingsController::navRows() const
{
    // The qualification is needed: inside the class the plain name finds this member and not the
    // free function.
    return settingsui::navRows(isWorkspaceAdmin(), hasWorkspace(), pendingInviteCount());
}

QString SettingsController::userName() const
{
    return m_user ? m_user->username.value_or(QString()).trimmed() : QString();
}

// The code in its compared form, trimmed and in capitals: " gb " becomes "GB". countryLabel()
// looks it up and saveCountry() compares against it.
QString SettingsController::countryCode() const
{
    return m_preferredCountry ? m_preferredCountry->trimmed().toUpper() : QString();
}

QString SettingsController::countryLabel() const
{
    const std::optional<utils::CountryInfoModel> country = utils::CountriesUtil::findByCode(countryCode());
    if (!country || countryCode().isEmpty())
        return {};
    // A country without a name shows its code, and one without a flag shows no leading blank.
    const QString name = country->name.value_or(country->code);
    const QString flag = country->flag.value_or(QString());
    return flag.isEmpty() ? name : flag + QLatin1Char(' ') + name;
}

QList<SettingsInviteRow> SettingsController::inviteRows() const
{
    QList<SettingsInviteRow> rows;
    for (std::size_t i = 0; i < m_pendingInvites.size(); ++i) {
        const organisation::OrganisationInvite& invite = m_pendingInvites[i];
        const QString name = workspaceNameForInvite(invite).value_or(QString());
        SettingsInviteRow row;
        // The row's index is its position in m_pendingInvites, and answerInvite() uses it to find
        // the invite in that same list.
        row.index = int(i);
        row.workspaceName = name.isEmpty() ? t(QStringLiteral("settings.invites.unknown_workspace")) : name;
        row.avatarName = name.isEmpty() ? QStringLiteral("?") : name;
        row.inviterName = invite.inviterName.value_or(QString()).trimmed();
        rows.append(row);
    }
    return rows;
}

// Searches all the user's workspaces, not just the current one, with the same rule as
// isWorkspaceAdmin(), including the guard against an empty uid.
std::vector<organisation::Organisation> SettingsController::ownedWorkspaces() const
{
    std::vector<organisation::Organisation> owned;
    if (!m_user || !m_user->uid || m_user->uid->isEmpty())
        return owned;
    for (const organisation::Organisation& workspace : m_organisations)
        if (workspace.superadminUid == *m_user->uid)
            owned.push_back(workspace);
    return owned;
}

// Tells which workspaces the user owns and where their settings are. No name, one name and several
// names each have their own text; two workspaces A and B are listed as "A", "B" in quotes, joined
// by a comma.
QString SettingsController::ownedWorkspacesExplanation() const
{
    QStringList names;
    for (const organisation::Organisation& workspace : ownedWorkspaces())
        names << QLatin1Char('"') + workspace.name + QLatin1Char('"');
    const QString place = t(QStringLiteral("settings.title")) + QStringLiteral(" \u203A ")
                          + t(QStringLiteral("settings.nav.workspace_settings"));
    if (names.isEmpty())
        return t(QStringLiteral("settings.account.delete_owner_unknown"), {place});
    if (names.size() == 1)
        return t(QStringLiteral("settings.account.delete_owner_one"), {names.front(), place});
    return t(QStringLiteral("settings.account.delete_owner_many"), {names.join(QStringLiteral(", ")), place});
}

QDateTime SettingsController::now() const
{
    return m_ports.now ? m_ports.now() : QDateTime::currentDateTimeUtc();
}

// Drops properties whose text is empty and keeps those that are not text at all. A cancelled
// deletion with a uid but no workspace name is thus sent with org_uid alone.
void SettingsController::track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) const
{
    analytics::AnalyticsProperties kept;
    for (const auto& [key, value] : properties) {
        const std::optional<QString> text = value.text();
        if (!text || !text->isEmpty())
            kept.set(key, value);
    }
    m_ports.track(event, kept);
}

void SettingsController::trackAccountDeleteRefused() const
{
    track(analytics::AnalyticsEvent::accountDeleteFailed, {{QStringLiteral("error_type"), "owns_workspace"}});
}

void SettingsController::trackAccountDeleteCancelled() const
{
    track(analytics::AnalyticsEvent::accountDeleteCancelled);
}

void SettingsController::trackWorkspaceDeleteCancelled(const QString& workspaceUid, const QString& workspaceName) const
{
    track(analytics::AnalyticsEvent::workspaceDeleteCancelled,
          {{QStringLiteral("org_uid"), workspaceUid}, {QStringLiteral("org_name"), workspaceName}});
}

QString SettingsController::t(const QString& key, const QStringList& args) const
{
    return m_ports.texts ? m_ports.texts(key, args) : key;
}

bool SettingsController::openLegalDocument(const QString& document, ui::UrlOpener* opener) const
{
    track(analytics::AnalyticsEvent::legalDocumentOpened,
          {{QStringLiteral("document"), document}, {QStringLiteral("surface"), QStringLiteral("settings")}});
    // Any value other than "terms" leads to the privacy policy.
    const QString key = document == QLatin1String("terms") ? QStringLiteral("settings.privacy.terms_url")
                                                           : QStringLiteral("settings.privacy.policy_url");
    const QString address = t(key);
    const QUrl url(address, QUrl::StrictMode);
    // Without a text table t() returns the key itself, which parses as a relative address; the
    // test for a scheme keeps it from being handed to the opener. A null opener also counts as not
    // opened.
    const bool opened = opener && url.isValid() && !url.scheme().isEmpty() && opener->open(url);
    if (!opened)
        qCWarning(lcSettings).noquote() << "SETTINGS: could not open" << address;
    return opened;
}

bool SettingsController::openLegalDocument(const QString& document) const
{
    return openLegalDocument(document, ui::UrlOpener::of(this));
}

// Sends the email and username along unchanged, with an empty text for one that is missing, and
// names no country. False means there is no user or a step failed; the reason is only in the log.
Future<bool> SettingsController::updateFullName(QString fullName)
{
    if (!m_user)
        co_return false;
    try {
        const user::User current = *m_user;
        auto sent = m_ports.account->updateCurrentUser(current.email.value_or(QString()), fullName,
                                                       current.username.value_or(QString()), std::nullopt);
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::profileUpdated, {{QStringLiteral("field"), QStringLiteral("full_name")}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: update name failed", std::current_exception());
    }
    co_return false;
}

// The counterpart of updateFullName(): here the country is the new value and the full name is sent
// as it stands.
Future<bool> SettingsController::updateCountry(QString countryCode)
{
    if (!m_user)
        co_return false;
    try {
        const user::User current = *m_user;
        auto sent = m_ports.account->updateCurrentUser(current.email.value_or(QString()),
                                                       current.fullName.value_or(QString()),
                                                       current.username.value_or(QString()), countryCode);
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::profileUpdated, {{QStringLiteral("field"), QStringLiteral("country")}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: update country failed", std::current_exception());
    }
    co_return false;
}

// Tells three outcomes apart: an image, nothing chosen (no image, not unsupported), and
// unsupported. The last covers a file that is no image, a container usableImage() refuses, and a
// pick that threw.
Future<SettingsController::PickedImage> SettingsController::pickImage()
{
    try {
        if (!m_ports.pickImage)
            co_return PickedImage{};
        auto picking = m_ports.pickImage();
        const std::shared_ptr<files::AppFile> chosen = co_await async::guarded(this, picking);
        if (!chosen)
            co_return PickedImage{};
        auto image = std::dynamic_pointer_cast<files::ImageFile>(chosen);
        if (!image || !usableImage(image->container()))
            co_return PickedImage{nullptr, true};
        co_return PickedImage{std::move(image), false};
    } catch (...) {
        logFailure("SETTINGS: image pick failed", std::current_exception());
    }
    co_return PickedImage{nullptr, true};
}

Future<bool> SettingsController::updateProfilePicture(files::ImageFile image)
{
    try {
        auto sent = m_ports.account->updateProfilePicture(image.path());
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::profileUpdated, {{QStringLiteral("field"), QStringLiteral("profile_picture")}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: update profile picture failed", std::current_exception());
    }
    co_return false;
}

// Reports failures as a result and not as an exception, so the dialog can tell an owner of a
// workspace from an unknown error. Both kinds are tracked, the first with the same error_type as
// trackAccountDeleteRefused().
Future<user::DeleteUserResult> SettingsController::deleteAccount()
{
    user::DeleteUserResult result = user::DeleteUserResult::failure;
    try {
        auto deletion = m_ports.account->deleteAccount();
        result = co_await async::guarded(this, deletion);
    } catch (...) {
        logFailure("SETTINGS: delete account failed", std::current_exception());
        result = user::DeleteUserResult::failure;
    }
    if (result == user::DeleteUserResult::success)
        track(analytics::AnalyticsEvent::accountDeleted);
    else
        track(analytics::AnalyticsEvent::accountDeleteFailed,
              {{QStringLiteral("error_type"),
                result == user::DeleteUserResult::isSuperAdmin ? QStringLiteral("owns_workspace")
                                                               : QStringLiteral("unknown")}});
    co_return result;
}

Future<bool> SettingsController::logout(QString reason)
{
    track(analytics::AnalyticsEvent::userSignedOut,
          {{QStringLiteral("surface"), QStringLiteral("settings")}, {QStringLiteral("reason"), reason}});
    QPointer<SettingsController> asker(this);
    // The port calls this with the number of unsent items and waits for the answer. The question
    // stays open in m_unsent until answerUnsent() or dispose() settles it; when the controller is
    // gone or disposed, the answer is false at once.
    Future<bool> signedOut = m_ports.logout([asker](int unsent) {
        return asker && !asker->m_disposed ? asker->m_unsent.ask(unsent) : Future<bool>::ready(false);
    });
    const bool out = co_await async::guarded(this, signedOut);
    co_return out;
}

void SettingsController::logoutFromDialog(const QJSValue& done)
{
    async::detach(finishLogout(done), "settings logout");
}

// logout() does not catch what the port throws, so it is caught here. The dialog learns
// "signedOut", "stayed" when the logout came back false, or "failed".
Future<void> SettingsController::finishLogout(QJSValue done)
{
    QString outcome;
    try {
        auto signedOut = logout();
        const bool out = co_await async::guarded(this, signedOut);
        outcome = out ? QStringLiteral("signedOut") : QStringLiteral("stayed");
    } catch (...) {
        logFailure("SETTINGS: logout failed", std::current_exception());
        outcome = QStringLiteral("failed");
    }
    if (done.isCallable())
        done.call({QJSValue(outcome)});
}

// Joins a yes-or-no action to its QML callback. The actions passed in turn their own exceptions
// into false, so there is no catch here. A value that is not callable is ignored, and the action
// runs all the same.
Future<void> SettingsController::answerWith(Future<bool> done, QJSValue callback)
{
    const bool ok = co_await async::guarded(this, done);
    if (callback.isCallable())
        callback.call({QJSValue(ok)});
}

QString SettingsController::capitalizeWords(const QString& text)
{
    return utils::CapitalizeWordsInputFormatter::capitalizeWords(text);
}

void SettingsController::saveFullName(const QString& fullName, const QJSValue& done)
{
    async::detach(answerWith(updateFullName(fullName), done), "settings name save");
}

void SettingsController::saveCountry(const QString& code, const QJSValue& done)
{
    // Choosing the country already set counts as saved without a request. With "GB" set, "gb"
    // answers true here; another code is sent just as it was given.
    if (code.trimmed().toUpper() == countryCode()) {
        QJSValue callback = done;
        if (callback.isCallable())
            callback.call({QJSValue(true)});
        return;
    }
    async::detach(answerWith(updateCountry(code), done), "settings country save");
}

void SettingsController::choosePicture(const QJSValue& done)
{
    async::detach(savePicture(done), "settings picture");
}

// Answers "none" when nothing was chosen, "unsupported" when pickImage() refused the file, and
// "saved" or "failed" once there was an image to send.
Future<void> SettingsController::savePicture(QJSValue done)
{
    Future<PickedImage> picking = pickImage();
    const PickedImage picked = co_await async::guarded(this, picking);
    QString outcome = picked.unsupported ? QStringLiteral("unsupported") : QStringLiteral("none");
    if (picked.image) {
        Future<bool> saved = updateProfilePicture(*picked.image);
        outcome = co_await async::guarded(this, saved) ? QStringLiteral("saved") : QStringLiteral("failed");
    }
    if (done.isCallable())
        done.call({QJSValue(outcome)});
}

void SettingsController::deleteAccountFromDialog(const QJSValue& done)
{
    async::detach(finishDeletion(done), "settings account deletion");
}

Future<void> SettingsController::finishDeletion(QJSValue done)
{
    Future<user::DeleteUserResult> deleting = deleteAccount();
    const user::DeleteUserResult result = co_await async::guarded(this, deleting);
    if (done.isCallable())
        done.call({QJSValue(user::toString(result).section(QLatin1Char('.'), 1))});
}

void SettingsController::answerInvite(int index, bool accept, const QJSValue& done)
{
    // The index comes from QML and is checked before use. With two invites, 0 and 1 pass, while -1
    // and 2 answer false without a request.
    if (index < 0 || std::size_t(index) >= m_pendingInvites.size()) {
        QJSValue callback = done;
        if (callback.isCallable())
            callback.call({QJSValue(false)});
        return;
    }
    // Copied out of the list, because load() clears m_pendingInvites while the answer is still
    // under way.
    const organisation::OrganisationInvite invite = m_pendingInvites[std::size_t(index)];
    async::detach(answerWith(accept ? acceptInvite(invite) : declineInvite(invite), done), "settings invite answer");
}

void SettingsController::answerUnsent(bool leave)
{
    m_unsent.answer(leave);
}

std::optional<QString> SettingsController::workspaceNameForInvite(const organisation::OrganisationInvite& invite) const
{
    if (invite.organisationName && !invite.organisationName->isEmpty())
        return invite.organisationName;
    if (!invite.id)
        return std::nullopt;
    return m_ports.workspaces->pendingInviteOrganisationName(*invite.id);
}

Future<bool> SettingsController::acceptInvite(organisation::OrganisationInvite invite)
{
    try {
        // Looked up before the request, while the invite is still a pending one, because the event
        // sent afterwards needs the name.
        const std::optional<QString> name = workspaceNameForInvite(invite);
        if (!invite.id)
            throw ArgumentError("The invite has no id");
        auto sent = m_ports.workspaces->acceptUserInvite(*invite.id);
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::workspaceInviteAccepted,
              {{QStringLiteral("org_uid"), invite.organisationUid.value_or(QString())},
               {QStringLiteral("org_name"), name.value_or(QString())},
               {QStringLiteral("surface"), QStringLiteral("settings")}});
        // The profile is synced before load(), which reads the current user from the account and
        // would otherwise show it as it was before joining.
        auto profile = m_ports.account->syncCurrentUser();
        co_await async::guarded(this, profile);
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: accept invite failed", std::current_exception());
    }
    co_return false;
}

// Follows acceptInvite() step by step but without the profile sync.
Future<bool> SettingsController::declineInvite(organisation::OrganisationInvite invite)
{
    try {
        const std::optional<QString> name = workspaceNameForInvite(invite);
        if (!invite.id)
            throw ArgumentError("The invite has no id");
        auto sent = m_ports.workspaces->declineUserInvite(*invite.id);
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::workspaceInviteDeclined,
              {{QStringLiteral("org_uid"), invite.organisationUid.value_or(QString())},
               {QStringLiteral("org_name"), name.value_or(QString())},
               {QStringLiteral("surface"), QStringLiteral("settings")}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: decline invite failed", std::current_exception());
    }
    co_return false;
}

Future<bool> SettingsController::inviteTeamMember(QString email, QString designation)
{
    if (!m_organisation || m_organisation->uid.isEmpty())
        co_return false;
    try {
        // A copy, because a change callback can run load() during the wait and replace
        // m_organisation; the event must name the workspace the invite was sent for.
        const organisation::Organisation workspace = *m_organisation;
        // Read once, so that the created, updated and sent times are equal and the expiry counts
        // from the same moment. An invite sent on a Monday at 10:00 UTC runs out at 10:00 UTC on
        // the Monday two weeks later.
        const QDateTime at = now();
        organisation::OrganisationInvite invite;
        invite.organisationUid = workspace.uid;
        if (m_user && m_user->uid)
            invite.invitedByUid = m_user->uid;
        invite.email = email.toLower();
        invite.designation = designation;
        invite.createdAt = at;
        invite.updatedAt = at;
        invite.sentAt = at;
        invite.expiresAt = at.addSecs(kInviteLifetimeSeconds);
        auto sent = m_ports.workspaces->createInvite(std::move(invite));
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::workspaceInviteSent,
              {{QStringLiteral("org_uid"), workspace.uid}, {QStringLiteral("org_name"), workspace.name}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: invite team member failed", std::current_exception());
    }
    co_return false;
}

// Needs both the current workspace and the invite's id, since the request names the two; without
// either it returns false and sends nothing.
Future<bool> SettingsController::revokeTeamInvite(organisation::OrganisationInvite invite)
{
    if (!m_organisation || m_organisation->uid.isEmpty() || !invite.id)
        co_return false;
    try {
        const organisation::Organisation workspace = *m_organisation;
        auto sent = m_ports.workspaces->deleteInvite(*invite.id, workspace.uid);
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::workspaceInviteRevoked,
              {{QStringLiteral("org_uid"), workspace.uid}, {QStringLiteral("org_name"), workspace.name}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: revoke invite failed", std::current_exception());
    }
    co_return false;
}

// Hands the save over as a function, so saveWorkspace() reads m_organisation when the function
// runs and not when this is called. The QPointer makes a save whose controller is gone answer
// false.
Future<bool> SettingsController::updateWorkspace(std::optional<QString> name, std::optional<QString> logoPath)
{
    QPointer<SettingsController> self(this);
    return m_workspaceSaves.run([self, name, logoPath] {
        return self ? self->saveWorkspace(name, logoPath) : Future<bool>::ready(false);
    });
}

Future<bool> SettingsController::saveWorkspace(std::optional<QString> name, std::optional<QString> logoPath)
{
    if (!m_organisation)
        co_return false;
    try {
        // The whole workspace is sent either way: with the new name when there is one, else
        // unchanged beside the logo's path. When both are given, the event names the field "name".
        organisation::Organisation saved = name ? m_organisation->copyWith(*name) : *m_organisation;
        auto sent = m_ports.workspaces->updateOrganisation(saved, logoPath);
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::workspaceUpdated,
              {{QStringLiteral("org_uid"), saved.uid},
               {QStringLiteral("org_name"), saved.name},
               {QStringLiteral("field"), name ? QStringLiteral("name") : QStringLiteral("logo")}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: update workspace failed", std::current_exception());
    }
    co_return false;
}

// Checks again that the user is the admin, whatever the page offered. The copy keeps the uid and
// name for the event after the workspace is deleted, and load() then reads which workspace is
// current.
Future<bool> SettingsController::deleteWorkspace()
{
    if (!m_organisation || !isWorkspaceAdmin())
        co_return false;
    try {
        const organisation::Organisation workspace = *m_organisation;
        auto sent = m_ports.workspaces->deleteOrganisation(workspace);
        co_await async::guarded(this, sent);
        track(analytics::AnalyticsEvent::workspaceDeleted,
              {{QStringLiteral("org_uid"), workspace.uid}, {QStringLiteral("org_name"), workspace.name}});
        auto reloaded = load();
        co_await async::guarded(this, reloaded);
        co_return true;
    } catch (...) {
        logFailure("SETTINGS: delete workspace failed", std::current_exception());
    }
    co_return false;
}

} // namespace pellum::settingsui
