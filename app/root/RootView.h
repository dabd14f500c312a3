#pragma once

#include "app/root/AppLifecycle.h"
#include "app/router/Router.h"
#include "features/splash/SplashCubit.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace pellum::app {

//! \brief What the root view does beside drawing: hands the splash page a fresh start-up
//! sequence each time it is shown, turns deep links into navigation, and passes the
//! application's lifecycle to AppLifecycle.
class RootView : public QObject
{
    Q_OBJECT

public:
    RootView(Router& router, splash::SplashCubit::Dependencies splash, AppLifecycle& lifecycle,
             QObject* parent = nullptr);

    //! A new start-up sequence, already started; the previous one is released.
    Q_INVOKABLE QObject* newSplash();

    //! Navigates to the link's path alone: scheme, host, query and fragment are dropped.
    void handleDeepLink(const QUrl& link);
    //! The application's state as Qt reports it; quitting counts as detached.
    void applicationStateChanged(Qt::ApplicationState state);
    void aboutToQuit();

private:
    Router& m_router;
    splash::SplashCubit::Dependencies m_splash;
    AppLifecycle& m_lifecycle;
    QPointer<splash::SplashCubit> m_cubit;
};

} // namespace pellum::app
