/*
 * Checks the map's tiles from arithmetic to painted pixels: which tiles a view needs, how
 * coordinates are projected, where tiles are stored, and how a map loads, draws and follows its
 * markers. The map tests use a fixture that serves tiles of known colours and counts requests, so
 * a pixel tells which tile was drawn and a count tells whether memory, disk or the source supplied
 * it. A map asks its store for the tiles it wants, and loading is asynchronous, so a test waits
 * until none of them is loading before it looks.
 */
#include "core/ui/MapTileGrid.h"
#include "core/ui/MapTileStore.h"
#include "core/ui/MapTileView.h"
#include "tests/core/ui/TileFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtQml/QQmlParserStatus>

#include <gtest/gtest.h>

#include <memory>

using pellum::test::TileFixture;
using pellum::ui::MapCoordinate;
using pellum::ui::MapProjection;
using pellum::ui::MapTileGrid;
using pellum::ui::MapTileSettings;
using pellum::ui::MapTileStore;
using pellum::ui::MapTileView;
using pellum::ui::MapViewport;
using pellum::ui::TileId;
using Source = TileFixture::Source;

namespace {

// Turns tiles into zoom/column/row names after wrapping the column into the world. Two columns a
// whole world apart get the same name and collapse into one entry, so compare sizes on the list
// where repeats matter.
QSet<QString> names(const QList<TileId>& tiles)
{
    QSet<QString> result;
    for (const TileId& tile : tiles) {
        const TileId w = tile.wrapped();
        result.insert(QStringLiteral("%1/%2/%3").arg(w.z).arg(w.x).arg(w.y));
    }
    return result;
}

TEST(MapTileGrid, TilesOfAView)
{
    MapViewport view{{0, 0}, 2, 0, QSizeF(512, 512)};
    // The view covers the middle four tiles; one ring more is the whole world at zoom 2.
    EXPECT_EQ(names(MapTileGrid::visibleTiles(view, 0)), (QSet<QString>{"2/1/1", "2/2/1", "2/1/2", "2/2/2"}));
    EXPECT_EQ(MapTileGrid::visibleTiles(view, 1).size(), 16);
    // Past the date line the columns wrap; rows outside the world are left out.
    view.center = {80, 179};
    // At zoom 2 the world is 1024 pixels wide, so longitude 179 lies near x 1021 and the view
    // reaches from about 765 to 1277. That touches column 4, which wraps to 0. At latitude 80 the
    // view also extends above the world, where a row of -1 would appear if it were not dropped.
    const QList<TileId> north = MapTileGrid::visibleTiles(view, 0);
    EXPECT_TRUE(names(north).contains("2/0/0"));
    EXPECT_TRUE(names(north).contains("2/3/0"));
    for (const TileId& tile : north)
        EXPECT_GE(tile.y, 0);
    // A default QSizeF is invalid, and a view without a size needs no tiles, not even the ring.
    EXPECT_TRUE(MapTileGrid::visibleTiles({{0, 0}, 2, 0, QSizeF()}, 1).isEmpty());
}

TEST(MapTileGrid, ZoomAndKeptTiles)
{
    struct Case
    {
        double zoom;
        int tileZoom;
    };
    // Tiles exist for whole zooms from 0 to 19. A fractional zoom is rounded, with 2.5 going up to
    // 3, and values outside the range are clamped.
    for (const Case c : {Case{0, 0}, Case{2.4, 2}, Case{2.5, 3}, Case{19, 19}, Case{20, 19}, Case{-1, 0}})
        EXPECT_EQ(MapTileGrid::tileZoom(c.zoom), c.tileZoom) << c.zoom;
    const MapViewport view{{0, 0}, 10, 0, QSizeF(256, 256)};
    // Dividing projected pixels by the tile size of 256 gives tile coordinates; the whole part is
    // the column or row.
    const QPointF middle = MapProjection::project(view.center, 10) / 256;
    const int x = int(middle.x());
    // Tiles a little outside the view stay in memory so that a small pan back costs nothing: two
    // columns from the centre is kept, four is not.
    EXPECT_TRUE(MapTileGrid::isKept({10, x + 2, int(middle.y())}, view));
    EXPECT_FALSE(MapTileGrid::isKept({10, x + 4, int(middle.y())}, view));
    EXPECT_FALSE(MapTileGrid::isKept({9, x, int(middle.y())}, view));
}

TEST(MapProjection, RoundTripAndTurnedView)
{
    const MapCoordinate paris{48.8584, 2.2945};
    // A fractional zoom is used so that the conversion is not tested at whole levels alone.
    const MapCoordinate back = MapProjection::unproject(MapProjection::project(paris, 7.3), 7.3);
    EXPECT_NEAR(back.lat, paris.lat, 1e-9);
    EXPECT_NEAR(back.lng, paris.lng, 1e-9);
    MapViewport view{paris, 12, 90, QSizeF(400, 300)};
    // The centre of the view stays at the middle of the widget, 400 / 2 = 200, whatever the
    // bearing.
    EXPECT_NEAR(view.toView(paris).x(), 200, 1e-6);
    // Turned a quarter clockwise, east points down.
    const QPointF east = view.toView({paris.lat, paris.lng + 0.01});
    EXPECT_NEAR(east.x(), 200, 1e-6);
    EXPECT_GT(east.y(), 150);
    const MapCoordinate under = view.toCoordinate(east);
    EXPECT_NEAR(under.lng, paris.lng + 0.01, 1e-9);
}

TEST(MapTileStore, DiskPathsComeFromCheckedNumbersOnly)
{
    const QString folder = "/cache/tiles";
    const auto path = MapTileStore::diskPath(folder, "https://a/{z}/{x}/{y}.png", {3, 5, 7});
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(folder + "/"));
    EXPECT_TRUE(path->endsWith("/3/5/7.png"));
    // The same tile from two address templates must get two paths, or one source's picture would
    // be shown for the other.
    EXPECT_NE(*path, *MapTileStore::diskPath(folder, "https://b/{z}/{x}/{y}.png", {3, 5, 7}));
    // At zoom 3 columns and rows run from 0 to 7, so column 8 and row -1 are refused, as are zooms
    // 20 and -1. A refused tile gets no path at all instead of a corrected one.
    for (const TileId& bad : {TileId{20, 0, 0}, TileId{-1, 0, 0}, TileId{3, 8, 0}, TileId{3, 0, -1}})
        EXPECT_FALSE(MapTileStore::diskPath(folder, "t", bad)) << bad.z << "/" << bad.x << "/" << bad.y;
    // Columns wrap modulo the world's width, 4 at zoom 2: -1 becomes 3 and 5 becomes 1.
    EXPECT_EQ((TileId{2, -1, 1}).wrapped(), (TileId{2, 3, 1}));
    EXPECT_EQ((TileId{2, 5, 1}).wrapped(), (TileId{2, 1, 1}));
}

TEST(MapTileSettings, AddressTemplate)
{
    // The arguments are zoom, column and row, in the order of the placeholders.
    EXPECT_EQ(MapTileSettings::tileUrl("https://t.example/{z}/{x}/{y}.png", 4, 3, 9), "https://t.example/4/3/9.png");
    const MapTileSettings defaults = MapTileSettings::defaults();
    EXPECT_TRUE(defaults.standardTiles.endsWith("/{z}/{x}/{y}.png"));
    EXPECT_TRUE(defaults.terrainTiles.endsWith("/{z}/{x}/{y}.png"));
    EXPECT_FALSE(defaults.userAgent.isEmpty());
}

//! A map over the fixture's tiles, as the QML engine would make it.
class MapTiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cache.isValid());
        m_store = makeStore();
    }
    // The maps are locals of the test and are gone by now, while the store still exists, so
    // leftover work finishes before its members are torn down.
    void TearDown() override { pellum::test::settle(); }

    // Each store made here uses the same cache folder, so a second one finds on disk what the
    // first has saved.
    std::unique_ptr<MapTileStore> makeStore()
    {
        MapTileSettings settings = MapTileSettings::defaults();
        settings.standardTiles = m_fixture.urlTemplate(Source::Standard);
        settings.terrainTiles = m_fixture.urlTemplate(Source::Terrain);
        return std::make_unique<MapTileStore>(settings, m_cache.path());
    }

    std::unique_ptr<MapTileView> makeMap(double zoom, QSizeF size = QSizeF(512, 512), bool interactive = true,
                                         QVariantList markers = {})
    {
        return makeMapOver(*m_store, zoom, size, interactive, std::move(markers));
    }
    // Sets all inputs between classBegin() and componentComplete(), as the QML engine does, so
    // they count as the starting state and not as changes. The fade is switched off because a
    // half-faded tile would not have its exact colour. The store is not owned by the map and must
    // outlive it.
    static std::unique_ptr<MapTileView> makeMapOver(MapTileStore& store, double zoom, QSizeF size = QSizeF(512, 512),
                                                    bool interactive = true, QVariantList markers = {})
    {
        auto map = std::make_unique<MapTileView>();
        map->setStore(&store);
        auto* status = static_cast<QQmlParserStatus*>(map.get());
        status->classBegin();
        map->setInitialZoom(zoom);
        map->setInteractive(interactive);
        map->setFadeDuration(0);
        map->setMarkers(markers);
        map->setSize(size);
        status->componentComplete();
        return map;
    }

    // Waits until none of the wanted tiles is loading. The list is read afresh on each pass. A
    // failed tile is no longer loading either, so true means finished, not successful.
    bool settled(MapTileStore& store, const MapTileView& map)
    {
        return pellum::test::spinUntil([&] {
            for (const TileId& tile : map.wantedTiles()) {
                if (store.isLoading(tile))
                    return false;
            }
            return true;
        });
    }

    // Paints the map straight into an image, without a window, and reads one pixel of it. The
    // painter is ended before the image is read.
    static QColor pixel(MapTileView& map, int x, int y)
    {
        QImage image(map.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        map.paint(&painter);
        painter.end();
        return image.pixelColor(x, y);
    }

    // Members are destroyed in reverse order: the store first, then its cache folder, then the
    // tile source it loads from.
    TileFixture m_fixture;
    QTemporaryDir m_cache;
    std::unique_ptr<MapTileStore> m_store;
};

TEST_F(MapTiles, PanAndZoomAskForTheTilesInSightAndDrawThem)
{
    auto map = makeMap(2);
    ASSERT_TRUE(map->ready());
    ASSERT_TRUE(settled(*m_store, *map));
    // The whole world at zoom 2: the view's four tiles and one ring around them.
    EXPECT_EQ(m_fixture.asked(Source::Standard).size(), 16);
    // The view's middle is the corner where four tiles meet, at world pixel 512. View pixel 266 is
    // therefore world pixel 522, in column 2, and view pixel 10 is 266, in column 1.
    EXPECT_EQ(pixel(*map, 266, 266), TileFixture::colourOf(Source::Standard, 2, 2, 2));
    EXPECT_EQ(pixel(*map, 10, 10), TileFixture::colourOf(Source::Standard, 2, 1, 1));

    // A drag to the left shows tiles that are already in memory: nothing is fetched.
    const int before = m_fixture.totalHits();
    // The centre moves from world pixel 512 to 768, so view pixel 266 now falls at 778, in column
    // 3. The new ring reaches column 4, which wraps to the already loaded column 0.
    map->panBy(-256, 0);
    ASSERT_TRUE(settled(*m_store, *map));
    EXPECT_EQ(m_fixture.totalHits(), before);
    EXPECT_EQ(pixel(*map, 266, 266), TileFixture::colourOf(Source::Standard, 2, 3, 2));
    EXPECT_EQ(pixel(*map, 10, 266), TileFixture::colourOf(Source::Standard, 2, 2, 2));

    // Zooming in about the middle asks for exactly the new view's tiles at zoom 3, once each.
    map->zoomAround(1, 256, 256);
    EXPECT_DOUBLE_EQ(map->zoom(), 3);
    ASSERT_TRUE(settled(*m_store, *map));
    QSet<QString> zoom3;
    for (const QString& tile : m_fixture.asked(Source::Standard)) {
        if (tile.startsWith("3/")) {
            zoom3.insert(tile);
            // The source counts requests by tile, so a tile asked for twice while loading would
            // show here even though the set hides it.
            EXPECT_EQ(m_fixture.hits(Source::Standard, tile), 1) << tile.toStdString();
        }
    }
    EXPECT_EQ(zoom3, names(map->wantedTiles()));
    const QPointF middle = MapProjection::project(map->viewport().center, 3) / 256;
    EXPECT_EQ(pixel(*map, 256, 256), TileFixture::colourOf(Source::Standard, 3, int(middle.x()), int(middle.y())));
}

TEST_F(MapTiles, SecondMapAndNextRunAreServedFromTheCaches)
{
    auto first = makeMap(2);
    ASSERT_TRUE(settled(*m_store, *first));
    const int fetched = m_fixture.totalHits();
    ASSERT_EQ(fetched, 16);

    auto second = makeMap(2);
    ASSERT_TRUE(settled(*m_store, *second));
    EXPECT_EQ(m_fixture.totalHits(), fetched);
    // The second map was served from memory: neither the source nor the disk was asked.
    EXPECT_EQ(m_store->diskHits(), 0);

    // A new store (the next run) reads the tiles back from disk.
    auto nextRun = makeStore();
    auto third = makeMapOver(*nextRun, 2);
    ASSERT_TRUE(settled(*nextRun, *third));
    EXPECT_EQ(m_fixture.totalHits(), fetched);
    EXPECT_EQ(nextRun->diskHits(), 16);
    EXPECT_EQ(pixel(*third, 266, 266), TileFixture::colourOf(Source::Standard, 2, 2, 2));
    // The map goes before its store, and settling here lets remaining work finish while nextRun
    // still exists; TearDown() would come too late for that.
    third.reset();
    pellum::test::settle();
}

TEST_F(MapTiles, FailedTilesComeFromTerrainOrLeaveTheBackground)
{
    // One tile fails at the standard source only, so terrain can stand in for it. The other fails
    // at both and leaves the background showing.
    m_fixture.fail(Source::Standard, "2/2/2");
    m_fixture.fail(Source::Standard, "2/1/1");
    m_fixture.fail(Source::Terrain, "2/1/1");
    pellum::test::LogCapture log;
    QLoggingCategory::setFilterRules("core.ui.debug=true");
    auto map = makeMap(2);
    ASSERT_TRUE(settled(*m_store, *map));
    EXPECT_EQ(pixel(*map, 266, 266), TileFixture::colourOf(Source::Terrain, 2, 2, 2));
    EXPECT_EQ(pixel(*map, 10, 10), QColor::fromRgba(MapTileView::kBackground));
    EXPECT_EQ(m_fixture.hits(Source::Terrain, "2/2/2"), 1);
    // Terrain is asked only after a standard failure, so a tile that loaded normally causes no
    // request there.
    EXPECT_EQ(m_fixture.hits(Source::Terrain, "2/3/3"), 0);
    EXPECT_TRUE(m_store->hasFailed({2, 1, 1}));
    // Two standard failures and one terrain failure, each with the transfer's error.
    const QStringList failures = log.lines().filter(QRegularExpression("^AppMapView tile load failed: .*Not Found"));
    EXPECT_EQ(failures.size(), 3) << log.lines().join(QLatin1Char('\n')).toStdString();

    // While in sight the failed tile is not asked again; once it has left and come back, it is.
    map->panBy(1, 0);
    // The pan by one pixel makes the map look at its tiles again while the failed one is still in
    // sight.
    ASSERT_TRUE(settled(*m_store, *map));
    EXPECT_EQ(m_fixture.hits(Source::Standard, "2/1/1"), 1);
    map->zoomAround(3, 256, 256);
    ASSERT_TRUE(settled(*m_store, *map));
    // Three levels closer the tile is no longer wanted, and the record of its failure goes with
    // it, which allows the new request after zooming back.
    EXPECT_FALSE(m_store->hasFailed({2, 1, 1}));
    map->zoomAround(-3, 256, 256);
    ASSERT_TRUE(settled(*m_store, *map));
    EXPECT_EQ(m_fixture.hits(Source::Standard, "2/1/1"), 2);
}

TEST_F(MapTiles, CameraStartsAndFollowsTheMarkers)
{
    const QVariantList two{QVariantMap{{"id", "a"}, {"lat", 10}, {"lng", 20}}, QVariantMap{{"id", "b"}, {"lat", 30}, {"lng", 40}}};
    auto map = makeMap(5, QSizeF(400, 300), true, two);
    // At the start the camera takes the markers' midpoint but keeps the initial zoom; fitting
    // happens on later changes.
    EXPECT_DOUBLE_EQ(map->centerLat(), 20);
    EXPECT_DOUBLE_EQ(map->centerLng(), 30);
    EXPECT_DOUBLE_EQ(map->zoom(), 5);

    // A change of inputs on a ready map fits the grown box exactly along one side.
    map->setMarkers(two);
    // These are the corners of the markers' box grown by 8 percent of its 20 degree span on each
    // side. Screen y grows downwards, so the southern corner has the larger y.
    const QPointF sw = map->pointOf(8.4, 18.4);
    const QPointF ne = map->pointOf(31.6, 41.6);
    const bool fitsWidth = std::abs((ne.x() - sw.x()) - 400) < 1e-6;
    const bool fitsHeight = std::abs((sw.y() - ne.y()) - 300) < 1e-6;
    EXPECT_TRUE(fitsWidth || fitsHeight);
    EXPECT_GE(sw.x(), -1e-6);
    EXPECT_LE(ne.x(), 400 + 1e-6);
    EXPECT_GE(ne.y(), -1e-6);
    EXPECT_LE(sw.y(), 300 + 1e-6);
    // The fit uses a fractional zoom; rounding to a whole level would leave free space on both
    // axes.
    EXPECT_NE(map->zoom(), std::round(map->zoom()));

    // One marker: moved to it at the initial zoom; the same point again moves nothing.
    map->setMarkers({QVariantMap{{"id", "a"}, {"lat", 1}, {"lng", 2}}});
    EXPECT_NEAR(map->centerLat(), 1, 1e-9);
    EXPECT_NEAR(map->centerLng(), 2, 1e-9);
    EXPECT_DOUBLE_EQ(map->zoom(), 5);
    // Moves the camera away first, so that an unwanted return to the marker would be visible.
    map->panBy(50, 0);
    const double lng = map->centerLng();
    map->setMarkers({QVariantMap{{"id", "a"}, {"lat", 1}, {"lng", 2}}});
    EXPECT_DOUBLE_EQ(map->centerLng(), lng);
}

TEST_F(MapTiles, MapNotReadyAndStaticMap)
{
    auto empty = makeMap(4, QSizeF());
    EXPECT_FALSE(empty->ready());
    EXPECT_DOUBLE_EQ(empty->centerLat(), 0);
    EXPECT_DOUBLE_EQ(empty->centerLng(), 0);
    empty->setMarkers({QVariantMap{{"id", "a"}, {"lat", 40}, {"lng", 5}}});
    // Without a size the map is not ready, and new markers leave its camera where it was.
    EXPECT_DOUBLE_EQ(empty->centerLat(), 0);

    auto still = makeMap(6, QSizeF(300, 200), false);
    // A static map has its initial zoom as both limits, and it ignores zooming and rotating alike.
    EXPECT_DOUBLE_EQ(still->minZoom(), 6);
    EXPECT_DOUBLE_EQ(still->maxZoom(), 6);
    still->zoomAround(2, 10, 10);
    still->rotateAround(30, 150, 100);
    EXPECT_DOUBLE_EQ(still->zoom(), 6);
    EXPECT_DOUBLE_EQ(still->bearing(), 0);
    // No ring of extra tiles around a static map.
    EXPECT_EQ(names(still->wantedTiles()), names(MapTileGrid::visibleTiles(still->viewport(), 0)));

    auto moving = makeMap(3, QSizeF(300, 200));
    // Asks for far more than the range allows in each direction, so the result has to stop exactly
    // at the limit.
    moving->zoomAround(30, 150, 100);
    EXPECT_DOUBLE_EQ(moving->zoom(), MapTileView::kDynamicMaxZoom);
    moving->zoomAround(-30, 150, 100);
    EXPECT_DOUBLE_EQ(moving->zoom(), MapTileView::kDynamicMinZoom);
    ASSERT_TRUE(settled(*m_store, *empty) && settled(*m_store, *still) && settled(*m_store, *moving));
}

} // namespace
