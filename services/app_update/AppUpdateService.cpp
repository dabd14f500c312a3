#include "services/app_update/AppUpdateService.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

namespace pellum::app_update {
namespace {

// Download addresses come from the backend row; only a secure web address is handed to
// the browser, never another scheme (file:, custom handlers) that could start a program.
bool isSafeDownload(const QUrl& url)
{
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty();
}

} // namespace

AppUpdateService::AppUpdateService(AppUpdatePorts ports)
    : lifecycle::Initializer("AppUpdateService"), m_ports(std::move(ports))
{
}

Future<void> AppUpdateService::onInitialize()
{
    Future<void> run = check();
    co_await run;
}

Future<void> AppUpdateService::check()
{
    try {
        if (m_ports.prepareBackend) {
            Future<void> prepare = m_ports.prepareBackend();
            co_await prepare;
        }
        Future<void> work = runCheck();
        Future<void> run = async::withTimeout(work, kCheckLimit, "APP UPDATE: check timed out");
        co_await run;
    } catch (const std::exception&) {
        qCInfo(lcAppUpdate).noquote() << logging::text("check failed, continuing");
        m_abandoned = true;
        m_status = AppUpdateStatus::upToDate;
    }
    if (m_ports.checked)
        m_ports.checked();
}

Future<void> AppUpdateService::runCheck()
{
    const QString installed = m_ports.installedVersion();
    Future<std::optional<QJsonValue>> request = m_ports.fetchPolicyRow();
    const std::optional<QJsonValue> row = co_await request;
    // An answer after the time limit comes too late: the user has been let through.
    if (m_abandoned)
        co_return;
    const std::optional<AppUpdatePolicy> policy = row ? AppUpdatePolicy::fromRow(*row, kPlatform) : std::nullopt;
    if (!policy)
        co_return;
    m_installed = installed;
    m_latest = policy->latest;
    m_downloadUrl = policy->url;
    m_status = policy->statusFor(installed);
    qCInfo(lcAppUpdate).noquote() << logging::text(("installed " + installed + ", latest " + policy->latest + ", min " + policy->min
                            + " -> AppUpdateStatus." + statusName(m_status))
                               .toStdString());
    if (m_status == AppUpdateStatus::required && m_ports.track)
        m_ports.track(analytics::AnalyticsEvent::updateGateShown, eventProperties());
}

Future<void> AppUpdateService::promptIfAvailable()
{
    if (m_prompted || m_status != AppUpdateStatus::available)
        co_return;
    m_prompted = true;
    if (m_ports.skippedVersion && m_ports.skippedVersion() == m_latest)
        co_return;
    if (m_ports.track)
        m_ports.track(analytics::AnalyticsEvent::updateGateShown, eventProperties());
    Future<std::optional<bool>> dialog = m_ports.showDialog(m_latest);
    const std::optional<bool> answer = co_await dialog;
    if (answer == true) {
        Future<void> open = openUpdate();
        co_await open;
        co_return;
    }
    if (m_ports.track)
        m_ports.track(analytics::AnalyticsEvent::updateGateActed, eventProperties(QStringLiteral("later")));
    if (m_ports.setSkippedVersion)
        m_ports.setSkippedVersion(m_latest);
}

QUrl AppUpdateService::downloadUrl() const
{
    if (m_downloadUrl) {
        const QUrl given(*m_downloadUrl);
        if (isSafeDownload(given))
            return given;
        qCInfo(lcAppUpdate).noquote() << logging::text(("ignoring download address that is not https: " + *m_downloadUrl).toStdString());
    }
    return QUrl(m_ports.builtInUrl);
}

Future<void> AppUpdateService::openUpdate()
{
    const QUrl address = downloadUrl();
    if (m_ports.track)
        m_ports.track(analytics::AnalyticsEvent::updateGateActed, eventProperties(QStringLiteral("update")));
    if (!isSafeDownload(address) || !m_ports.openUrl || !m_ports.openUrl(address))
        qCInfo(lcAppUpdate).noquote() << logging::text(("could not open " + address.toString()).toStdString());
    co_return;
}

analytics::AnalyticsProperties AppUpdateService::eventProperties(std::optional<QString> action) const
{
    analytics::AnalyticsProperties properties{{QStringLiteral("kind"), statusName(m_status)},
                                              {QStringLiteral("installed_version"), m_installed},
                                              {QStringLiteral("latest_version"), m_latest}};
    if (action)
        properties.set(QStringLiteral("action"), *action);
    return properties;
}

} // namespace pellum::app_update
