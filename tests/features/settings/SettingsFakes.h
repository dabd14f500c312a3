/*
 * Stands in for the account and workspace services behind a settings controller. The fakes write
 * down the arguments of a request before deciding its outcome, so refused requests can be checked
 * too, and then answer with a finished future chosen by public fields that a test sets. Held
 * workspace saves are the exception: they stay open until the test completes them.
 * SettingsFixturePorts ties both fakes to the controller's ports and shares its event lists with
 * them. Its port functions refer back to it, so it must stay in place for as long as a controller
 * uses them.
 */
#pragma once

//! Recording fakes of what a settings controller talks to.

#include "core/errors/Errors.h"
#include "core/ui/UrlOpener.h"
#include "features/settings/SettingsController.h"

#include <QtCore/QList>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! How a fake operation answers.
enum class Outcome { succeed, fail };

class FakeSettingsAccount : public settingsui::SettingsAccountPort
{
public:
    std::optional<user::User> currentUser() const override { return user; }
    std::vector<user::OrganisationUser> members() const override { return memberList; }
    // Keeps one callback per name, a later one replacing the earlier. The fake never runs them
    // itself, not even after an update; a test calls them to play a change from the service.
    void setCallback(const std::string& name, std::function<void()> callback) override { callbacks[name] = callback; }
    void disposeCallback(const std::string& name) override { callbacks.erase(name); }
    Future<bool> sync() override
    {
        ++syncs;
        return Future<bool>::ready(true);
    }
    Future<bool> syncCurrentUser() override
    {
        ++currentUserSyncs;
        return Future<bool>::ready(true);
    }
    Future<user::User> updateCurrentUser(std::optional<QString> email, std::optional<QString> fullName,
                                         QString username, std::optional<QString> country) override
    {
        // Stored ahead of the outcome check, so a refused update is still listed.
        updates.push_back({email, fullName, username, country});
        if (updateOutcome == Outcome::fail)
            return Future<user::User>::failed(std::make_exception_ptr(BackendError("profile refused")));
        if (user) {
            // The name is replaced even when none is given, whereas the country changes only when
            // there is one and is stored in upper case, so "fr" becomes "FR". Email and username
            // are recorded but not applied.
            user->fullName = fullName;
            if (country)
                user->country = country->toUpper();
        }
        // Without a signed-in user nothing is stored and a blank user is the answer.
        return Future<user::User>::ready(user.value_or(user::User{}));
    }
    Future<void> updateProfilePicture(QString path) override
    {
        pictures.push_back(path);
        if (pictureOutcome == Outcome::fail)
            return Future<void>::failed(std::make_exception_ptr(BackendError("upload refused")));
        return Future<void>::ready();
    }
    Future<user::DeleteUserResult> deleteAccount() override
    {
        ++deletions;
        // Wins over the prepared answer, so a test can set both and check that the error counts.
        if (deletionThrows)
            return Future<user::DeleteUserResult>::failed(std::make_exception_ptr(BackendError("gone wrong")));
        return Future<user::DeleteUserResult>::ready(deletion);
    }

    // Filled by position from the arguments of updateCurrentUser(). Email and full name have the
    // same type, so swapping them here would still compile and mix up the records.
    struct Update
    {
        std::optional<QString> email, fullName;
        QString username;
        std::optional<QString> country;
    };
    std::optional<user::User> user;
    std::vector<user::OrganisationUser> memberList;
    std::map<std::string, std::function<void()>> callbacks;
    std::vector<Update> updates;
    std::vector<QString> pictures;
    Outcome updateOutcome = Outcome::succeed;
    Outcome pictureOutcome = Outcome::succeed;
    // Starts as failure, so a test of a successful deletion has to ask for it.
    user::DeleteUserResult deletion = user::DeleteUserResult::failure;
    bool deletionThrows = false;
    int syncs = 0;
    int currentUserSyncs = 0;
    int deletions = 0;
};

class FakeSettingsWorkspaces : public settingsui::SettingsWorkspacePort
{
public:
    std::optional<organisation::Organisation> currentOrganisation() const override { return current; }
    std::vector<organisation::Organisation> organisations() const override { return memberOf; }
    std::vector<organisation::OrganisationInvite> invites() const override { return inviteList; }
    void setCallback(const std::string& name, std::function<void()> callback) override { callbacks[name] = callback; }
    void disposeCallback(const std::string& name) override { callbacks.erase(name); }
    Future<bool> syncInvites() override
    {
        ++inviteSyncs;
        // Checked before the changed flag, which therefore has no effect on a failing pull.
        if (inviteSyncFails)
            return Future<bool>::failed(std::make_exception_ptr(BackendError("offline")));
        return Future<bool>::ready(inviteSyncChanged);
    }
    Future<QJsonObject> acceptUserInvite(std::int64_t inviteId) override
    {
        accepted.push_back(inviteId);
        // An accepted invite leaves the list, so a reload no longer shows it; a refused one stays.
        // Declining works the same way.
        if (outcome == Outcome::succeed)
            forget(inviteId);
        return answer<QJsonObject>(QJsonObject{});
    }
    Future<void> declineUserInvite(std::int64_t inviteId) override
    {
        declined.push_back(inviteId);
        if (outcome == Outcome::succeed)
            forget(inviteId);
        return answer();
    }
    std::optional<QString> pendingInviteOrganisationName(std::int64_t inviteId) const override
    {
        // An id without an entry gives no value, which differs from an entry holding an empty
        // name.
        const auto found = pendingNames.find(inviteId);
        return found == pendingNames.end() ? std::nullopt : std::optional(found->second);
    }
    Future<void> createInvite(organisation::OrganisationInvite invite) override
    {
        // Only recorded. The team list stays as it was, so a new invite does not turn up in
        // invitesOf() unless the test adds it.
        created.push_back(invite);
        return answer();
    }
    Future<void> deleteInvite(std::int64_t inviteId, QString organisationUid) override
    {
        revoked.push_back({inviteId, organisationUid});
        return answer();
    }
    Future<std::vector<organisation::OrganisationInvite>> invitesOf(QString organisationUid) override
    {
        // The answer is the same list whichever workspace is asked for; the recorded uid shows
        // which one it was.
        teamReads.push_back(organisationUid);
        return Future<std::vector<organisation::OrganisationInvite>>::ready(team);
    }
    Future<void> updateOrganisation(organisation::Organisation organisation, std::optional<QString> logoPath) override
    {
        saved.push_back({organisation, logoPath});
        // A save that is not held leaves the current workspace unchanged, so a later reload still
        // finds the old name. A held one ignores the configured outcome.
        if (!holdSaves)
            return answer();
        // Held until the test lets it end; then the workspace is what was saved, as the
        // service's reload makes it.
        held.emplace_back();
        return storeWhenLetGo(held.back().future(), std::move(organisation));
    }
    // The workspace is taken by value because this coroutine is suspended while it waits. Its own
    // copy lives on in the coroutine, where a reference to the caller's object could be gone by
    // the time it is stored.
    Future<void> storeWhenLetGo(Future<void> letGo, organisation::Organisation organisation)
    {
        co_await letGo;
        current = std::move(organisation);
    }
    Future<void> deleteOrganisation(organisation::Organisation organisation) override
    {
        deleted.push_back(organisation.uid);
        return answer();
    }

    void forget(std::int64_t inviteId)
    {
        // An invite without an id never equals a number, so those entries are kept.
        std::erase_if(inviteList, [inviteId](const organisation::OrganisationInvite& i) { return i.id == inviteId; });
    }

    template<typename T>
    Future<T> answer(T value)
    {
        if (outcome == Outcome::fail)
            return Future<T>::failed(std::make_exception_ptr(BackendError("refused")));
        return Future<T>::ready(std::move(value));
    }
    // A separate overload for operations without a result, since there is no void value to pass to
    // the template above.
    Future<void> answer()
    {
        if (outcome == Outcome::fail)
            return Future<void>::failed(std::make_exception_ptr(BackendError("refused")));
        return Future<void>::ready();
    }

    std::optional<organisation::Organisation> current;
    std::vector<organisation::Organisation> memberOf;
    std::vector<organisation::OrganisationInvite> inviteList;
    std::vector<organisation::OrganisationInvite> team;
    std::map<std::int64_t, QString> pendingNames;
    std::map<std::string, std::function<void()>> callbacks;
    Outcome outcome = Outcome::succeed;
    bool inviteSyncChanged = false;
    bool inviteSyncFails = false;
    int inviteSyncs = 0;
    std::vector<std::int64_t> accepted, declined;
    std::vector<organisation::OrganisationInvite> created;
    std::vector<std::pair<std::int64_t, QString>> revoked;
    std::vector<QString> teamReads;
    std::vector<std::pair<organisation::Organisation, std::optional<QString>>> saved;
    //! Whether saves wait in `held` until completed.
    bool holdSaves = false;
    // One entry per held save, in the order they were requested. The positions match those in the
    // list of saves only if holding was switched on before the first one.
    std::vector<async::Completer<void>> held;
    std::vector<QString> deleted;
};

//! The ports of a controller over the two fakes, with a recording event sink, a
//! fixed clock and a logout that answers as told.
struct SettingsFixturePorts
{
    // Shared with the ports, so the test and the controller look at the same object and later
    // changes by the test are seen.
    std::shared_ptr<FakeSettingsAccount> account = std::make_shared<FakeSettingsAccount>();
    std::shared_ptr<FakeSettingsWorkspaces> workspaces = std::make_shared<FakeSettingsWorkspaces>();
    //! The events by wire name, their properties as QML reads them.
    std::shared_ptr<std::vector<std::pair<QString, QVariantMap>>> events
        = std::make_shared<std::vector<std::pair<QString, QVariantMap>>>();
    //! The same events as sent: the member and its properties, typed and in order.
    std::shared_ptr<std::vector<std::pair<analytics::AnalyticsEvent, analytics::AnalyticsProperties>>> sent
        = std::make_shared<std::vector<std::pair<analytics::AnalyticsEvent, analytics::AnalyticsProperties>>>();
    //! The logout: null answers true at once.
    std::function<Future<bool>(std::function<Future<bool>(int)>)> logout;
    // When unset, the port answers with no file, as if nothing had been chosen.
    std::function<Future<std::shared_ptr<files::AppFile>>()> pickImage;
    // Fixed and in UTC, so dates derived from it are the same on every machine. The port reads the
    // field on each call, so a test may move the time.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    int starts = 0;

    // May be called repeatedly: the results are separate but share the fakes, the counters and the
    // event lists. Tests use this to change a single port and leave the others alone.
    settingsui::SettingsPorts ports()
    {
        settingsui::SettingsPorts p;
        p.initializeServices = [this] {
            ++starts;
            return Future<void>::ready();
        };
        p.account = account;
        p.workspaces = workspaces;
        p.preferredCountry = [] { return std::optional<QString>(QStringLiteral("DE")); };
        p.pickImage
            = [this] { return pickImage ? pickImage() : Future<std::shared_ptr<files::AppFile>>::ready(nullptr); };
        // Looks at the field when called, so a test can replace the logout after the controller
        // exists. With none set, the confirm function is dropped and no question is asked.
        p.logout = [this](std::function<Future<bool>(int)> confirm) {
            return logout ? logout(std::move(confirm)) : Future<bool>::ready(true);
        };
        // Writes one entry to both lists for each event, so equal positions describe the same
        // event. It holds the lists themselves, not the fixture.
        p.track = [events = events, sent = sent](analytics::AnalyticsEvent event,
                                                 const analytics::AnalyticsProperties& properties) {
            events->push_back({analytics::wireName(event), analytics::variantMapOf(properties)});
            sent->push_back({event, properties});
        };
        p.now = [this] { return now; };
        // "<key>" or "<key|a,b>": told apart from a key shown untranslated.
        p.texts = [](const QString& key, const QStringList& args) {
            // Arguments are joined by commas without escaping, so one that contains a comma itself
            // looks like two in the result.
            return QLatin1Char('<') + key + (args.isEmpty() ? QString() : QLatin1Char('|') + args.join(QLatin1Char(',')))
                   + QLatin1Char('>');
        };
        return p;
    }

    QStringList eventNames() const
    {
        QStringList out;
        for (const auto& e : *events)
            out << e.first;
        return out;
    }
};

// The default uid is the one the tests pass to workspaceOwnedBy() to make this user the owner. The
// country is left unset.
inline user::User signedInUser(const QString& uid = QStringLiteral("u1"))
{
    user::User u;
    u.uid = uid;
    u.fullName = QStringLiteral("Ada Lovelace");
    u.email = QStringLiteral("ada@example.com");
    u.username = QStringLiteral("ada");
    return u;
}

// Uid and name are the same for any owner, so swapping one such workspace for another changes only
// who may administer it.
inline organisation::Organisation workspaceOwnedBy(const QString& superadmin)
{
    organisation::Organisation o;
    o.id = 1;
    o.uid = QStringLiteral("org-1");
    o.name = QStringLiteral("Harbour Supplies");
    o.superadminUid = superadmin;
    return o;
}

// Leaving out the name gives an invite with no name at all, while passing an empty string gives
// one that is set but empty. The tests rely on the two being different.
inline organisation::OrganisationInvite inviteWithId(std::optional<std::int64_t> id, const QString& orgUid,
                                                     std::optional<QString> orgName = std::nullopt)
{
    organisation::OrganisationInvite invite;
    invite.id = id;
    invite.organisationUid = orgUid;
    invite.organisationName = orgName;
    invite.email = QStringLiteral("ada@example.com");
    return invite;
}

//! \brief An opener that records the addresses it is asked to open and answers as told.
class RecordingUrlOpener : public ui::UrlOpener
{
public:
    bool accepts = true;
    QList<QUrl> opened;
    bool canOpen(const QUrl&) const override { return accepts; }
    bool open(const QUrl& url) override
    {
        // Recorded even when the answer is a refusal, so a test can tell a refused address from
        // one that was never tried.
        opened.append(url);
        return accepts;
    }
};

} // namespace pellum::test
