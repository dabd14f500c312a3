#include "app/root/RootView.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"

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
    connect(cubit, &splash::SplashCubit::stateChanged, this, [this, cubit] { recordOutcome(*cubit); });
    const auto wait = m_retry.waitAt(async::Clock::now());
    if (wait.count() <= 0) {
        m_pendingStart.cancel();
        start(cubit);
    } else {
        m_pendingStart.start(wait, [this, later = QPointer<splash::SplashCubit>(cubit)] {
            if (later && later == m_cubit)
                start(later);
        });
    }
    return cubit;
}

void RootView::start(splash::SplashCubit* cubit)
{
    async::detach(cubit->initialize(), "start-up");
}

void RootView::recordOutcome(const splash::SplashCubit& cubit)
{
    const QString before = m_retry.notice();
    if (cubit.state() == splash::SplashCubit::State::complete)
        m_retry.succeeded();
    else if (cubit.state() == splash::SplashCubit::State::error)
        m_retry.failed(QString::fromStdString(errorText(cubit.error())), async::Clock::now());
    else
        return;
    if (m_retry.notice() != before)
        emit startupNoticeChanged();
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
