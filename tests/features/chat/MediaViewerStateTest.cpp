// The media viewer's items, paging, keys, zoom maths, close gesture and timeline sync.
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/media_viewer/MediaViewerActions.h"
#include "features/chat/media_viewer/MediaViewerState.h"
#include "features/chat/media_viewer/MediaViewerVideo.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/features/chat/MediaViewerWindow.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;

namespace {

// Takes the fields of an event built by message(), swaps in the content type and builds a new
// event from them, so the items in these tests differ only in id and type.
chat::ChatEvent media(const QString& id, chat::ChatContentType type)
{
    auto f = message(id, 0).fields();
    f.contentType = type;
    return chat::ChatEvent(std::move(f));
}

// The audio and the sticker sit between the viewable items on purpose, so that positions in the
// album and in the viewer differ: $v1 is at 2 here but at 1 once filtered, and $i2 moves from 4 to
// 2.
std::vector<chat::ChatEvent> album()
{
    return {media(QStringLiteral("$i1"), chat::ChatContentType::image), media(QStringLiteral("$a"), chat::ChatContentType::audio),
            media(QStringLiteral("$v1"), chat::ChatContentType::video), media(QStringLiteral("$s"), chat::ChatContentType::sticker),
            media(QStringLiteral("$i2"), chat::ChatContentType::image)};
}

// Stands in for the viewer's surroundings. The lambdas from ports() capture this, so a Recorder
// must stay in place and outlive each viewer made from it; the tests declare it first for that
// reason.
struct Recorder
{
    int closes = 0;
    int viewed = 0;
    // One entry per prepareVideo call, in order. A call without an event is stored as an empty
    // string, so it still counts as a call.
    std::vector<QString> prepared;
    // No value means there is no chat window, which is not the same as a timeline with no events
    // in it. The port reads it at call time, so a test can set it after building the viewer.
    std::optional<std::vector<chat::ChatEvent>> timeline;

    chatui::MediaViewerPorts ports()
    {
        chatui::MediaViewerPorts p;
        p.timeline = [this] { return timeline; };
        p.close = [this] { ++closes; };
        p.prepareVideo = [this](std::optional<chat::ChatEvent> e) { prepared.push_back(e ? e->id() : QString()); };
        p.mediaViewed = [this] { ++viewed; };
        return p;
    }
};

TEST(MediaViewerStateTest, OnlyImagesAndVideosAreShownAndAnUnknownIdOpensTheFirst)
{
    EXPECT_EQ(eventIds(chatui::MediaViewerState::supported(album())), (QStringList{"$i1", "$v1", "$i2"}));
    EXPECT_TRUE(chatui::MediaViewerState::supported({media(QStringLiteral("$a"), chat::ChatContentType::audio)}).empty());
    Recorder r;
    chatui::MediaViewerState opened(album(), QStringLiteral("$i2"), false, r.ports());
    // The index counts in the filtered list, so $i2 is at 2 and not at its album position 4.
    EXPECT_EQ(opened.currentIndex(), 2);
    EXPECT_EQ(r.viewed, 1);
    chatui::MediaViewerState unknown(album(), QStringLiteral("$gone"), false, r.ports());
    EXPECT_EQ(unknown.currentIndex(), 0);
}

TEST(MediaViewerStateTest, PagingDropsRequestsDuringAnAnimationAndKeysFollowTheTable)
{
    Recorder r;
    chatui::MediaViewerState viewer(album(), QStringLiteral("$i1"), false, r.ports());
    // Left at the first item is handled and changes nothing.
    EXPECT_TRUE(viewer.keyPressed(Qt::Key_Left, false, {}));
    EXPECT_FALSE(viewer.animating());
    // Right twice during one animation moves one page.
    EXPECT_TRUE(viewer.keyPressed(Qt::Key_Right, false, {}));
    EXPECT_TRUE(viewer.animating());
    EXPECT_TRUE(viewer.keyPressed(Qt::Key_Right, false, {}));
    EXPECT_FALSE(viewer.goToPage(2));
    // The test plays the part of the view here: it reports the new page first and then the end of
    // the animation, which lets paging go on.
    viewer.pageChanged(1);
    viewer.pageAnimationEnded();
    EXPECT_EQ(viewer.currentIndex(), 1);
    // The exact match also proves that the second Right, dropped during the animation, prepared
    // nothing.
    EXPECT_EQ(r.prepared, std::vector<QString>{QStringLiteral("$v1")});
    // Space plays the current video; on an image it is passed on.
    int toggles = 0;
    EXPECT_TRUE(viewer.keyPressed(Qt::Key_Space, false, [&] { ++toggles; }));
    EXPECT_EQ(toggles, 1);
    viewer.pageChanged(0);
    EXPECT_FALSE(viewer.keyPressed(Qt::Key_Space, false, [&] { ++toggles; }));
    EXPECT_FALSE(viewer.keyPressed(Qt::Key_A, false, {}));
    // The selection grid takes no keys.
    EXPECT_FALSE(viewer.keyPressed(Qt::Key_Right, true, {}));
    // Three items give the valid pages 0 to 2, so -1 and 3 are out of range, and 0 is refused
    // because it is already the current page.
    EXPECT_FALSE(viewer.goToPage(-1));
    EXPECT_FALSE(viewer.goToPage(3));
    EXPECT_FALSE(viewer.goToPage(0));

    // With one item the arrows are passed on.
    chatui::MediaViewerState single({media(QStringLiteral("$i"), chat::ChatContentType::image)}, QString(), false, r.ports());
    EXPECT_FALSE(single.hasMultiple());
    EXPECT_FALSE(single.keyPressed(Qt::Key_Right, false, {}));
}

TEST(MediaViewerStateTest, ADoubleTapZoomsAboutThePointAndBackAndTheAnimationPassesThroughScale)
{
    const QPointF p(100, 60);
    const QMatrix4x4 in = chatui::MediaViewerState::doubleTapTarget(QMatrix4x4(), p);
    // A double tap on an unzoomed page scales by 2.5.
    EXPECT_NEAR(chatui::MediaViewerState::largestScale(in), 2.5, 1e-6);
    // The tapped point stays under the pointer.
    const QPointF mapped = in.map(p);
    EXPECT_NEAR(mapped.x(), 100, 1e-4);
    EXPECT_NEAR(mapped.y(), 60, 1e-4);
    // Keeping x = 100 fixed at scale 2.5 needs a shift of 100 * (1 - 2.5) = -150, and that is
    // where the origin lands.
    EXPECT_NEAR(in.map(QPointF(0, 0)).x(), -150, 1e-4);
    EXPECT_TRUE(chatui::MediaViewerState::doubleTapTarget(in, p).isIdentity());

    const QMatrix4x4 half = chatui::MediaViewerState::interpolate(QMatrix4x4(), in, 0.5);
    // Scale and shift both run linearly: halfway from 1 to 2.5 is 1.75, and the x shift is -75.
    EXPECT_NEAR(chatui::MediaViewerState::largestScale(half), 1.75, 1e-5);
    EXPECT_NEAR(half(0, 3), in(0, 3) / 2, 1e-4);
    EXPECT_TRUE(qFuzzyCompare(chatui::MediaViewerState::interpolate(QMatrix4x4(), in, 1), in));
    EXPECT_DOUBLE_EQ(chatui::MediaViewerState::easeInOutCubic(0.5), 0.5);
    // The first half of the curve is 4t³, so 0.25 gives 4 * 0.015625 = 0.0625.
    EXPECT_DOUBLE_EQ(chatui::MediaViewerState::easeInOutCubic(0.25), 0.0625);

    // Zoomed only on an image page; a zoomed page takes no close gesture.
    Recorder r;
    chatui::MediaViewerState viewer(album(), QStringLiteral("$i1"), false, r.ports());
    viewer.transformationChanged(in);
    EXPECT_TRUE(viewer.zoomed());
    // Either value would close an unzoomed viewer, so the zoom alone is what holds the gesture
    // back.
    viewer.dragUpdated(200);
    viewer.dragEnded(2000);
    EXPECT_EQ(r.closes, 0);
    viewer.pageChanged(1);
    EXPECT_FALSE(viewer.zoomed()) << "a page change resets the zoom";
    viewer.transformationChanged(in);
    EXPECT_FALSE(viewer.zoomed()) << "a video page does not zoom";
}

TEST(MediaViewerStateTest, TheCloseGestureNeedsDistanceOrSpeed)
{
    struct Case {
        double dy;
        double speed;
        bool closes;
    };
    // In turn: too short and too slow, far enough, short but fast, far beyond the offset's limit,
    // and upwards. The distance limit therefore lies above 130 and at most at 150.
    for (const Case c : {Case{130, 100, false}, Case{150, 100, true}, Case{40, 1200, true}, Case{400, 0, true}, Case{-50, 0, false}}) {
        SCOPED_TRACE(c.dy);
        Recorder r;
        chatui::MediaViewerState viewer(album(), QString(), false, r.ports());
        viewer.dragUpdated(c.dy);
        // The offset is clamped to 0 to 240: a drag of 400 stops at 240 at the latest, and one of
        // -50 stays at 0.
        EXPECT_LE(viewer.dragOffset(), 240);
        EXPECT_GE(viewer.dragOffset(), 0);
        viewer.dragEnded(c.speed);
        EXPECT_EQ(r.closes, c.closes ? 1 : 0);
        // A gesture that does not close must put the page back in its place.
        if (!c.closes) {
            EXPECT_EQ(viewer.dragOffset(), 0);
        }
    }
    Recorder r;
    chatui::MediaViewerState selecting(album(), QString(), true, r.ports());
    selecting.dragUpdated(200);
    selecting.dragEnded(2000);
    EXPECT_EQ(r.closes, 0) << "not in select-only mode";
}

TEST(MediaViewerStateTest, TheTimelineSyncOnlyShrinksTheListAndClosesWhenItIsEmpty)
{
    // current is the item the viewer opens on, live is what the timeline still holds, and left and
    // index are what must remain. prepared tells whether the sync calls prepareVideo at all.
    struct Case {
        const char* name;
        QString current;
        QStringList live;
        QStringList left;
        int index;
        bool prepared;
        bool closed;
    };
    const QStringList all{"$i1", "$v1", "$i2"};
    // When the shown item goes, the index stays and the next item moves into it; if it was the
    // last, 2 becomes 1. When an earlier item goes, the index drops with the shown item, which
    // needs no new preparation.
    for (const Case& c : {Case{"unchanged, and new messages not added", "$v1", {"$i1", "$v1", "$i2", "$new"}, all, 1, false, false},
                          Case{"another item removed", "$i2", {"$v1", "$i2"}, {"$v1", "$i2"}, 1, false, false},
                          Case{"the shown item removed", "$v1", {"$i1", "$i2"}, {"$i1", "$i2"}, 1, true, false},
                          Case{"the shown last item removed", "$i2", {"$i1", "$v1"}, {"$i1", "$v1"}, 1, true, false},
                          Case{"everything removed", "$v1", {"$other"}, {}, 0, false, true}}) {
        SCOPED_TRACE(c.name);
        Recorder r;
        chatui::MediaViewerState viewer(album(), c.current, false, r.ports());
        std::vector<chat::ChatEvent> live;
        for (const QString& id : c.live)
            live.push_back(media(id, id.startsWith(QStringLiteral("$v")) ? chat::ChatContentType::video : chat::ChatContentType::image));
        r.timeline = live;
        viewer.syncTimeline();
        EXPECT_EQ(eventIds(viewer.events()), c.left);
        // After a close the list is empty, so no index is checked.
        if (!c.closed) {
            EXPECT_EQ(viewer.currentIndex(), c.index);
        }
        // The first case opens on a video and expects no call, so opening alone does not prepare.
        // The third ends on an image and does expect one.
        EXPECT_EQ(!r.prepared.empty(), c.prepared);
        EXPECT_EQ(r.closes, c.closed ? 1 : 0);
    }
    // Without a chat window nothing is synced.
    Recorder r;
    chatui::MediaViewerState alone(album(), QString(), false, r.ports());
    EXPECT_EQ(alone.syncTimeline(), std::nullopt);
    EXPECT_EQ(alone.count(), 3);
}

TEST(MediaViewerViewTest, PagesButtonsKeysAndTheStripOfAnAlbum)
{
    ScopedTheme theme;
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    theme.giveTo(engine);
    ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Recorder r;
    auto* viewer = new chatui::MediaViewerState(album(), QStringLiteral("$i1"), false, r.ports());
    chatui::MediaViewerVideoPorts videoPorts;
    videoPorts.text = [](const QString& key) { return key; };
    // With neither a local file nor a download, the video page has nothing to play; this test
    // needs only the paging around it.
    videoPorts.localFile = [](const chat::ChatEvent&) { return std::optional<QString>(); };
    videoPorts.download = [](const chat::ChatEvent&) { return std::optional<chat::MediaDownload>(); };
    auto* video = new chatui::MediaViewerVideo(std::move(videoPorts), viewer);
    auto* actions = new chatui::MediaViewerActions(viewer, {}, viewer);
    std::unique_ptr<chatui::MediaViewerState> owned(viewer);
    // Declared after the engine, the texts and the viewer, so the window is destroyed before the
    // objects it uses.
    std::unique_ptr<QQuickWindow> window = openMediaViewerWindow(engine, viewer, video, actions);
    ASSERT_TRUE(window);
    QObject* shown = window->property("shown").value<QObject*>();
    settle();
    const auto item = [&](const char* name) { return findItem(window->contentItem(), QString::fromLatin1(name)); };
    ASSERT_TRUE(item("mediaViewerPages"));
    EXPECT_TRUE(item("viewer-thumbnails"));
    EXPECT_TRUE(item("mediaViewerPrevious")->isVisible());
    // At the first item the button stays visible and is only disabled.
    EXPECT_FALSE(item("mediaViewerPrevious")->isEnabled());
    EXPECT_TRUE(item("mediaViewerNext")->isEnabled());
    EXPECT_TRUE(item("mediaViewerImagePage"));

    QTest::keyClick(window.get(), Qt::Key_Right);
    // Here the real view reports the page change and the end of its animation, so the test waits
    // for both. It stops on failure because back() below needs an entry in prepared.
    ASSERT_TRUE(spinUntil([&] { return viewer->currentIndex() == 1 && !viewer->animating(); }, std::chrono::seconds(5)))
        << viewer->currentIndex() << " animating " << viewer->animating();
    // The second item is the video: it is prepared.
    EXPECT_EQ(r.prepared.back(), QStringLiteral("$v1"));
    EXPECT_TRUE(item("mediaViewerPrevious")->isEnabled());

    // A drag of 150 downwards closes the viewer.
    viewer->dragUpdated(150);
    viewer->dragEnded(0);
    settle();
    // The close port only counts calls, so it is not what hides the viewer here.
    EXPECT_FALSE(shown->property("visible").toBool());
}

} // namespace
