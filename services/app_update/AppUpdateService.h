#pragma once

#include "services/analytics/models/AnalyticsTrack.h"

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "services/app_update/AppUpdatePolicy.h"

#include <QtCore/QJsonValue>
#include <QtCore/QUrl>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

namespace pellum::app_update {

//! \brief What the update check needs from the rest of the program.
struct AppUpdatePorts
{
    //! Starts the backend client the row is read through; none when nothing to start.
    std::function<Future<void>()> prepareBackend;
    //! The `data_b` of the `config.config` row "app_update", or none when there is no row.
    std::function<Future<std::optional<QJsonValue>>()> fetchPolicyRow;
    //! The installed package version, without build number.
    std::function<QString()> installedVersion;
    std::function<std::optional<QString>()> skippedVersion;
    std::function<void(std::optional<QString>)> setSkippedVersion;
    //! Shows the update dialog for a version: true download, false later, none dismissed.
    std::function<Future<std::optional<bool>>(QString latest)> showDialog;
    //! Opens an address in the browser; false when the system refuses.
    std::function<bool(const QUrl&)> openUrl;
    //! Where the prompt's product events go; unset, nowhere.
    analytics::AnalyticsTrack track;
    //! Told once the check has ended, whatever it found.
    std::function<void()> checked;
    //! The built-in download address.
    QString builtInUrl;
};

//! \brief Reads the published update policy once and decides whether this build may run.
//!
//! A check that fails or takes longer than 4 s never blocks: the status stays upToDate.
class AppUpdateService : public lifecycle::Initializer
{
public:
    static constexpr auto kCheckLimit = std::chrono::milliseconds(4000);
    static inline const QString kPlatform = QStringLiteral("macos");

    explicit AppUpdateService(AppUpdatePorts ports);

    //! Never fails: a failed or slow check leaves the status upToDate.
    Future<void> check();
    //! Shows the dialog once per run when a newer version exists and was not skipped.
    Future<void> promptIfAvailable();
    //! Opens the download address; only https addresses, else the built-in one.
    Future<void> openUpdate();

    AppUpdateStatus status() const { return m_status; }
    const QString& installedVersion() const { return m_installed; }
    const QString& latestVersion() const { return m_latest; }
    //! The address openUpdate opens.
    QUrl downloadUrl() const;
    bool prompted() const { return m_prompted; }

protected:
    //! The check; initialisation succeeds whatever the check finds.
    Future<void> onInitialize() override;

private:
    Future<void> runCheck();
    //! The status, the installed and the latest version, then \a action when given.
    analytics::AnalyticsProperties eventProperties(std::optional<QString> action = std::nullopt) const;

    AppUpdatePorts m_ports;
    AppUpdateStatus m_status = AppUpdateStatus::upToDate;
    QString m_installed;
    QString m_latest;
    std::optional<QString> m_downloadUrl;
    bool m_prompted = false;
    bool m_abandoned = false;
};

} // namespace pellum::app_update
