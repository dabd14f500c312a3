/*
 * Runs one start-up sequence per showing of the splash page and connects the application's links
 * and state changes to the router and lifecycle. newSplash makes a sequence current and starts it
 * through run, at once or after the wait from the retry record, which recordOutcome feeds from
 * state changes. A superseded sequence lives on until releaseWhenDone finds both its run and its
 * final state reached, whichever comes last.
 */
#include "app/root/RootView.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"

namespace pellum::app {

RootView::RootView(Router& router, splash::SplashCubit::Dependencies splash, AppLifecycle& lifecycle,
                   QObject* parent)
    : QObject(parent), m_router(router), m_splash(std::move(splash)), m_lifecycle(lifecycle)
{
}

RootView::~RootView() = default;

QObject* RootView::newSplash()
{
    QPointer<splash::SplashCubit> previous = m_cubit;
    auto* cubit = new splash::SplashCubit(m_splash, this);
    m_cubit = cubit;
    // The old sequence is offered for release after m_cubit has moved on. One still waiting for
    // its timer has no entry in m_returned and goes at once.
    if (previous)
        releaseWhenDone(previous);
    connect(cubit, &splash::SplashCubit::stateChanged, this, [this, cubit] {
        if (cubit == m_cubit) {
            emit startupStateChanged(cubit->stateName());
            recordOutcome(*cubit);
        } else {
            releaseWhenDone(cubit);
        }
    });
    emit startupStateChanged(cubit->stateName());
    const auto wait = m_retry.waitAt(async::Clock::now());
    if (wait.count() <= 0) {
        m_pendingStart.cancel();
        async::detach(run(cubit), "start-up");
    } else {
        m_pendingStart.start(wait, [this, later = QPointer<splash::SplashCubit>(cubit)] {
            if (later && later == m_cubit)
                async::detach(run(later), "start-up");
        });
    }
    return cubit;
}

Future<void> RootView::run(splash::SplashCubit* cubit)
{
    // Entered before initialize, because releaseWhenDone takes a missing entry as done and would
    // delete a superseded sequence in the middle of its run.
    m_returned.insert(cubit, false);
    Future<void> started = cubit->initialize();
    std::exception_ptr failure;
    try {
        co_await guarded(this, started);
    } catch (...) {
        // Kept until the bookkeeping below is finished, so a failed start-up is marked as returned
        // too before the error travels on.
        failure = std::current_exception();
    }
    if (m_returned.contains(cubit)) {
        m_returned[cubit] = true;
        if (cubit != m_cubit)
            releaseWhenDone(cubit);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void RootView::releaseWhenDone(splash::SplashCubit* cubit)
{
    using State = splash::SplashCubit::State;
    const auto found = m_returned.constFind(cubit);
    // A failed start-up reports the error after its handling, which may outlast the
    // start-up itself; a successful one ends on its route.
    const bool done = found == m_returned.cend()
        || (found.value() && (cubit->state() == State::complete || cubit->state() == State::error));
    if (!done)
        return;
    m_returned.remove(cubit);
    // Disconnected first, so a late state change cannot call back into this object while the
    // deletion is pending.
    cubit->disconnect(this);
    cubit->deleteLater();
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

// A link with a host but no path becomes "/", which matches no route pattern, so the guard answers
// with the splash.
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
