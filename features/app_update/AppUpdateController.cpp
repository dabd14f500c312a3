/*
 * Connects the update service with its views. The getters read the service when one is set and
 * otherwise report up to date and empty versions. showDialog keeps a completer in m_pending and
 * emits the request; answerDialog settles that completer, whose presence is also what dialogOpen
 * reports.
 */
#include "features/app_update/AppUpdateController.h"

#include "core/async/Async.h"
#include "services/app_update/AppUpdateService.h"

#include <QtCore/QMetaMethod>

namespace pellum::app_update {

AppUpdateController::AppUpdateController(QObject* parent) : QObject(parent) {}

void AppUpdateController::setService(AppUpdateService* service)
{
    m_service = service;
    emit changed();
}

QString AppUpdateController::status() const
{
    return statusName(m_service ? m_service->status() : AppUpdateStatus::upToDate);
}

QString AppUpdateController::installedVersion() const
{
    return m_service ? m_service->installedVersion() : QString();
}

QString AppUpdateController::latestVersion() const
{
    return m_service ? m_service->latestVersion() : QString();
}

Future<std::optional<bool>> AppUpdateController::showDialog(const QString& latest)
{
    static const QMetaMethod requested = QMetaMethod::fromSignal(&AppUpdateController::dialogRequested);
    if (!isSignalConnected(requested))
        return Future<std::optional<bool>>::ready(std::nullopt);
    // One dialog at a time: a second request settles the first as dismissed.
    if (m_pending)
        m_pending->complete(std::nullopt);
    m_pending.emplace();
    Future<std::optional<bool>> answer = m_pending->future();
    emit dialogOpenChanged();
    emit dialogRequested(latest);
    return answer;
}

void AppUpdateController::answerDialog(const QVariant& answer)
{
    if (!m_pending)
        return;
    // The completer is moved out and m_pending emptied before anyone is told, so views read
    // dialogOpen as false and a continuation that asks for another dialog starts from a clear
    // state.
    Completer<std::optional<bool>> pending = std::move(*m_pending);
    m_pending.reset();
    emit dialogOpenChanged();
    // Only a real bool counts as a choice: false stays false, while null, undefined or a string
    // becomes nullopt.
    pending.complete(answer.typeId() == QMetaType::Bool ? std::optional<bool>(answer.toBool()) : std::nullopt);
}

void AppUpdateController::promptIfAvailable()
{
    if (m_service)
        async::detach(m_service->promptIfAvailable(), "APP UPDATE: prompt");
}

void AppUpdateController::openUpdate(const QJSValue& done)
{
    if (!m_service) {
        // done is called even without a service, so the caller is not left waiting.
        if (done.isCallable())
            done.call();
        return;
    }
    Future<void> open = m_service->openUpdate();
    open.onComplete([done] {
        if (done.isCallable())
            done.call();
    });
}

QString AppUpdateController::t(const QString& key, const QString& arg) const
{
    if (!m_texts)
        return key;
    return m_texts(key, arg.isNull() ? QStringList() : QStringList{arg});
}

} // namespace pellum::app_update
