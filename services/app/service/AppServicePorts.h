#pragma once

#include "services/analytics/models/AnalyticsEvent.h"
#include "services/analytics/models/AnalyticsValue.h"

//! \file
//! What AppService needs of its neighbours, as narrow interfaces. The composition root
//! adapts the real services; tests give recording fakes.

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "core/lifecycle/Wipe.h"

#include <QtCore/QVariantMap>

#include <functional>
#include <optional>
#include <string>

namespace pellum::app {

//! The backend authentication user (not the workspace profile).
struct AuthUser
{
    std::string id;
    std::string email;
    bool operator==(const AuthUser&) const = default;
};

//! How a failed get-user request is told apart.
enum class AuthFailureKind { weakPassword, unknownAuth, authApi, retryableFetch, sessionMissing, other };

//! \brief The backend client as AppService uses it.
class AuthPort
{
public:
    virtual ~AuthPort() = default;
    //! The backend client holder, started by AppService.
    virtual lifecycle::Initializer& holder() = 0;
    virtual bool hasSession() const = 0;
    //! The user of the current session, if any.
    virtual std::optional<AuthUser> sessionUser() const = 0;
    //! Asks the backend for the current user.
    virtual Future<AuthUser> getUser() = 0;
    //! Signs out at the backend (and locally).
    virtual Future<void> signOut() = 0;
    //! Ends the session on this device only, without asking the backend.
    virtual Future<void> signOutLocally() = 0;
    //! The kind of a getUser failure, and the backend's error code for API errors.
    virtual AuthFailureKind classify(const std::exception_ptr& error, std::string* code) const = 0;
};

//! \brief The settings store as AppService uses it (the "current_organisation" and
//! "ai_terms_accepted" settings).
class SettingsPort
{
public:
    virtual ~SettingsPort() = default;
    //! The settings repository: started by AppService, wiped by its wipe.
    virtual lifecycle::Wipe& repository() = 0;
    virtual void resetRepository() = 0;
    virtual std::optional<std::string> currentOrganisation() const = 0;
    virtual Future<void> setCurrentOrganisation(std::optional<std::string> uid) = 0;
    virtual bool aiTermsAccepted() const = 0;
    virtual Future<void> setAiTermsAccepted() = 0;
};

//! Asked with the number of records and review decisions of a workspace that the send
//! before leaving it did not get to the backend; answers whether to leave anyway.
using ConfirmLeaving = std::function<Future<bool>(int unsent)>;

//! \brief The calls that sign-out and the workspace switch make of other subsystems.
//! Each hook may be left empty while its subsystem does not exist; an empty hook is
//! skipped.
struct SignOutNeighbours
{
    //! The native core's version text, printed at start.
    std::function<std::string()> nativeCoreVersion;
    //! The connectivity watcher, started before the backend client.
    lifecycle::Initializer* connectivity = nullptr;
    //! Pushes what the collection service still holds for a workspace.
    std::function<Future<void>(const std::string&)> flushCollections;
    //! How many records and review decisions of a workspace have not reached the backend.
    std::function<Future<int>(const std::string&)> unsentCount;
    //! Pushes what the extraction repository still holds for a workspace.
    std::function<Future<void>(const std::string&)> flushExtraction;
    //! Stops chat sync for sign-out (never fails).
    std::function<Future<void>()> stopChatForLogout;
    //! Resets the assistant controller.
    std::function<void()> resetAssistant;
    //! Called once a workspace switch's reset has ended: every data service wiped and let
    //! go, the new workspace current. Sign-out never calls it.
    std::function<void()> organisationSwitched;
    //! The AI layer's facade when it has been initialised, else null.
    std::function<lifecycle::Wipe*()> initialisedAiFacade;
    //! Deletes the signed-in user's files (never fails).
    std::function<Future<void>()> deleteUserFiles;
    //! Sends an analytics event; answers whether it was sent (never fails).
    std::function<Future<bool>(analytics::AnalyticsEvent, const analytics::AnalyticsProperties&)> track;
};

} // namespace pellum::app
