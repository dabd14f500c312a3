#pragma once

#include "services/analytics/models/AnalyticsTrack.h"

//! \file
//! What the onboarding screens need of the account services and the backend session, as
//! narrow interfaces. The program binds them to the backend; tests give fakes.

#include "core/async/Future.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;

namespace pellum::onboarding {

//! The signed-in user's profile row.
struct ProfileRow
{
    QString uid;
    std::optional<QString> fullName;
    std::optional<QString> email;
    std::optional<QString> username;
    std::optional<QString> country;
};

//! What a profile save writes.
struct ProfileUpdate
{
    QString email;
    QString fullName;
    QString username;
    QString country;
};

struct Workspace
{
    QString uid;
    QString name;
};

//! A workspace to create. Owner and creator are the session's user; the backend sets
//! them, so they are not part of the request.
struct NewWorkspace
{
    QString uid;
    QString name;
    QString country;
    //! The image to upload as its logo once the workspace exists; none without one.
    std::optional<QString> logoPath;
};

struct SessionUser
{
    QString id;
    QString email;
};

//! \brief The profile row of the signed-in user and the username proposals.
class ProfilePort
{
public:
    virtual ~ProfilePort() = default;
    //! The row, or none when the user has none yet.
    virtual Future<std::optional<ProfileRow>> loadProfile() = 0;
    //! Free usernames for the given parts; absent or empty parts are left out.
    virtual Future<QStringList> generateUniqueUsername(std::optional<QString> email, std::optional<QString> name,
                                                       std::optional<QString> username) = 0;
    //! Writes the row (creating it when missing) and gives the stored row.
    virtual Future<ProfileRow> saveProfile(ProfileUpdate update) = 0;
    //! Invitations addressed to the user that are still open.
    virtual Future<int> pendingInvitations() = 0;
};

//! \brief The workspaces the user belongs to, and creating the first one.
class WorkspacePort
{
public:
    virtual ~WorkspacePort() = default;
    virtual Future<QList<Workspace>> listWorkspaces() = 0;
    //! Creates the workspace and gives the stored one, then uploads its logo when one is
    //! given (a failed upload is logged and leaves the workspace without one). Fails with
    //! the backend's error and then leaves nothing behind.
    virtual Future<Workspace> createWorkspace(NewWorkspace workspace) = 0;
};

//! \brief The backend session.
class SessionPort
{
public:
    virtual ~SessionPort() = default;
    virtual std::optional<SessionUser> user() const = 0;
    virtual Future<void> refresh() = 0;
    //! Signs out everywhere this program keeps the user (the app service's log-out).
    virtual Future<void> logout() = 0;
    //! As logout, but when the send before leaving leaves records or decisions of the
    //! workspace unsent, asks \a confirm with their number first; false, signed in as
    //! before, when the user chose to stay. Default: logout without asking.
    virtual Future<bool> logoutConfirming(std::function<Future<bool>(int)> confirm);
};

//! \brief Everything the onboarding controllers talk to. The program gives it to the engine
//! its onboarding screens run in (`provideOnboardingEnvironment`); tests build their
//! controllers with fakes. Unset hooks are skipped.
class OnboardingState;

struct OnboardingEnvironment
{
    //! The current onboarding state (a sign-out replaces it); the profile and workspace
    //! screens need it, and fail with StateError without it.
    std::function<OnboardingState&()> state;
    std::shared_ptr<ProfilePort> profiles;
    std::shared_ptr<WorkspacePort> workspaces;
    std::shared_ptr<SessionPort> session;
    //! The app's preferred country; may throw (counts as none).
    std::function<std::optional<QString>()> preferredCountry;
    std::function<void(const QString&)> setPreferredCountry;
    //! The workspace the app works in from now on.
    std::function<Future<void>(const QString&)> setCurrentWorkspace;
    //! Pulls the workspaces and the profile from the backend, as after a new workspace.
    std::function<Future<void>()> syncAccounts;
    //! Sends an analytics event; absent properties are dropped by the receiver.
    analytics::AnalyticsTrack track;
    //! Identifies the saved user to analytics and error reporting, with the current
    //! workspace's name.
    std::function<void(const ProfileRow&, const std::optional<QString>&)> identify;
    //! Asks for the start-up permissions (not awaited).
    std::function<void()> requestStartupPermissions;
};

//! Gives \a engine \a environment for the onboarding controllers QML makes in it (the
//! profile and workspace screens' controllers and the log-out), which take it once QML has
//! made them; before the engine loads a page that makes one.
void provideOnboardingEnvironment(QJSEngine& engine, const OnboardingEnvironment& environment);

} // namespace pellum::onboarding
