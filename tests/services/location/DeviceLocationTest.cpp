// The device's position through a scripted position source on a fake clock: the service
// switch, the permission and its one request, the 15 s wait with the last known position
// standing in, and the current location the places service names from it.
#include "services/location/service/BackendLocationService.h"
#include "services/location/service/PositionSource.h"

#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "tests/support/LogCapture.h"

#include <nlohmann/json.hpp>

#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using location::DevicePosition;
using location::LocationPermission;
using namespace std::chrono_literals;

// The wall-clock time by which the age of a position is judged. It stands still while the fake
// clock advances, so an age set up in a test does not grow during the 15 s wait.
const QDateTime kNow = QDateTime(QDate(2026, 5, 4), QTime(12, 0), Qt::UTC);

//! A geolocation the test scripts; a fresh position answers only when the test says so.
class ScriptedPositionSource final : public location::PositionSource
{
public:
    bool service = true;
    LocationPermission permission = LocationPermission::whileInUse;
    // What the user answers when asked; it takes effect only once requestPermission is called.
    LocationPermission afterRequest = LocationPermission::whileInUse;
    std::optional<DevicePosition> lastKnown;
    int requests = 0;
    // One entry for each measurement asked for, left pending until the test completes it. Leaving
    // it alone is how a test plays a device that does not answer.
    std::vector<Completer<DevicePosition>> measuring;

    Future<bool> isLocationServiceEnabled() override { return Future<bool>::ready(service); }
    Future<LocationPermission> checkPermission() override { return Future<LocationPermission>::ready(permission); }
    // Stores the outcome as the current permission, so a check made after the request sees the
    // same state the request answered.
    Future<LocationPermission> requestPermission() override
    {
        ++requests;
        permission = afterRequest;
        return Future<LocationPermission>::ready(permission);
    }
    Future<DevicePosition> currentPosition() override
    {
        measuring.emplace_back();
        return measuring.back().future();
    }
    Future<std::optional<DevicePosition>> lastKnownPosition() override
    {
        return Future<std::optional<DevicePosition>>::ready(lastKnown);
    }
};

class DeviceLocationTest : public ::testing::Test
{
protected:
    // Runs meanwhile after the question is asked and before any time passes. The order matters:
    // the pending measurement that a test wants to complete does not exist earlier.
    std::optional<DevicePosition> locate(const std::function<void()>& meanwhile = {})
    {
        const Future<std::optional<DevicePosition>> asked = device.getCurrentPosition();
        if (meanwhile)
            meanwhile();
        EXPECT_TRUE(clock.advanceUntil([&] { return asked.isReady(); }, 60s)) << "the position never came";
        return asked.result();
    }

    async::FakeClock clock;
    std::shared_ptr<ScriptedPositionSource> source = std::make_shared<ScriptedPositionSource>();
    // Declared after source, which its initialiser reads; members are built in the order they are
    // declared.
    location::DeviceLocation device{source, [] { return kNow; }};
};

// Only plain denied leads to a request. The rows for deniedForever and unableToDetermine would be
// granted if asked, so their 0 requests and missing position show that the service did not try.
TEST_F(DeviceLocationTest, APositionNeedsTheServiceAndAPermission)
{
    const struct
    {
        bool service;
        LocationPermission before;
        LocationPermission after;
        bool located;
        int requests;
        const char* line;
    } cases[] = {
        {false, LocationPermission::whileInUse, LocationPermission::whileInUse, false, 0, "LOCATION DEVICE: Location services disabled"},
        {true, LocationPermission::denied, LocationPermission::denied, false, 1, "LOCATION DEVICE: Permission denied by user"},
        {true, LocationPermission::denied, LocationPermission::always, true, 1, "LOCATION DEVICE: Permission request result: always"},
        {true, LocationPermission::deniedForever, LocationPermission::always, false, 0, "LOCATION DEVICE: Permission permanently denied"},
        {true, LocationPermission::unableToDetermine, LocationPermission::always, false, 0,
         "LOCATION DEVICE: Permission status: unable to determine"},
        {true, LocationPermission::always, LocationPermission::denied, true, 0, "LOCATION DEVICE: Requesting current position from device..."},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so a line logged by an earlier row cannot satisfy this one.
        LogCapture log;
        source->service = c.service;
        source->permission = c.before;
        source->afterRequest = c.after;
        source->requests = 0;
        // Drops the completers of the row before, which are already settled and must not be
        // completed a second time by the loop below.
        source->measuring.clear();
        // In the rows that stop at the service or the permission nothing is being measured, so
        // this loop has nothing to complete and the look-up must end by itself.
        const auto found = locate([&] {
            for (auto& pending : source->measuring)
                pending.complete(DevicePosition{52.37, 4.89, kNow});
        });
        EXPECT_EQ(found.has_value(), c.located) << c.line;
        EXPECT_EQ(source->requests, c.requests) << c.line;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.line))) << c.line;
    }
}

// The last known position has to be younger than 15 minutes: 14 is used, exactly 15 is not.
// Without a usable one the answer is no value, and the time-out is not raised as an error.
TEST_F(DeviceLocationTest, AfterFifteenSecondsARecentLastKnownPositionStandsIn)
{
    const struct
    {
        std::optional<int> ageMinutes;
        bool used;
    } cases[] = {{14, true}, {15, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        LogCapture log;
        // An age of 14 minutes puts the position 840 s before kNow.
        source->lastKnown = c.ageMinutes ? std::optional(DevicePosition{1.5, 2.5, kNow.addSecs(-60 * *c.ageMinutes)})
                                         : std::nullopt;
        const Future<std::optional<DevicePosition>> asked = device.getCurrentPosition();
        // 14999 ms and then 1 ms more pin the wait to exactly 15 s. The measurement is left
        // pending throughout.
        clock.advance(14999ms);
        EXPECT_FALSE(asked.isReady());
        clock.advance(1ms);
        ASSERT_TRUE(asked.isReady());
        EXPECT_EQ(asked.result().has_value(), c.used);
        EXPECT_TRUE(log.contains(
            QStringLiteral("LOCATION DEVICE: getCurrentPosition timed out. Trying last known position fallback...")));
        if (c.used) {
            EXPECT_TRUE(log.contains(
                QStringLiteral("LOCATION DEVICE: Using cached last known position as fallback (age: 14m) [Lat: 1.5, Lng: 2.5]")));
        }
    }
}

// A source that fails is treated differently from one that is silent: the error is passed on at
// once, with no wait and no last known position standing in.
TEST_F(DeviceLocationTest, AnErrorOfTheSourceReachesTheCaller)
{
    const Future<std::optional<DevicePosition>> asked = device.getCurrentPosition();
    ASSERT_EQ(source->measuring.size(), 1u);
    source->measuring[0].completeError(std::make_exception_ptr(RecoverableError("sensor failed")));
    ASSERT_TRUE(clock.advanceUntil([&] { return asked.isReady(); }, 1s));
    EXPECT_TRUE(asked.hasError());
}

// The file says denied with whileInUse after the request, so a position can come out only if the
// permission was asked for and granted. Without a file the device answers no value and no error.
TEST(FixturePositionSource, ReadsItsFileAndIsOffWithoutOne)
{
    async::FakeClock clock;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(R"({"service": true, "permission": "denied", "afterRequest": "whileInUse",
                   "position": {"lat": 52.370216, "lng": 4.895168}, "lastKnown": {"lat": 1, "lng": 2, "ageSeconds": 60}})");
    file.close();
    auto fixture = std::make_shared<location::FixturePositionSource>(file.fileName());
    location::DeviceLocation device(fixture, [] { return QDateTime::currentDateTimeUtc(); });
    const auto found = device.getCurrentPosition();
    ASSERT_TRUE(clock.advanceUntil([&] { return found.isReady(); }, 1s));
    ASSERT_TRUE(found.result().has_value());
    // 52.370216 is the position entry of the file; the lastKnown latitude of 1 would mean that the
    // fallback was used.
    EXPECT_EQ(found.result()->latitude, 52.370216);

    location::DeviceLocation none(std::make_shared<location::FixturePositionSource>(QStringLiteral("/nonexistent/fixture.json")),
                                  [] { return QDateTime::currentDateTimeUtc(); });
    const auto nothing = none.getCurrentPosition();
    ASSERT_TRUE(clock.advanceUntil([&] { return nothing.isReady(); }, 1s));
    EXPECT_FALSE(nothing.result().has_value());
}

//! One reverse-geocoding procedure answering what the test sets, counting its calls.
struct GeocodeProcedure
{
    // Starts as an answer with no addresses, the case in which the coordinates have to serve as
    // the name.
    nlohmann::json answer = {{"results", nlohmann::json::array()}};
    int calls = 0;
    location::PlaceProcedureCall port()
    {
        return [this](QString, nlohmann::json) {
            ++calls;
            return Future<nlohmann::json>::ready(answer);
        };
    }
};

TEST(CurrentLocation, TheFirstAddressOfThePositionElseItsCoordinates)
{
    async::FakeClock clock;
    auto source = std::make_shared<ScriptedPositionSource>();
    GeocodeProcedure procedure;
    location::BackendLocationService places(procedure.port(),
                                            std::make_shared<location::DeviceLocation>(source, [] { return kNow; }));
    // Asks, supplies the measurement, then clears it so that the next round does not complete it
    // again. With the service switched off there is nothing to supply and the look-up ends with no
    // value.
    const auto located = [&] {
        const auto asked = places.getCurrentLocation();
        for (auto& pending : source->measuring)
            pending.complete(DevicePosition{52.370216, 4.895168, kNow});
        source->measuring.clear();
        EXPECT_TRUE(clock.advanceUntil([&] { return asked.isReady(); }, 5s));
        return asked.result();
    };
    const auto bare = located();
    ASSERT_TRUE(bare.has_value());
    // With no address found, the coordinates are written out as the name, and the location is
    // still filled in.
    EXPECT_EQ(bare->formattedAddress, QStringLiteral("(52.370216, 4.895168)"));
    ASSERT_TRUE(bare->location.has_value());
    EXPECT_EQ(bare->location->latitude, 52.370216);
    EXPECT_FALSE(bare->viewport.has_value());
    // An empty answer counts as an answer and is not tried again.
    EXPECT_EQ(procedure.calls, 1);

    // The same point is asked once more. It reaches the procedure because the empty answer before
    // was not cached, and the first of the two addresses is the one taken.
    procedure.answer = {{"results", {{{"formatted_address", "Dam 1, Amsterdam"}}, {{"formatted_address", "Amsterdam"}}}}};
    source->service = true;
    const auto named = located();
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->formattedAddress, QStringLiteral("Dam 1, Amsterdam"));

    // Without a position there is nothing to look up: the procedure is not called, and the address
    // found a moment ago for this point is not offered in its place.
    source->service = false;
    const int before = procedure.calls;
    EXPECT_FALSE(located().has_value());
    EXPECT_EQ(procedure.calls, before);
}

} // namespace
} // namespace pellum::test
