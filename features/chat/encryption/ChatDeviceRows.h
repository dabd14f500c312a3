#pragma once

#include "services/analytics/models/AnalyticsValue.h"
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellum::corelink::crypto {
struct DeviceInfo;
} // namespace pellum::corelink::crypto

namespace pellum::chat {

//! \brief One of the user's chat devices as the chat security list draws it.
struct ChatDeviceRow
{
    QString deviceId;
    //! The display name without its parenthesised platform ending, or the device id when
    //! the device has no display name.
    QString name;
    //! The lower-cased word in parentheses that ends the display name; empty without one.
    QString platform;
    //! "smartphone", "computer" or "devices", and its glyph of the app's icon font.
    QString iconName;
    int glyph = 0;
    //! This is the device the program runs on.
    bool current = false;
    bool verified = false;

    bool operator==(const ChatDeviceRow&) const = default;
    //! Its members by name, for the views.
    QVariantMap toMap() const;
};

//! \a currentDeviceId is this device's id, none when the chat settings keep none.
ChatDeviceRow chatDeviceRow(const corelink::crypto::DeviceInfo& device, const std::optional<QString>& currentDeviceId);
QList<ChatDeviceRow> chatDeviceRows(const std::vector<corelink::crypto::DeviceInfo>& devices,
                                    const std::optional<QString>& currentDeviceId);

//! The properties of "chat_devices_viewed": `device_count`, `unverified_count` and, when
//! this device is among them, `is_current_verified`.
analytics::AnalyticsProperties chatDevicesViewedProperties(const QList<ChatDeviceRow>& rows);

//! One "•" for each character of \a key, its spaces too.
QString maskedRecoveryKey(const QString& key);

} // namespace pellum::chat
