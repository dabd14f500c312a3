#pragma once

#include "core/async/Future.h"
#include "services/analytics/models/AnalyticsEvent.h"
#include "services/analytics/models/AnalyticsValue.h"

#include <QtCore/QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pellum::auth {

struct SignedInUser
{
    std::string id;
    std::string email;
};

//! \brief What sign-in needs of the backend's authentication client.
class AuthBackend
{
public:
    virtual ~AuthBackend() = default;
    //! E-mails a one-time code; the backend creates the account when the address is new.
    virtual Future<void> requestCode(const std::string& email) = 0;
    //! Checks the code; the user of the new session, or none when the answer carried none.
    virtual Future<std::optional<SignedInUser>> verifyCode(const std::string& email, const std::string& code) = 0;
    //! The user of the kept session, if someone is signed in.
    virtual std::optional<SignedInUser> currentUser() const = 0;
};

//! \brief Product analytics as sign-in uses it. Properties with an absent value are dropped.
class AuthAnalytics
{
public:
    virtual ~AuthAnalytics() = default;
    virtual void track(analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& properties) = 0;
    virtual Future<void> identify(const std::string& email, const std::string& userId,
                                  const std::optional<std::string>& userName) = 0;
};

//! \brief Everything the sign-in controllers talk to. The program gives it to the engine its
//! sign-in screens run in (`ui::QmlProgramObjects::providePorts<AuthController>`); tests build
//! their controllers with fakes. Unset hooks are skipped.
struct AuthEnvironment
{
    std::shared_ptr<AuthBackend> backend;
    std::shared_ptr<AuthAnalytics> analytics;
    //! Starts the services that belong to the signed-in user (workspaces, profile, ...).
    std::function<Future<void>()> startUserServices;
    //! Resolves once end-to-end encryption has started; gives whether this device is verified.
    std::function<Future<bool>()> deviceVerified;
    //! Where the answer of the device question is recorded.
    std::function<void(bool)> setDeviceVerified;
    //! Whether the signed-in user still has to complete a profile; none when not known yet.
    std::function<std::optional<bool>()> isNewUser;
    //! How long sign-in waits for encryption to start before recording "not verified".
    std::chrono::milliseconds deviceWait{15000};
};

} // namespace pellum::auth
