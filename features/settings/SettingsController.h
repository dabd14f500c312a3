#pragma once

#include "core/async/Future.h"
#include "core/async/PendingAnswer.h"
#include "core/async/SequentialLock.h"
#include "core/lifecycle/Initializer.h"
#include "features/settings/SettingsPorts.h"
#include "features/settings/SettingsSection.h"

#include <QtCore/QObject>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

#include <QtQml/QJSValue>

namespace pellum::ui {
class UrlOpener;
} // namespace pellum::ui

namespace pellum::settingsui {

//! \brief What the settings window shows of the signed-in user, the current
//! workspace, its members and the invites, and every change the settings
//! sections make.
//!
//! It stores nothing itself: each change goes through the user and workspace
//! services, after which it reloads its snapshot from them and says `changed`.
//! Changes made elsewhere reach it through the callbacks named "settings" that
//! it registers with both services. Operations are not serialised against each
//! other; each ends with its own reload, so the last reload wins. Changing
//! operations never throw except `logout`: a failure is logged at error level
//! and answered as false (or `failure`). After `dispose` (also run when it is
//! destroyed) no callback is registered and no reload notifies.
class SettingsController : public QObject, public QQmlParserStatus, public lifecycle::Initializer
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    //! The first load has run (or the services failed to start).
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString userFullName READ userFullName NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
    Q_PROPERTY(QString userPictureUrl READ userPictureUrl NOTIFY changed)
    Q_PROPERTY(bool hasWorkspace READ hasWorkspace NOTIFY changed)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY changed)
    Q_PROPERTY(QString workspaceLogoUrl READ workspaceLogoUrl NOTIFY changed)
    Q_PROPERTY(bool workspaceAdmin READ isWorkspaceAdmin NOTIFY changed)
    Q_PROPERTY(int pendingInviteCount READ pendingInviteCount NOTIFY changed)
    Q_PROPERTY(QList<pellum::settingsui::SettingsNavRow> navRows READ navRows NOTIFY changed)
    //! The user name, without the at sign; empty without one.
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    //! The preferred country's code, trimmed and upper-cased; empty without one.
    Q_PROPERTY(QString countryCode READ countryCode NOTIFY changed)
    //! The preferred country's flag and name; empty when no country record matches.
    Q_PROPERTY(QString countryLabel READ countryLabel NOTIFY changed)
    Q_PROPERTY(QList<pellum::settingsui::SettingsInviteRow> inviteRows READ inviteRows NOTIFY changed)
    Q_PROPERTY(bool ownsWorkspaces READ ownsWorkspaces NOTIFY changed)
    //! While a logout waits on the user: how many records and decisions of the
    //! workspace are still unsent after its send; 0 otherwise.
    Q_PROPERTY(int unsentCount READ unsentCount NOTIFY unsentChanged)

public:
    using Ports = SettingsPorts;

    //! What `pickImage` found.
    struct PickedImage
    {
        //! The chosen image; null when nothing usable was chosen.
        std::shared_ptr<files::ImageFile> image;
        //! A file was chosen that is not an image of a supported kind (gif and svg
        //! are not).
        bool unsupported = false;
    };

    //! For QML: as QML makes it, it takes the ports its engine was given
    //! (`QmlProgramObjects::providePorts`); once made, it checks them and starts.
    explicit SettingsController(QObject* parent = nullptr);
    //! A required port left unset fails the construction (ArgumentError).
    explicit SettingsController(Ports ports, QObject* parent = nullptr);
    ~SettingsController() override;

    void classBegin() override;
    void componentComplete() override;

    //! Initialises in the background; `loaded` turns true once the first load has
    //! run.
    Q_INVOKABLE void start();
    //! Removes the "settings" callbacks; nothing reloads or notifies afterwards.
    Q_INVOKABLE void dispose();
    bool isDisposed() const { return m_disposed; }

    bool loaded() const { return m_loaded; }
    const std::optional<user::User>& user() const { return m_user; }
    const std::optional<QString>& preferredCountry() const { return m_preferredCountry; }
    const std::optional<organisation::Organisation>& organisation() const { return m_organisation; }
    const std::vector<organisation::OrganisationInvite>& pendingInvites() const { return m_pendingInvites; }
    const std::vector<user::OrganisationUser>& members() const { return m_members; }
    const std::vector<organisation::OrganisationInvite>& teamInvites() const { return m_teamInvites; }
    //! The current workspace's superadmin is the signed-in user.
    bool isWorkspaceAdmin() const;

    bool hasUser() const { return m_user.has_value(); }
    QString userFullName() const;
    QString userEmail() const;
    QString userPictureUrl() const;
    bool hasWorkspace() const { return m_organisation.has_value(); }
    QString workspaceName() const;
    QString workspaceLogoUrl() const;
    int pendingInviteCount() const { return int(m_pendingInvites.size()); }
    QList<SettingsNavRow> navRows() const;
    QString userName() const;
    QString countryCode() const;
    QString countryLabel() const;
    QList<SettingsInviteRow> inviteRows() const;
    //! The user's workspaces whose superadmin the user is.
    std::vector<organisation::Organisation> ownedWorkspaces() const;
    bool ownsWorkspaces() const { return !ownedWorkspaces().empty(); }
    //! Why an account that owns workspaces cannot be deleted yet, and where to delete them.
    Q_INVOKABLE QString ownedWorkspacesExplanation() const;

    Future<bool> updateFullName(QString fullName);
    Future<bool> updateCountry(QString countryCode);
    //! Opens the picker; png, jpg, webp, heic, avif and bmp images are usable.
    Future<PickedImage> pickImage();
    Future<bool> updateProfilePicture(files::ImageFile image);
    Future<user::DeleteUserResult> deleteAccount();
    //! Signs out through the app service; true once signed out, false when the
    //! user chose to stay with changes unsent. Throws what the app service
    //! throws.
    Future<bool> logout(QString reason = QStringLiteral("user"));
    Future<bool> acceptInvite(organisation::OrganisationInvite invite);
    Future<bool> declineInvite(organisation::OrganisationInvite invite);
    std::optional<QString> workspaceNameForInvite(const organisation::OrganisationInvite& invite) const;
    Future<bool> inviteTeamMember(QString email, QString designation);
    Future<bool> revokeTeamInvite(organisation::OrganisationInvite invite);
    //! A new name, a new logo (the image at \a logoPath), or both. Saves run one after
    //! another, each from the workspace as the one before left it, so that a logo picked
    //! while a new name is still being saved keeps that name.
    Future<bool> updateWorkspace(std::optional<QString> name, std::optional<QString> logoPath);
    Future<bool> saveWorkspace(std::optional<QString> name, std::optional<QString> logoPath);
    Future<bool> deleteWorkspace();

    //! The public address of a stored file; empty without one.
    QString addressOf(const std::optional<files::RemoteFile>& file) const;
    //! Lets the data services go as for a workspace switch (after the current workspace was
    //! deleted or another one made); nothing without the port.
    Future<void> resetDataServices() const
    {
        return m_ports.resetDataServices ? m_ports.resetDataServices() : Future<void>::ready();
    }

    //! Sends a product event; properties with an empty text are left out.
    void track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties = {}) const;

    //! The account section's saves, each calling \a done with true or false once it has run:
    //! the full name, and the country (true at once, with nothing saved, when it is the
    //! stored one).
    Q_INVOKABLE void saveFullName(const QString& fullName, const QJSValue& done);
    Q_INVOKABLE void saveCountry(const QString& code, const QJSValue& done);
    //! Picks a picture and saves it; calls \a done with "none" (nothing chosen),
    //! "unsupported", "saved" or "failed".
    Q_INVOKABLE void choosePicture(const QJSValue& done);
    //! Calls \a done with the deletion's result ("success", "isSuperAdmin", "failure", ...).
    Q_INVOKABLE void deleteAccountFromDialog(const QJSValue& done);
    //! Accepts (or declines) the pending invite at \a index; calls \a done with true or false.
    Q_INVOKABLE void answerInvite(int index, bool accept, const QJSValue& done);
    //! Each word of \a text with a capital first letter (the name field's formatter).
    Q_INVOKABLE static QString capitalizeWords(const QString& text);
    //! The events the views decide on: the account deletion refused before it was asked
    //! (the user still owns workspaces), its question cancelled, and a workspace's deletion
    //! question cancelled.
    Q_INVOKABLE void trackAccountDeleteRefused() const;
    Q_INVOKABLE void trackAccountDeleteCancelled() const;
    Q_INVOKABLE void trackWorkspaceDeleteCancelled(const QString& workspaceUid, const QString& workspaceName) const;

    //! A legal page, \a document "privacy" or "terms": tracks "legal_document_opened", then
    //! asks \a opener to open the address of the text table in the default browser. When
    //! it cannot (no opener, an address that does not parse, or the system refused), the
    //! address is logged at warning level; nothing is shown. True when it opened.
    bool openLegalDocument(const QString& document, ui::UrlOpener* opener) const;
    //! The same through the opener of the QML engine the controller runs in.
    Q_INVOKABLE bool openLegalDocument(const QString& document) const;

    //! The logout of the confirmation dialog: calls \a done with "signedOut",
    //! "stayed" or "failed" (logged) once it has run.
    Q_INVOKABLE void logoutFromDialog(const QJSValue& done);
    int unsentCount() const { return m_unsent.count(); }
    //! The user's answer to the open unsent-changes question: \a leave logs out
    //! anyway.
    Q_INVOKABLE void answerUnsent(bool leave);
    //! The text of \a key with its "{}" filled by \a args.
    Q_INVOKABLE QString t(const QString& key, const QStringList& args = {}) const;

signals:
    void changed();
    void unsentChanged();

protected:
    Future<void> onInitialize() override;

private:
    Future<void> run();
    Future<void> load();
    void reloadLater();
    Future<void> syncFreshInvites();
    Future<void> finishLogout(QJSValue done);
    Future<void> answerWith(Future<bool> done, QJSValue callback);
    Future<void> savePicture(QJSValue done);
    Future<void> finishDeletion(QJSValue done);
    QDateTime now() const;

    Ports m_ports;
    bool m_portsFromEngine = false;
    bool m_started = false;
    bool m_loaded = false;
    bool m_disposed = false;
    std::optional<user::User> m_user;
    std::optional<QString> m_preferredCountry;
    std::optional<organisation::Organisation> m_organisation;
    std::vector<organisation::Organisation> m_organisations;
    std::vector<organisation::OrganisationInvite> m_pendingInvites;
    std::vector<user::OrganisationUser> m_members;
    std::vector<organisation::OrganisationInvite> m_teamInvites;
    //! Answered "stay" when the controller goes away first.
    async::CountedQuestion m_unsent;
    async::SequentialLock<bool> m_workspaceSaves;
};

} // namespace pellum::settingsui
