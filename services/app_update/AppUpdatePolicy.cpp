/*
 * Reads the update rule of one platform from a backend row and compares the installed version with
 * it. A row of the wrong shape gives no policy at all instead of a partly filled one.
 */
#include "services/app_update/AppUpdatePolicy.h"

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

#include <array>

namespace pellum::app_update {
namespace {

// Reads up to three numbers and ignores what follows a plus sign: "1.4.2+57" gives 1, 4, 2.
// Missing or unreadable pieces count as 0, so "3.x" gives 3, 0, 0.
std::array<long long, 3> numbersOf(const QString& version)
{
    const QStringList pieces = version.section(u'+', 0, 0).split(u'.');
    std::array<long long, 3> out{0, 0, 0};
    for (qsizetype i = 0; i < 3 && i < pieces.size(); ++i) {
        bool ok = false;
        const long long n = pieces.at(i).trimmed().toLongLong(&ok);
        out[static_cast<std::size_t>(i)] = ok ? n : 0;
    }
    return out;
}

} // namespace

QString statusName(AppUpdateStatus status)
{
    switch (status) {
    case AppUpdateStatus::available: return QStringLiteral("available");
    case AppUpdateStatus::required: return QStringLiteral("required");
    case AppUpdateStatus::upToDate: break;
    }
    return QStringLiteral("upToDate");
}

std::optional<AppUpdatePolicy> AppUpdatePolicy::fromRow(const QJsonValue& data, const QString& platform)
{
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue entry = data.toObject().value(platform);
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QJsonValue latest = object.value(QStringLiteral("latest"));
    const QJsonValue min = object.value(QStringLiteral("min"));
    // Both versions are needed; the url may be missing or empty and then stays unset.
    if (!latest.isString() || !min.isString())
        return std::nullopt;
    AppUpdatePolicy policy{latest.toString(), min.toString(), std::nullopt};
    const QJsonValue url = object.value(QStringLiteral("url"));
    if (url.isString() && !url.toString().isEmpty())
        policy.url = url.toString();
    return policy;
}

AppUpdateStatus AppUpdatePolicy::statusFor(const QString& installed) const
{
    // The minimum is tested first, so a version below both is required, not merely available.
    if (compareVersions(installed, min) < 0)
        return AppUpdateStatus::required;
    if (compareVersions(installed, latest) < 0)
        return AppUpdateStatus::available;
    return AppUpdateStatus::upToDate;
}

int AppUpdatePolicy::compareVersions(const QString& a, const QString& b)
{
    const auto x = numbersOf(a);
    const auto y = numbersOf(b);
    // The first differing number decides, compared as a number: 1.9.0 is below 1.10.0.
    for (std::size_t i = 0; i < 3; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return 0;
}

} // namespace pellum::app_update
