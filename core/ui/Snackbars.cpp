/*
 * Keeps a single current bar, identified by a growing number; 0 means there is none. The typed
 * calls and their script-facing twins fill in a Bar and end in show(), which announces it and
 * starts the timer that later calls remove(). Closing has two steps: dismiss() and runAction()
 * only mark the bar, whose text stays readable for the exit motion, and remove() then clears it.
 * Losing the last host also removes the bar.
 */
#include "core/ui/Snackbars.h"

#include "core/async/Clock.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlEngine>

namespace pellum::ui {

using std::chrono::milliseconds;

Snackbars::~Snackbars() = default;

Snackbars* Snackbars::create(QQmlEngine*, QJSEngine* js)
{
    return QmlProgramObjects::singleton<Snackbars>(js);
}

void Snackbars::show(Bar bar)
{
    if (m_id != 0)
        remove(m_id);
    // Before the window has put up its overlay there is nowhere to draw: drop the bar.
    if (!hostAttached())
        return;
    const milliseconds duration = bar.duration;
    m_bar = std::move(bar);
    // Numbering starts at 1, which leaves 0 free to mean that no bar is shown.
    m_id = m_nextId++;
    m_closing = false;
    emit changed();
    const int id = m_id;
    // QPointer turns null if the queue is destroyed before the timer fires. The timer also ends a
    // bar that is already closing, because closing leaves m_id unchanged.
    async::Clock::schedule(duration, [self = QPointer<Snackbars>(this), id] {
        if (self)
            self->remove(id); // a replaced bar's timer finds another id and does nothing
    });
}

void Snackbars::info(const QString& message, const QString& actionLabel, std::function<void()> onAction,
                     milliseconds duration)
{
    show({message, Info, Top, QStringLiteral("info_outline"), duration, actionLabel, std::move(onAction)});
}

void Snackbars::success(const QString& message, Position position)
{
    show({message, Success, position, QStringLiteral("check_circle_outline"), milliseconds(3000), {}, {}});
}

void Snackbars::warning(const QString& message, const QString& actionLabel, std::function<void()> onAction)
{
    show({message, Warning, Top, QStringLiteral("warning_amber"), milliseconds(4000), actionLabel,
          std::move(onAction)});
}

void Snackbars::error(const QString& message, const QString& actionLabel, std::function<void()> onAction)
{
    show({message, Error, Top, QStringLiteral("error_outline"), milliseconds(5000), actionLabel,
          std::move(onAction)});
}

// Anything that is not callable, such as the default argument, gives an empty function, so
// hasAction() stays false even with a label. A script failure comes back from call() as a value;
// throwing it lets runAction() handle it like a C++ failure.
std::function<void()> Snackbars::wrap(const QJSValue& callback) const
{
    if (!callback.isCallable())
        return {};
    return [callback]() mutable {
        const QJSValue result = callback.call();
        if (result.isError())
            throw RecoverableError(result.toString().toStdString());
    };
}

void Snackbars::showInfo(const QString& message, const QString& actionLabel, const QJSValue& onAction,
                         int durationMs)
{
    info(message, actionLabel, wrap(onAction), milliseconds(durationMs));
}

void Snackbars::showSuccess(const QString& message, int position)
{
    // Any number other than Bottom falls back to Top, so a script cannot store a position outside
    // the enum.
    success(message, position == Bottom ? Bottom : Top);
}

void Snackbars::showWarning(const QString& message, const QString& actionLabel, const QJSValue& onAction)
{
    warning(message, actionLabel, wrap(onAction));
}

void Snackbars::showError(const QString& message, const QString& actionLabel, const QJSValue& onAction)
{
    error(message, actionLabel, wrap(onAction));
}

void Snackbars::dismiss(int id)
{
    // A bar without an action label lets input through and has no closing phase; it stays until
    // remove().
    if (id != m_id || m_closing || passThrough())
        return;
    m_closing = true;
    emit changed();
}

void Snackbars::runAction(int id)
{
    if (id != m_id || m_closing || !hasAction())
        return;
    // Set before the action runs, so a second press finds the bar closing and returns above.
    m_closing = true;
    emit changed();
    try {
        m_bar.onAction();
    } catch (const std::exception& e) {
        // The bar closes all the same; the failure belongs to the uncaught-error handler.
        qCWarning(lcUi) << "Snackbar action failed:" << e.what();
        ErrorReporting::captureException(std::current_exception());
    }
}

void Snackbars::remove(int id)
{
    // Id 0 needs its own test: with no bar shown m_id is 0 too, and remove(0) would match and emit
    // changed() for nothing.
    if (id == 0 || id != m_id)
        return;
    m_id = 0;
    m_closing = false;
    m_bar = Bar{};
    emit changed();
}

void Snackbars::setHost(bool attached)
{
    const bool before = hostAttached();
    // Hosts are counted: when one of two detaches, the count goes from 2 to 1 and the bar stays.
    // The lower bound keeps a surplus detach from cancelling the next attach.
    m_hosts = std::max(0, m_hosts + (attached ? 1 : -1));
    if (!hostAttached() && m_id != 0)
        remove(m_id);
    if (before != hostAttached())
        emit hostAttachedChanged();
}

} // namespace pellum::ui
