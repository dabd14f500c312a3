/*
 * Turns device records into the rows of the device list, reading the platform out of the display
 * name and choosing an icon from it. The usage figures are then counted from the finished rows, so
 * they agree with what the list shows.
 */
#include "features/chat/encryption/ChatDeviceRows.h"

#include "corelink/crypto/CryptoRecords.h"

#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::chat {

namespace {

struct PlatformIcon
{
    const char* name;
    int glyph;
};

// Expects the platform in lower case. An empty or unknown one gets the general "devices" icon.
PlatformIcon iconFor(const QString& platform)
{
    if (platform == QLatin1String("android") || platform == QLatin1String("ios"))
        return {"smartphone", 57589};
    if (platform == QLatin1String("macos") || platform == QLatin1String("windows")
        || platform == QLatin1String("linux"))
        return {"computer", 57345};
    return {"devices", 57443};
}

} // namespace

QVariantMap ChatDeviceRow::toMap() const
{
    return {{QStringLiteral("deviceId"), deviceId}, {QStringLiteral("name"), name},
            {QStringLiteral("platform"), platform}, {QStringLiteral("iconName"), iconName},
            {QStringLiteral("glyph"), glyph},       {QStringLiteral("current"), current},
            {QStringLiteral("verified"), verified}};
}

ChatDeviceRow chatDeviceRow(const corelink::crypto::DeviceInfo& device, const std::optional<QString>& currentDeviceId)
{
    // Matches one word in parentheses at the very end: "Desktop (Linux)" gives the platform
    // "linux" and the name "Desktop". "Desktop (Linux 6)" doesn't match, because \w takes no
    // space, and keeps its full name. Being static, the pattern is built once.
    static const QRegularExpression ending(QStringLiteral("\\s*\\((\\w+)\\)$"));
    ChatDeviceRow row;
    row.deviceId = QString::fromStdString(device.deviceId);
    const QString displayName = device.displayName ? QString::fromStdString(*device.displayName) : QString();
    row.name = displayName;
    if (const QRegularExpressionMatch match = ending.match(displayName); match.hasMatch()) {
        row.platform = match.captured(1).toLower();
        // The match includes the white space before the parenthesis, so the name is left without a
        // trailing space.
        row.name = displayName.left(match.capturedStart(0));
    }
    // Tests whether a display name exists, not whether it is empty, so the id stands in only for a
    // missing one.
    if (!device.displayName)
        row.name = row.deviceId;
    const PlatformIcon icon = iconFor(row.platform);
    row.iconName = QString::fromLatin1(icon.name);
    row.glyph = icon.glyph;
    // Without a known current id no row is marked as current.
    row.current = currentDeviceId && *currentDeviceId == row.deviceId;
    row.verified = device.countsAsVerified();
    return row;
}

QList<ChatDeviceRow> chatDeviceRows(const std::vector<corelink::crypto::DeviceInfo>& devices,
                                    const std::optional<QString>& currentDeviceId)
{
    QList<ChatDeviceRow> rows;
    rows.reserve(qsizetype(devices.size()));
    for (const auto& device : devices)
        rows.append(chatDeviceRow(device, currentDeviceId));
    return rows;
}

// Three rows with one unverified give a device_count of 3 and an unverified_count of 1.
analytics::AnalyticsProperties chatDevicesViewedProperties(const QList<ChatDeviceRow>& rows)
{
    const auto unverified = std::count_if(rows.begin(), rows.end(), [](const ChatDeviceRow& r) { return !r.verified; });
    analytics::AnalyticsProperties properties{{"device_count", static_cast<long long>(rows.size())},
                                              {"unverified_count", static_cast<long long>(unverified)}};
    const auto current = std::find_if(rows.begin(), rows.end(), [](const ChatDeviceRow& r) { return r.current; });
    // The property is left out when no row is current, which keeps "unknown" apart from "not
    // verified".
    if (current != rows.end())
        properties.set("is_current_verified", current->verified);
    return properties;
}

// The length is counted in UTF-16 units, and an empty key gives an empty mask.
QString maskedRecoveryKey(const QString& key)
{
    return QString(key.size(), QChar(0x2022));
}

} // namespace pellum::chat
