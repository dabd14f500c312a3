/*
 * Checks the map's camera arithmetic, the text and equality of its value types, and the opening of
 * a location in an external map page. The camera functions are static and take the markers as
 * arguments, so they are tested without a map. The launcher works through an opener interface,
 * which a recording fake replaces so that no browser starts. The last test covers how an object
 * reaches the opener provided to its QML engine.
 */
#include "core/ui/MapCamera.h"
#include "core/ui/MapLauncher.h"
#include "core/ui/QmlProgramObjects.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>

#include <gtest/gtest.h>

#include <stdexcept>

using pellum::ui::MapCamera;
using pellum::ui::MapCoordinate;
using pellum::ui::MapLauncher;
using pellum::ui::MapMarker;
using pellum::ui::UrlOpener;

namespace {

TEST(MapCamera, InitialCenter)
{
    // Without markers or a given centre the map starts at 0, 0. Two markers give their midpoint,
    // (10 + 30) / 2 = 20 and (20 + 40) / 2 = 30, and a given centre wins over the markers.
    EXPECT_EQ(MapCamera::initialCenter({}, std::nullopt), (MapCoordinate{0, 0}));
    EXPECT_EQ(MapCamera::initialCenter({{"a", 5, 6}}, std::nullopt), (MapCoordinate{5, 6}));
    EXPECT_EQ(MapCamera::initialCenter({{"a", 10, 20}, {"b", 30, 40}}, std::nullopt), (MapCoordinate{20, 30}));
    EXPECT_EQ(MapCamera::initialCenter({{"a", 10, 20}}, MapCoordinate{1, 2}), (MapCoordinate{1, 2}));
}

TEST(MapCamera, FitsMarkersWithAMargin)
{
    // Both spans are 20 degrees and the box grows by 1.6, or 8 percent of the span, on each side:
    // 10 - 1.6 = 8.4 and 30 + 1.6 = 31.6.
    const auto bounds = MapCamera::fitBounds({{"a", 10, 20}, {"b", 30, 40}});
    EXPECT_DOUBLE_EQ(bounds.southWest.lat, 8.4);
    EXPECT_DOUBLE_EQ(bounds.southWest.lng, 18.4);
    EXPECT_DOUBLE_EQ(bounds.northEast.lat, 31.6);
    EXPECT_DOUBLE_EQ(bounds.northEast.lng, 41.6);
}

TEST(MapCamera, FollowsTheMarkers)
{
    using Follow = MapCamera::Follow;
    struct Case
    {
        const char* name;
        QList<MapMarker> previous;
        QList<MapMarker> next;
        bool ready;
        Follow expected;
    };
    const QList<MapMarker> one{{"a", 1, 2}};
    const QList<MapMarker> moved{{"a", 1, 3}};
    const QList<MapMarker> two{{"a", 1, 2}, {"b", 3, 4}};
    // A single marker moves the camera only if its position changed. That takes a comparison of
    // coordinates, because two markers with the same id count as equal even when they are apart.
    // Several markers are fitted again even if the list is the same.
    const Case cases[] = {
        {"notReady", {}, one, false, Follow::Nothing},
        {"firstMarker", {}, one, true, Follow::MoveToMarker},
        {"sameMarker", one, one, true, Follow::Nothing},
        {"markerMoved", one, moved, true, Follow::MoveToMarker},
        {"several", two, two, true, Follow::FitMarkers},
        {"none", one, {}, true, Follow::Nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapCamera::follow(c.previous, c.next, c.ready), c.expected) << c.name;
}

TEST(MapCoordinate, TextAndEquality)
{
    // Whole numbers keep a decimal, so 48 is written as 48.0.
    EXPECT_EQ(MapCoordinate({48, 2.2945}).toString(), "AppMapCoordinate(lat: 48.0, lng: 2.2945)");
    EXPECT_EQ(MapCoordinate({-0.1, 0}).toString(), "AppMapCoordinate(lat: -0.1, lng: 0.0)");
    EXPECT_EQ((MapMarker{"x", 1, 2}), (MapMarker{"x", 50, 60}));
    EXPECT_FALSE((MapMarker{"x", 1, 2}) == (MapMarker{"y", 1, 2}));
    // The side grows with the marker's size: 24 * 1.8 + 8 = 51.2.
    EXPECT_DOUBLE_EQ((MapMarker{"x", 0, 0, 24}).side(), 24 * 1.8 + 8);
}

// Records the addresses that were opened. The first throwsLeft calls throw and leave no record, so
// the list holds successful attempts only.
class RecordingOpener : public UrlOpener
{
public:
    QList<QUrl> opened;
    int throwsLeft = 0;
    bool openable = true;

    bool canOpen(const QUrl&) const override { return openable; }
    bool open(const QUrl& url) override
    {
        if (throwsLeft > 0) {
            --throwsLeft;
            throw std::runtime_error("no browser");
        }
        opened.append(url);
        return true;
    }
};

class MapLauncherTest : public ::testing::Test
{
protected:
    RecordingOpener opener;
};

TEST_F(MapLauncherTest, OpensTheSearch)
{
    MapLauncher::launch(opener, 48.8584, 2.2945);
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0].scheme(), "https");
    EXPECT_EQ(opener.opened[0].path(), "/maps/search/");
    EXPECT_EQ(opener.opened[0].query(), "api=1&query=48.8584,2.2945");
    MapLauncher::launch(opener, 48, -3);
    // Whole coordinates are written with a decimal here too.
    EXPECT_EQ(opener.opened[1].query(), "api=1&query=48.0,-3.0");
}

TEST_F(MapLauncherTest, RetriesOnceThenReportsTheFailure)
{
    // One failure is used up by the first attempt and the retry succeeds, which leaves one record.
    // With two failures the retry throws as well, and that error reaches the caller.
    opener.throwsLeft = 1;
    MapLauncher::launch(opener, 1, 2);
    EXPECT_EQ(opener.opened.size(), 1);
    opener.throwsLeft = 2;
    EXPECT_THROW(MapLauncher::launch(opener, 1, 2), std::runtime_error);
}

TEST_F(MapLauncherTest, UnopenableAddressIsSilentlyIgnored)
{
    opener.openable = false;
    EXPECT_NO_THROW(MapLauncher::launch(opener, 1, 2));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(MapLauncherTest, AnObjectFindsTheOpenerGivenToTheEngineItRunsIn)
{
    QQmlEngine engine;
    QObject user;
    EXPECT_EQ(UrlOpener::of(&user), nullptr) << "outside any engine";
    // Ties the plain object to the engine's context, as the engine does for objects it creates;
    // the lookup needs this link to find the engine.
    QQmlEngine::setContextForObject(&user, engine.rootContext());
    EXPECT_EQ(UrlOpener::of(&user), nullptr) << "an engine given none";
    pellum::ui::QmlProgramObjects::provide<UrlOpener>(engine, &opener);
    EXPECT_EQ(UrlOpener::of(&user), &opener);
}

} // namespace
