/*
 * Runs one log-out at a time, from the analytics event through the session's sign-out to the
 * signedOut signal. When changes are unsent, the session calls back into askUnsent, and the
 * coroutine stays suspended until QML answers through answerUnsent. The running flag spans all of
 * this, including the wait for the user.
 */
#include "features/onboarding/LogoutAction.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/ui/ProvidedPorts.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

#include <utility>

namespace pellum::onboarding {

LogoutAction::LogoutAction(QObject* parent)
    : QObject(parent), m_envFromEngine(true), m_unsent([this] { emit unsentChanged(); })
{
}

LogoutAction::LogoutAction(OnboardingEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_unsent([this] { emit unsentChanged(); })
{
}

LogoutAction::~LogoutAction() = default;

void LogoutAction::componentComplete()
{
    // One that QML made knows its engine by now.
    if (std::exchange(m_envFromEngine, false))
        ui::takeProvidedPorts(*this, m_env);
}

Future<bool> LogoutAction::askUnsent(int unsent)
{
    return m_unsent.ask(unsent);
}

void LogoutAction::answerUnsent(bool leave)
{
    m_unsent.answer(leave);
}

void LogoutAction::start()
{
    if (m_running)
        return;
    async::detach(run(), "onboarding logout");
}

Future<void> LogoutAction::run()
{
    // Repeats the check in start because run is public and can be awaited directly; a second call
    // completes without signing out.
    if (m_running)
        co_return;
    m_running = true;
    emit runningChanged();
    try {
        if (m_env.track)
            m_env.track(analytics::AnalyticsEvent::userSignedOut,
                        {{QStringLiteral("surface"), QStringLiteral("onboarding")}, {QStringLiteral("reason"), QStringLiteral("user")}});
        if (!m_env.session)
            throw StateError("no session");
        QPointer<LogoutAction> asker(this);
        Future<bool> out = m_env.session->logoutConfirming([asker](int unsent) {
            // The session may ask after this action is gone; the answer is then false, which means
            // stay.
            return asker ? asker->askUnsent(unsent) : Future<bool>::ready(false);
        });
        const bool left = co_await guarded(this, out);
        if (!left) {
            m_running = false;
            emit runningChanged();
            co_return;
        }
        // Whoever hears of the sign-out may close this action.
        QPointer<LogoutAction> self(this);
        emit signedOut();
        // Once the action is destroyed, no member may be touched, so the closing flag and signal
        // are skipped.
        if (!self)
            co_return;
    } catch (...) {
        qCDebug(lcOnboarding).noquote() << "Logout error: " + QString::fromStdString(errorText(std::current_exception()));
    }
    m_running = false;
    emit runningChanged();
}

} // namespace pellum::onboarding
