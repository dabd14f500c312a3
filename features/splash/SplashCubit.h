#pragma once

#include "core/errors/StartupTracking.h"
#include "core/lifecycle/Initializer.h"
#include "features/splash/ProfileState.h"
#include "services/app/service/AppServicePorts.h"
#include "services/app/service/ServiceRegistry.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

namespace pellum::splash {

//! \brief The start-up sequence behind the splash page: core services, then the user's,
//! then the data services, and the route where the user belongs.
//!
//! One instance per showing of the splash page. Services already started are not started
//! again; one whose start failed is retried.
class SplashCubit : public QObject, public lifecycle::Initializer
{
    Q_OBJECT
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(QString route READ route NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)

public:
    enum class State { initial, checkingAuthentication, startingSync, complete, error };

    struct Dependencies
    {
        const app::ServiceRegistry* registry = nullptr;
        std::function<std::optional<app::AuthUser>()> user;
        const ProfileState* profile = nullptr;
        //! The start-up trace and error reports; empty hooks are skipped.
        StartupTracking tracking;
        //! Started without waiting at the beginning (analytics); may be null.
        lifecycle::Initializer* analytics = nullptr;
        //! Identifies the user to analytics (not awaited); may be empty.
        std::function<void(const ProfileIdentity&)> identifyAnalytics;
        //! Completes when the chat engine's encryption is ready, with whether this device
        //! is verified; empty while there is no chat engine.
        std::function<Future<bool>()> deviceVerification;
        std::function<void(bool)> setDeviceVerified;
        std::chrono::milliseconds verificationLimit{15000};
        //! Registers a hook called whenever a workspace becomes current (a later
        //! registration replaces the earlier one); empty when nothing can be watched.
        std::function<void(std::function<void()>)> watchWorkspace;
    };

    explicit SplashCubit(Dependencies dependencies, QObject* parent = nullptr);
    ~SplashCubit() override;

    State state() const { return m_state; }
    QString stateName() const;
    QString route() const { return m_route; }
    QString message() const { return m_message; }
    QString code() const { return m_code; }
    std::exception_ptr error() const { return m_error; }
    //! Every state emitted so far, by name.
    const QStringList& history() const { return m_history; }
    //! True while start-up ended on the sign-in or a set-up page and left the data
    //! services unstarted.
    bool dataServicesHeld() const { return m_held != Held::none; }
    //! Starts the data services start-up held back, once a signed-in user's services have
    //! started, the profile is complete and a workspace is current; does nothing otherwise
    //! or when they were started already. The route stays where those pages took the user.
    void startHeldDataServices();

signals:
    void stateChanged();

protected:
    Future<void> onInitialize() override;
    Future<void> onInitializeError(std::exception_ptr error) override;

private:
    void emitState(State state, QString route = {});
    void startAll(app::ServicePriority priority);
    void checkDevice();
    void startDataServices();
    enum class Held { none, signIn, setUp };
    //! Leaves the data services to startHeldDataServices, called as workspaces become current.
    void holdDataServices(Held held);
    void startSpan(const char* op, const char* description);
    void finishSpan(const char* op);
    void finishTransaction();

    Dependencies m_deps;
    std::shared_ptr<TraceSpan> m_transaction;
    State m_state = State::initial;
    QString m_route, m_message, m_code;
    std::exception_ptr m_error;
    QStringList m_history;
    Held m_held = Held::none;
};

} // namespace pellum::splash
