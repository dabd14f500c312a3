#include "app/root/RootView.h"

#include "core/async/Async.h"

namespace pellum::app {

RootView::RootView(Router& router, splash::SplashCubit::Dependencies splash, AppLifecycle& lifecycle,
                   QObject* parent)
    : QObject(parent), m_router(router), m_splash(std::move(splash)), m_lifecycle(lifecycle)
{
}

QObject* RootView::newSplash()
{
    if (m_cubit)
        m_cubit->deleteLater();
    auto* cubit = new splash::SplashCubit(m_splash, this);
    m_cubit = cubit;
    async::detach(cubit->initialize(), "start-up");
    return cubit;
}

void RootView::handleDeepLink(const QUrl& link)
{
    QString path = link.path();
    if (path.isEmpty())
        path = QStringLiteral("/");
    m_router.go(path);
}

void RootView::applicationStateChanged(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive: m_lifecycle.changed(LifecycleState::resumed); break;
    case Qt::ApplicationInactive: m_lifecycle.changed(LifecycleState::inactive); break;
    case Qt::ApplicationHidden: m_lifecycle.changed(LifecycleState::hidden); break;
    case Qt::ApplicationSuspended: m_lifecycle.changed(LifecycleState::paused); break;
    }
}

void RootView::aboutToQuit()
{
    m_lifecycle.changed(LifecycleState::detached);
}

} // namespace pellum::app
