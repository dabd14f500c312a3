#pragma once

#include "core/async/Future.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

namespace pellum::location {

//! What the user allowed the program of the device's position.
enum class LocationPermission { denied, deniedForever, whileInUse, always, unableToDetermine };

//! "denied", "deniedForever", "whileInUse", "always" or "unableToDetermine".
QString locationPermissionName(LocationPermission permission);

//! A position of the device and when it was measured.
struct DevicePosition
{
    double latitude = 0;
    double longitude = 0;
    QDateTime timestamp;
};

//! \brief The platform's geolocation: whether it is on, its permission, and positions.
class PositionSource
{
public:
    virtual ~PositionSource() = default;
    virtual async::Future<bool> isLocationServiceEnabled() = 0;
    virtual async::Future<LocationPermission> checkPermission() = 0;
    virtual async::Future<LocationPermission> requestPermission() = 0;
    //! A fresh position with high accuracy (a 100 m filter); may take long, the caller
    //! bounds the wait. Fails on an error of the platform's service.
    virtual async::Future<DevicePosition> currentPosition() = 0;
    //! The last position the platform knows, or none.
    virtual async::Future<std::optional<DevicePosition>> lastKnownPosition() = 0;
};

//! \brief No geolocation: the service is off. The desktop has none of its own.
class NoPositionSource final : public PositionSource
{
public:
    async::Future<bool> isLocationServiceEnabled() override;
    async::Future<LocationPermission> checkPermission() override;
    async::Future<LocationPermission> requestPermission() override;
    async::Future<DevicePosition> currentPosition() override;
    async::Future<std::optional<DevicePosition>> lastKnownPosition() override;
};

//! \brief A position source read from a JSON file, for development runs on a desktop
//! without geolocation:
//! `{"service": true, "permission": "whileInUse", "afterRequest": "whileInUse",
//!   "position": {"lat": 52.37, "lng": 4.89} or null (never answers),
//!   "lastKnown": {"lat": …, "lng": …, "ageSeconds": 60}}`.
//! The file is read again at each question about the service, so a run can change it; a
//! missing or unreadable file is a source whose service is off.
class FixturePositionSource final : public PositionSource
{
public:
    explicit FixturePositionSource(QString path);

    async::Future<bool> isLocationServiceEnabled() override;
    async::Future<LocationPermission> checkPermission() override;
    async::Future<LocationPermission> requestPermission() override;
    async::Future<DevicePosition> currentPosition() override;
    async::Future<std::optional<DevicePosition>> lastKnownPosition() override;

private:
    void load();

    QString m_path;
    bool m_service = false;
    LocationPermission m_permission = LocationPermission::denied;
    LocationPermission m_afterRequest = LocationPermission::denied;
    std::optional<DevicePosition> m_position;
    std::optional<DevicePosition> m_lastKnown;
};

//! \brief The device's position through a PositionSource: the service must be on and the
//! permission given (asked for once when it was denied); a fresh position is waited for
//! 15 s, after which a last known position under 15 minutes old stands in.
class DeviceLocation
{
public:
    static constexpr std::chrono::seconds kPositionLimit{15};
    static constexpr std::chrono::seconds kLastKnownAge{900};

    //! \a now is the wall clock the age of a last known position is measured by.
    DeviceLocation(std::shared_ptr<PositionSource> source, std::function<QDateTime()> now);

    //! None when the service is off, the permission refused or undeterminable, or no position
    //! came in time; an error of the source while waiting for a position is passed on.
    async::Future<std::optional<DevicePosition>> getCurrentPosition();

private:
    std::shared_ptr<PositionSource> m_source;
    std::function<QDateTime()> m_now;
};

} // namespace pellum::location
