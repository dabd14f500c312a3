#pragma once

#include "app/root/AppLifecycle.h"
#include "app/router/Router.h"
#include "core/ui/PendingTimer.h"
#include "features/splash/SplashCubit.h"
#include "features/splash/StartupRetry.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

#include <memory>

namespace pellum::app {

//! \brief What the root view does beside drawing: hands the splash page a fresh start-up
//! sequence each time it is shown, turns deep links into navigation, and passes the
//! application's lifecycle to AppLifecycle.
//!
//! After a failed start-up the next one waits (StartupRetry) before it runs, so a
//! start-up that keeps failing is not run back to back.
class RootView : public QObject
{
    Q_OBJECT
    //! The last start-up error once start-up has failed three times in a row; else empty.
    Q_PROPERTY(QString startupNotice READ startupNotice NOTIFY startupNoticeChanged)

public:
    RootView(Router& router, splash::SplashCubit::Dependencies splash, AppLifecycle& lifecycle,
             QObject* parent = nullptr);
    ~RootView() override;

    //! A new start-up sequence, started now or, after failures, once the pause is over;
    //! the previous one is released once its own run is over (services it waits on may
    //! still be starting).
    Q_INVOKABLE QObject* newSplash();
    QString startupNotice() const { return m_retry.notice(); }
    const splash::StartupRetry& retry() const { return m_retry; }

    //! Navigates to the link's path alone: scheme, host, query and fragment are dropped.
    void handleDeepLink(const QUrl& link);
    //! The application's state as Qt reports it; quitting counts as detached.
    void applicationStateChanged(Qt::ApplicationState state);
    void aboutToQuit();

signals:
    void startupNoticeChanged();
    //! The current start-up sequence reached \a state (its name), beginning with the initial one.
    void startupStateChanged(const QString& state);

private:
    Future<void> run(splash::SplashCubit* cubit);
    void recordOutcome(const splash::SplashCubit& cubit);
    //! Deletes \a cubit once it is no longer the current one and nothing of its run is
    //! left: neither its start-up nor the error handling that follows a failed one.
    void releaseWhenDone(splash::SplashCubit* cubit);

    Router& m_router;
    splash::SplashCubit::Dependencies m_splash;
    AppLifecycle& m_lifecycle;
    QPointer<splash::SplashCubit> m_cubit;
    splash::StartupRetry m_retry;
    ui::PendingTimer m_pendingStart;
    //! The sequences started so far and not yet released, and whether their start-up
    //! has returned.
    QHash<const splash::SplashCubit*, bool> m_returned;
};

} // namespace pellum::app
