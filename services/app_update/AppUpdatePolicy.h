#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QString>

#include <optional>

namespace pellum::app_update {

enum class AppUpdateStatus { upToDate, available, required };

//! "upToDate", "available" or "required".
QString statusName(AppUpdateStatus status);

//! \brief The newest and the oldest allowed version the backend publishes for a platform.
struct AppUpdatePolicy
{
    QString latest;
    QString min;
    //! Absent when the row gives none (or an empty one).
    std::optional<QString> url;

    //! The policy of \a platform in the row's `data_b`, or none when it is not usable.
    static std::optional<AppUpdatePolicy> fromRow(const QJsonValue& data, const QString& platform);
    AppUpdateStatus statusFor(const QString& installed) const;
    //! Compares the first three numeric pieces; build metadata after "+" and a fourth
    //! piece are ignored, a piece that is not a number counts as 0.
    static int compareVersions(const QString& a, const QString& b);
};

} // namespace pellum::app_update
