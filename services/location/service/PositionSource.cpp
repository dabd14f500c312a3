/*
 * Finds the device's position through a replaceable source, of which two are defined here: one
 * that has no position and one that plays back a JSON file. DeviceLocation hands its source and
 * clock to a coroutine that asks in a fixed order: service, permission, fresh position, last known
 * position. A refusal at the first two steps ends it with none, and only a timeout of the fresh
 * position leads to the last known one. The file source loads its state when asked about the
 * service, so that question has to come first.
 */
#include "services/location/service/PositionSource.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <stdexcept>

namespace pellum::location {

using async::Future;

QString locationPermissionName(LocationPermission permission)
{
    switch (permission) {
    case LocationPermission::denied: return QStringLiteral("denied");
    case LocationPermission::deniedForever: return QStringLiteral("deniedForever");
    case LocationPermission::whileInUse: return QStringLiteral("whileInUse");
    case LocationPermission::always: return QStringLiteral("always");
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case LocationPermission::unableToDetermine: break;
    }
    return QStringLiteral("unableToDetermine");
}

Future<bool> NoPositionSource::isLocationServiceEnabled()
{
    return Future<bool>::ready(false);
}

Future<LocationPermission> NoPositionSource::checkPermission()
{
    return Future<LocationPermission>::ready(LocationPermission::unableToDetermine);
}

Future<LocationPermission> NoPositionSource::requestPermission()
{
    return Future<LocationPermission>::ready(LocationPermission::unableToDetermine);
}

Future<DevicePosition> NoPositionSource::currentPosition()
{
    // DeviceLocation does not get this far with this source, since it stops at the disabled
    // service.
    return Future<DevicePosition>::failed(std::make_exception_ptr(std::runtime_error("no location service")));
}

Future<std::optional<DevicePosition>> NoPositionSource::lastKnownPosition()
{
    return Future<std::optional<DevicePosition>>::ready(std::nullopt);
}

namespace position_source {

// The inverse of locationPermissionName(), found by comparing names, so the two cannot drift
// apart. A missing or misspelt name gives unableToDetermine, which DeviceLocation treats as a
// refusal.
LocationPermission permissionNamed(const QString& name)
{
    for (const LocationPermission p : {LocationPermission::denied, LocationPermission::deniedForever,
                                       LocationPermission::whileInUse, LocationPermission::always})
        if (locationPermissionName(p) == name)
            return p;
    return LocationPermission::unableToDetermine;
}

std::optional<DevicePosition> positionOf(const QJsonValue& value, const QDateTime& now)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    // Both coordinates must be JSON numbers; a position with only one of them counts as no
    // position.
    if (!o.value(QStringLiteral("lat")).isDouble() || !o.value(QStringLiteral("lng")).isDouble())
        return std::nullopt;
    // An age of 60 gives a timestamp one minute before `now`; a missing or fractional age counts
    // as 0, that is, measured just now.
    const qint64 age = o.value(QStringLiteral("ageSeconds")).toInteger(0);
    return DevicePosition{o.value(QStringLiteral("lat")).toDouble(), o.value(QStringLiteral("lng")).toDouble(),
                          now.addSecs(-age)};
}

} // namespace position_source

FixturePositionSource::FixturePositionSource(QString path) : m_path(std::move(path)) {}

// Replaces the whole state at once. A file that cannot be opened or parsed gives an empty object,
// hence service off, permission undeterminable and no positions.
void FixturePositionSource::load()
{
    QFile file(m_path);
    const QJsonObject fixture =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_service = fixture.value(QStringLiteral("service")).toBool(false);
    // This also undoes an earlier requestPermission(), whose result lasts only until the next
    // load.
    m_permission = position_source::permissionNamed(fixture.value(QStringLiteral("permission")).toString());
    // Without "afterRequest", asking changes nothing: a "denied" permission stays denied.
    m_afterRequest = fixture.contains(QStringLiteral("afterRequest"))
                         ? position_source::permissionNamed(fixture.value(QStringLiteral("afterRequest")).toString())
                         : m_permission;
    m_position = position_source::positionOf(fixture.value(QStringLiteral("position")), now);
    m_lastKnown = position_source::positionOf(fixture.value(QStringLiteral("lastKnown")), now);
}

Future<bool> FixturePositionSource::isLocationServiceEnabled()
{
    // The only place that loads; the other methods answer from what was read here, or from the
    // member defaults before the first load.
    load();
    return Future<bool>::ready(m_service);
}

Future<LocationPermission> FixturePositionSource::checkPermission()
{
    return Future<LocationPermission>::ready(m_permission);
}

Future<LocationPermission> FixturePositionSource::requestPermission()
{
    m_permission = m_afterRequest;
    return Future<LocationPermission>::ready(m_permission);
}

Future<DevicePosition> FixturePositionSource::currentPosition()
{
    if (!m_position)
        return async::Completer<DevicePosition>().future(); // never answers: the wait runs out
    DevicePosition position = *m_position;
    // A fresh position is stamped at the time of asking, so an "ageSeconds" in the file's
    // "position" has no effect.
    position.timestamp = QDateTime::currentDateTimeUtc();
    return Future<DevicePosition>::ready(position);
}

Future<std::optional<DevicePosition>> FixturePositionSource::lastKnownPosition()
{
    return Future<std::optional<DevicePosition>>::ready(m_lastKnown);
}

// A null source is replaced, so m_source can be used without a check. The clock must be callable,
// as it is used to judge a last known position.
DeviceLocation::DeviceLocation(std::shared_ptr<PositionSource> source, std::function<QDateTime()> now)
    : m_source(source ? std::move(source) : std::make_shared<NoPositionSource>()), m_now(std::move(now))
{
}

namespace position_source {

// Works on its own copies of the source and clock, so the DeviceLocation may go away while an
// answer is awaited.
Future<std::optional<DevicePosition>> currentPosition(std::shared_ptr<PositionSource> source,
                                                       std::function<QDateTime()> now)
{
    Future<bool> enabled = source->isLocationServiceEnabled();
    if (!co_await enabled) {
        qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Location services disabled";
        co_return std::nullopt;
    }
    Future<LocationPermission> checking = source->checkPermission();
    LocationPermission permission = co_await checking;
    qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Permission status: " + locationPermissionName(permission);
    // Only a plain denial is asked about, and only once. The switch below then judges whichever
    // answer is the latest: denied, then whileInUse after the request, goes on to measuring.
    if (permission == LocationPermission::denied) {
        Future<LocationPermission> requesting = source->requestPermission();
        permission = co_await requesting;
        qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Permission request result: " + locationPermissionName(permission);
    }
    switch (permission) {
    case LocationPermission::denied:
        qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Permission denied by user";
        co_return std::nullopt;
    case LocationPermission::deniedForever:
        qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Permission permanently denied";
        co_return std::nullopt;
    case LocationPermission::unableToDetermine:
        qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Permission status: unable to determine";
        co_return std::nullopt;
    case LocationPermission::whileInUse:
    case LocationPermission::always: break;
    }
    qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: Requesting current position from device...";
    try {
        Future<DevicePosition> measuring =
            async::withTimeout(source->currentPosition(), DeviceLocation::kPositionLimit, "no position in time");
        const DevicePosition position = co_await measuring;
        // Catches nothing but the timeout: another error of the source leaves the coroutine and
        // reaches the caller, without trying the last known position.
        co_return position;
    } catch (const TimeoutError&) {
    }
    qCInfo(lcPlaces).noquote() << "LOCATION DEVICE: getCurrentPosition timed out. Trying last known position fallback...";
    // Stands after the try block because co_await is not allowed inside a catch handler; the empty
    // handler simply falls through to here.
    Future<std::optional<DevicePosition>> last = source->lastKnownPosition();
    const std::optional<DevicePosition> known = co_await last;
    // secsTo() gives 0 for an invalid time, so without this check a position of unknown age would
    // pass as brand new.
    if (!known || !known->timestamp.isValid())
        co_return std::nullopt;
    const qint64 age = known->timestamp.secsTo(now());
    // The limit itself is already too old: 899 seconds is accepted and logged as 14m, 900 is
    // refused.
    if (age >= DeviceLocation::kLastKnownAge.count())
        co_return std::nullopt;
    qCInfo(lcPlaces).noquote() << QStringLiteral("LOCATION DEVICE: Using cached last known position as fallback (age: %1m) "
                                                 "[Lat: %2, Lng: %3]")
                                      .arg(age / 60)
                                      .arg(known->latitude, 0, 'g', 17)
                                      .arg(known->longitude, 0, 'g', 17);
    co_return known;
}

} // namespace position_source

Future<std::optional<DevicePosition>> DeviceLocation::getCurrentPosition()
{
    return position_source::currentPosition(m_source, m_now);
}

} // namespace pellum::location
