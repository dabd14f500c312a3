// The media viewer's video pages on a scripted player and a fake clock: preparation per
// source, stale preparations, the controls' hide timer, seeking and the duration texts.
#include "core/async/Clock.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/VideoPlayer.h"
#include "features/chat/media_viewer/MediaViewerVideo.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/chat/models/MxcUri.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace pellum;
using namespace pellum::test;
using namespace std::chrono_literals;

namespace {

//! A player whose opening completes when the test says so.
class ScriptedPlayer : public ui::VideoPlayer
{
public:
    // The log is held by reference and written to until disposal, so it has to outlive each
    // player. Since every player of a test shares one log, its order tells what happened first
    // across players.
    explicit ScriptedPlayer(std::vector<std::string>& log) : m_log(log) {}

    Future<void> open(QString source) override
    {
        // The source is kept before the line is logged because pause() and dispose() name the
        // player by it. A player that was made but not opened therefore logs "dispose " with
        // nothing behind it.
        m_source = source;
        m_log.push_back("open " + source.toStdString());
        // The future stays pending until the test completes m_opening, with success or with an
        // error, which lets a test act while the viewer is still waiting for the media.
        return m_opening.future();
    }
    void playOrPause() override
    {
        m_playing = !m_playing;
        emit playingChanged(m_playing);
    }
    // Unlike playOrPause(), this logs every call, even on a player that is already still, but it
    // emits playingChanged only when the state really changes.
    void pause() override
    {
        m_log.push_back("pause " + m_source.toStdString());
        if (m_playing) {
            m_playing = false;
            emit playingChanged(false);
        }
    }
    void seek(std::chrono::milliseconds position) override { m_log.push_back("seek " + std::to_string(position.count())); }
    Future<void> dispose() override
    {
        m_log.push_back("dispose " + m_source.toStdString());
        return Future<void>::ready();
    }
    bool isPlaying() const override { return m_playing; }

    // Public so that a test decides when open() finishes. It exists from construction, so it can
    // be completed whether or not open() has been called yet.
    Completer<void> m_opening;
    QString m_source;

private:
    std::vector<std::string>& m_log;
    bool m_playing = false;
};

// Builds a video event by copying the fields of an ordinary message and replacing its type and
// media info. A missing or zero dimension is passed through unchanged, which the aspect ratio test
// needs.
chat::ChatEvent video(const QString& id, std::optional<std::int64_t> width = 1280, std::optional<std::int64_t> height = 720)
{
    auto f = message(id, 0).fields();
    f.contentType = chat::ChatContentType::video;
    chat::ChatVideoInfo::Fields info;
    info.width = width;
    info.height = height;
    f.mediaInfo = std::make_shared<const chat::ChatVideoInfo>(std::move(info));
    return chat::ChatEvent(std::move(f));
}

// Drives a real MediaViewerVideo through ports that answer from the fixture's members. A test
// fills local, remote and encrypted to choose the source, calls prepare(), lets the waiting steps
// run with settle(), and completes decrypting or a player's m_opening by hand. Work that waits on
// the clock, such as disposing a player, needs clock.advance() as well.
class MediaViewerVideoTest : public ::testing::Test
{
protected:
    MediaViewerVideoTest()
    {
        chatui::MediaViewerVideoPorts ports;
        // The viewer receives ownership, while players keeps a bare pointer in the order of
        // creation. The pointer does not keep the player alive; players.back() is simply the
        // newest one made.
        ports.makePlayer = [this] {
            auto player = std::make_unique<ScriptedPlayer>(log);
            players.push_back(player.get());
            return player;
        };
        ports.initializePlayback = [this] {
            ++starts;
            return Future<void>::ready();
        };
        // The count() check matters: operator[] on its own would insert an empty path for an
        // unknown id, and the event would then look as if it had a local file.
        ports.localFile = [this](const chat::ChatEvent& e) -> std::optional<QString> {
            if (local.count(e.id()))
                return local[e.id()];
            return std::nullopt;
        };
        // Only ids in remote have an address. The leading "$" is cut off, so "$b" gives a path
        // ending in "/b". The header carries a made-up token so that a test can check that it does
        // not reach the player's source.
        ports.download = [this](const chat::ChatEvent& e) -> std::optional<chat::MediaDownload> {
            if (!remote.count(e.id()))
                return std::nullopt;
            chat::MediaDownload d;
            d.url = QUrl(QStringLiteral("https://hs.test/_matrix/client/v1/media/download/hs.test/") + e.id().mid(1));
            d.headers = {{"Authorization", "Bearer secret-token"}};
            return d;
        };
        ports.encrypted = [this](const chat::ChatEvent& e) { return encrypted.count(e.id()) > 0; };
        // Takes the last part of the download path, so the event "$b" is played from a source
        // ending in "stream-for/b". The log lines that tests look for are built from this ending.
        ports.streamSource = [](const chat::MediaDownload& d) {
            return QStringLiteral("http://127.0.0.1:4000/stream-for/") + d.url.path().section(QLatin1Char('/'), -1);
        };
        // Keeps the progress callback and a completer under the event's id, so the test plays the
        // part of the decryption. The map's copy and the local one share their state: completing
        // decrypting[id] completes the returned future. A second call for the same id replaces the
        // entry.
        ports.resolveEncrypted = [this](const chat::ChatEvent& e, chatui::MediaViewerVideoPorts::Progress progress) {
            lastProgress = std::move(progress);
            Completer<std::optional<QString>> done;
            decrypting[e.id()] = done;
            return done.future();
        };
        // Returns the key in angle brackets in place of a translation, so an expected error shows
        // both which key was asked for and that it went through this port.
        ports.text = [](const QString& key) { return QStringLiteral("<") + key + QStringLiteral(">"); };
        viewer = std::make_unique<chatui::MediaViewerVideo>(std::move(ports));
        // Counts the viewer's change notifications. Tests compare it before and after a step to
        // prove that nothing was announced.
        QObject::connect(viewer.get(), &chatui::MediaViewerVideo::changed, [this] { ++rebuilds; });
    }

    void TearDown() override
    {
        // Players are deleted later: they go before the log they write to.
        viewer.reset();
        // Disposal runs in a task that waits on the fake clock, so without this step the players
        // of the closed viewer would not be disposed before the fixture goes.
        clock.advance(std::chrono::milliseconds(1));
        // A deferred delete normally waits for an event loop, and none is running here. Sending
        // those events by hand deletes the players while log still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Takes a video all the way to an installed player: the first settle() runs the preparation up
    // to open(), the second lets it resume after the opening. The id must already be in local or
    // remote and not in encrypted; an encrypted one would still be waiting for its file, and
    // players.back() could be an older player.
    ScriptedPlayer* opened(const QString& id)
    {
        prepare(video(id));
        settle();
        if (players.empty())
            return nullptr;
        ScriptedPlayer* player = players.back();
        player->m_opening.complete();
        settle();
        return player;
    }
    //! Prepares \a item as the viewer does; the preparation runs on as the test drives it.
    void prepare(std::optional<chat::ChatEvent> item) { preparations.push_back(viewer->prepareCurrentVideo(std::move(item))); }
    // Compares whole lines, not parts of them. "dispose " therefore matches only a player that was
    // disposed without having been opened.
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    // Declared before viewer, as are the log and the maps that the ports reach through this.
    // Members are destroyed in reverse order, so the viewer goes before what it uses.
    async::FakeClock clock;
    std::vector<std::string> log;
    std::vector<ScriptedPlayer*> players;
    std::map<QString, QString> local;
    std::set<QString> remote;
    std::set<QString> encrypted;
    std::map<QString, Completer<std::optional<QString>>> decrypting;
    chatui::MediaViewerVideoPorts::Progress lastProgress;
    int starts = 0;
    int rebuilds = 0;
    std::vector<Future<void>> preparations;
    std::unique_ptr<chatui::MediaViewerVideo> viewer;
};

TEST_F(MediaViewerVideoTest, EachSourceOpensTheWayItsEventAllows)
{
    // A message being sent plays from its file, without the network.
    local[QStringLiteral("$a")] = QStringLiteral("/tmp/sending.mp4");
    // The event has an address as well, so the check below proves that the local file wins over it
    // and not merely that it is used when nothing else is there.
    remote.insert(QStringLiteral("$a"));
    ScriptedPlayer* player = opened(QStringLiteral("$a"));
    ASSERT_TRUE(player);
    EXPECT_EQ(player->m_source, QStringLiteral("/tmp/sending.mp4"));
    EXPECT_TRUE(viewer->hasPlayer());
    EXPECT_FALSE(viewer->loading());
    EXPECT_TRUE(viewer->controlsVisible());
    EXPECT_FALSE(viewer->isPlaying());

    // An unencrypted one streams through an address without the token.
    remote.insert(QStringLiteral("$b"));
    player = opened(QStringLiteral("$b"));
    EXPECT_EQ(player->m_source, QStringLiteral("http://127.0.0.1:4000/stream-for/b"));
    EXPECT_FALSE(player->m_source.contains(QStringLiteral("secret")));

    // An encrypted one downloads first, with progress, then plays from the cache.
    remote.insert(QStringLiteral("$c"));
    encrypted.insert(QStringLiteral("$c"));
    prepare(video(QStringLiteral("$c")));
    settle();
    EXPECT_TRUE(viewer->loading());
    // Before the first report there is no value at all, which differs from a progress of 0.
    EXPECT_EQ(viewer->progress(), std::nullopt);
    ASSERT_TRUE(lastProgress);
    lastProgress(0.5);
    EXPECT_DOUBLE_EQ(*viewer->progress(), 0.5);
    const int before = rebuilds;
    // 0.505 is 0.005 above the last shown value, so it causes no notification. 0.52 is then 0.02
    // above the 0.5 still held and gets through.
    lastProgress(0.505);
    EXPECT_EQ(rebuilds, before) << "changes under 0.01 are dropped";
    lastProgress(0.52);
    EXPECT_DOUBLE_EQ(*viewer->progress(), 0.52);
    decrypting[QStringLiteral("$c")].complete(QStringLiteral("/cache/c.mp4"));
    settle();
    players.back()->m_opening.complete();
    settle();
    EXPECT_EQ(players.back()->m_source, QStringLiteral("/cache/c.mp4"));
    EXPECT_TRUE(viewer->hasPlayer());
    // One start for each of the three players opened: the local file, the stream and the decrypted
    // file.
    EXPECT_EQ(starts, 3);
}

TEST_F(MediaViewerVideoTest, FailuresShowTheTextAndNoPlayer)
{
    // No file and no address.
    prepare(video(QStringLiteral("$none")));
    settle();
    EXPECT_EQ(viewer->error(), QStringLiteral("<chat.media_viewer.failed_to_load_video>"));
    EXPECT_TRUE(players.empty());
    EXPECT_TRUE(viewer->controlsVisible());

    // Decryption that gives nothing.
    remote.insert(QStringLiteral("$e"));
    encrypted.insert(QStringLiteral("$e"));
    prepare(video(QStringLiteral("$e")));
    settle();
    // The error of "$none" has to be gone as soon as the next item is being prepared, although
    // this one has no result yet.
    EXPECT_EQ(viewer->error(), std::nullopt);
    decrypting[QStringLiteral("$e")].complete(std::nullopt);
    settle();
    EXPECT_EQ(viewer->error(), QStringLiteral("<chat.media_viewer.failed_to_load_video>"));
    EXPECT_FALSE(viewer->loading());
    EXPECT_FALSE(viewer->hasPlayer());

    // A player that cannot open the media is disposed.
    remote.insert(QStringLiteral("$f"));
    prepare(video(QStringLiteral("$f")));
    settle();
    players.back()->m_opening.completeError(std::runtime_error("unsupported"));
    settle();
    // The failed player is disposed in a task on the clock, so the log line checked next appears
    // only after this step.
    clock.advance(1ms);
    EXPECT_TRUE(logged("dispose http://127.0.0.1:4000/stream-for/f"));
    EXPECT_EQ(viewer->error(), QStringLiteral("<chat.media_viewer.failed_to_load_video>"));
    EXPECT_FALSE(viewer->hasPlayer());

    // A picture has no player and no error.
    auto picture = message(QStringLiteral("$p"), 0);
    prepare(picture);
    // Checked without settle(): the error left by "$f" must be cleared within the call itself, not
    // in a later step.
    EXPECT_EQ(viewer->error(), std::nullopt);
    EXPECT_FALSE(viewer->loading());
}

TEST_F(MediaViewerVideoTest, QuickPagingLeavesOnlyTheCurrentItemsPlayerAndNoOtherError)
{
    for (const char* id : {"$1", "$2", "$3"})
        remote.insert(QString::fromLatin1(id));
    ScriptedPlayer* first = opened(QStringLiteral("$1"));
    first->playOrPause();
    ASSERT_TRUE(viewer->isPlaying());
    prepare(video(QStringLiteral("$2")));
    // The first stops at once; its disposal follows in a task of its own.
    EXPECT_TRUE(logged("pause http://127.0.0.1:4000/stream-for/1"));
    // Checked before the clock moves, to show that pausing happens inside the call while disposal
    // does not hold up the next item.
    EXPECT_FALSE(logged("dispose http://127.0.0.1:4000/stream-for/1"));
    clock.advance(1ms);
    EXPECT_TRUE(logged("dispose http://127.0.0.1:4000/stream-for/1"));
    settle();
    ScriptedPlayer* second = players.back();
    // The second player's opening is still pending here, so two preparations are under way and
    // only the third may end up on the page.
    prepare(video(QStringLiteral("$3")));
    settle();
    ScriptedPlayer* third = players.back();
    // The second's preparation finishes late, then fails late: neither touches the third.
    second->m_opening.complete();
    settle();
    clock.advance(1ms);
    EXPECT_TRUE(logged("dispose http://127.0.0.1:4000/stream-for/2"));
    EXPECT_FALSE(viewer->hasPlayer());
    // The late second player was disposed and not installed, and its end must not clear the
    // loading state that belongs to the third.
    EXPECT_TRUE(viewer->loading());
    third->m_opening.complete();
    settle();
    EXPECT_EQ(viewer->playerObject(), third);
    EXPECT_EQ(viewer->error(), std::nullopt);
    // Updates of a replaced player are ignored.
    emit second->positionChanged(9000);
    EXPECT_EQ(viewer->positionMs(), 0);
    emit third->positionChanged(1500);
    EXPECT_EQ(viewer->positionMs(), 1500);
}

TEST_F(MediaViewerVideoTest, AnItemPreparedTwiceGetsOnePlayer)
{
    remote.insert(QStringLiteral("$v"));
    prepare(video(QStringLiteral("$v")));
    settle();
    ScriptedPlayer* early = players.back();
    prepare(video(QStringLiteral("$v")));
    settle();
    ScriptedPlayer* late = players.back();
    // Both preparations carry the same event id and each made its own player. Telling a stale
    // preparation by the id alone would therefore let the early player in.
    ASSERT_NE(early, late);
    early->m_opening.complete();
    settle();
    late->m_opening.complete();
    settle();
    clock.advance(1ms);
    EXPECT_TRUE(viewer->hasPlayer());
    // Both players have the same source and would log the same line. Exactly one such line means
    // the early player was disposed and the installed one was not; two would mean that the player
    // in use was lost.
    EXPECT_EQ(std::count(log.begin(), log.end(), "dispose http://127.0.0.1:4000/stream-for/v"), 1);
}

TEST_F(MediaViewerVideoTest, ControlsHideTwoSecondsAfterPlayAndComeBackOnTapAndPause)
{
    remote.insert(QStringLiteral("$v"));
    opened(QStringLiteral("$v"));
    viewer->togglePlayback();
    EXPECT_TRUE(viewer->isPlaying());
    EXPECT_TRUE(viewer->controlsVisible());
    // The hide time is checked at its edge: still visible at 1999 ms, hidden at 2000 ms.
    clock.advance(1999ms);
    EXPECT_TRUE(viewer->controlsVisible());
    clock.advance(1ms);
    EXPECT_FALSE(viewer->controlsVisible());
    // A tap shows them and starts the 2 s again.
    viewer->toggleControls();
    EXPECT_TRUE(viewer->controlsVisible());
    clock.advance(1500ms);
    viewer->toggleControls();
    EXPECT_FALSE(viewer->controlsVisible());
    viewer->toggleControls();
    // The bar was first shown 3000 ms ago by now, so the timer of that first tap must have been
    // cancelled. The last tap started a new one, which ends after 1500 + 500 ms.
    clock.advance(1500ms);
    EXPECT_TRUE(viewer->controlsVisible());
    clock.advance(500ms);
    EXPECT_FALSE(viewer->controlsVisible());
    // The player stopping shows them, and nothing hides them while paused.
    viewer->togglePlayback();
    EXPECT_FALSE(viewer->isPlaying());
    EXPECT_TRUE(viewer->controlsVisible());
    // Well past the 2 s, so a timer left over from playing would have hidden the controls by now.
    clock.advance(5s);
    EXPECT_TRUE(viewer->controlsVisible());
    EXPECT_FALSE(viewer->hideTimerPending());
}

TEST_F(MediaViewerVideoTest, TheLengthReportedAsTheMediaOpensIsShownOnceThePlayerIsInstalled)
{
    // The playback library reports the length with the opening, before the preparation
    // resumes and installs the player; it does not report it again.
    remote.insert(QStringLiteral("$v"));
    prepare(video(QStringLiteral("$v")));
    settle();
    ASSERT_EQ(players.size(), 1u);
    players.back()->m_opening.complete();
    // Completing the opening does not resume the preparation until settle(), so this signal
    // arrives while hasPlayer() is still false. A viewer that connected only when installing the
    // player would miss it and keep the length at 0.
    emit players.back()->lengthChanged(2000);
    settle();
    ASSERT_TRUE(viewer->hasPlayer());
    EXPECT_EQ(viewer->lengthMs(), 2000);
    EXPECT_EQ(viewer->seekMaximum(), 2000);
    EXPECT_EQ(viewer->lengthText(), QStringLiteral("00:02"));
}

TEST_F(MediaViewerVideoTest, DraggingTheSeekBarHoldsItsValueAndSeeksToTheRoundedMillisecond)
{
    remote.insert(QStringLiteral("$v"));
    ScriptedPlayer* player = opened(QStringLiteral("$v"));
    // No length yet: 00:00 and a maximum of 1.
    EXPECT_EQ(viewer->seekMaximum(), 1);
    EXPECT_EQ(viewer->lengthText(), QStringLiteral("00:00"));
    emit player->lengthChanged(65000);
    emit player->positionChanged(1000);
    viewer->seekStarted();
    // While dragging, the bar shows the dragged value rounded to a whole millisecond, 30000.6 to
    // 30001, and the text follows it as 00:30. The player's report of 2000 is left out meanwhile,
    // so positionMs stays at 1000.
    viewer->seekMoved(30000.6);
    emit player->positionChanged(2000);
    EXPECT_EQ(viewer->seekBarValue(), 30001);
    EXPECT_EQ(viewer->positionText(), QStringLiteral("00:30"));
    EXPECT_EQ(viewer->positionMs(), 1000);
    viewer->seekEnded();
    EXPECT_TRUE(logged("seek 30001"));
    EXPECT_FALSE(viewer->seeking());
    // After the drag the bar follows the player again, so its value now comes from this report and
    // no longer from the held one.
    emit player->positionChanged(30001);
    EXPECT_EQ(viewer->seekBarValue(), 30001);
    EXPECT_EQ(viewer->lengthText(), QStringLiteral("01:05"));
}

TEST_F(MediaViewerVideoTest, DurationsAndAspectRatios)
{
    struct Case {
        std::chrono::milliseconds d;
        const char* text;
    };
    // Hours appear only from one hour on: 65 s is 01:05, while 3723 s is 1 h, 2 min and 3 s. Parts
    // of a second are cut off, not rounded, so 3599999 ms stays at 59:59, and hours do not wrap at
    // a day.
    for (const Case c : {Case{0ms, "00:00"}, Case{65s, "01:05"}, Case{3723s, "01:02:03"}, Case{3599999ms, "59:59"},
                         Case{100h + 1s, "100:00:01"}})
        EXPECT_EQ(chatui::MediaViewerVideo::formatDuration(c.d), QString::fromLatin1(c.text)) << c.text;
    EXPECT_DOUBLE_EQ(chatui::MediaViewerVideo::aspectRatio(video(QStringLiteral("$a"), 1280, 720)), 1280.0 / 720.0);
    // Without two usable dimensions the ratio falls back to 1, which also avoids dividing by a
    // height of 0.
    EXPECT_DOUBLE_EQ(chatui::MediaViewerVideo::aspectRatio(video(QStringLiteral("$a"), 1280, 0)), 1.0);
    EXPECT_DOUBLE_EQ(chatui::MediaViewerVideo::aspectRatio(video(QStringLiteral("$a"), std::nullopt, 720)), 1.0);
    EXPECT_DOUBLE_EQ(chatui::MediaViewerVideo::aspectRatio(message(QStringLiteral("$t"), 0)), 1.0);
}

TEST_F(MediaViewerVideoTest, ClosingDisposesAndLateResultsChangeNothing)
{
    remote.insert(QStringLiteral("$v"));
    encrypted.insert(QStringLiteral("$v"));
    prepare(video(QStringLiteral("$v")));
    settle();
    viewer->close();
    // Taken after close(), so that any notification of the closing itself is not counted and only
    // those of the late results would show.
    const int before = rebuilds;
    lastProgress(0.7);
    decrypting[QStringLiteral("$v")].complete(QStringLiteral("/cache/v.mp4"));
    settle();
    // Whether a player exists at this point is left open. If one does and it is still waiting, its
    // opening is completed too, so that every late result has arrived before the checks.
    if (!players.empty() && !players.back()->m_opening.isCompleted())
        players.back()->m_opening.complete();
    settle();
    clock.advance(1ms);
    EXPECT_EQ(rebuilds, before);
    EXPECT_FALSE(viewer->hasPlayer());
    // The decrypted file is never opened once the viewer has closed.
    EXPECT_FALSE(logged("open /cache/v.mp4"));
    // The empty source shows that a player had been made, was not opened, and was still disposed.
    EXPECT_TRUE(logged("dispose "));
}

TEST_F(MediaViewerVideoTest, ThePageShowsEachLayerForItsState)
{
    ScopedTheme theme;
    // The texts and the theme are declared before the engine and so are destroyed after it,
    // because the engine is given access to both and does not own the texts.
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    theme.giveTo(engine);
    ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Pellum.Features.Chat\n"
                      "Window { id: win; width: 800; height: 600; visible: true; property var state\n"
                      " MediaViewerVideoPage { anchors.fill: parent; video: win.state; current: true; aspectRatio: 16 / 9 } }",
                      QUrl());
    std::unique_ptr<QQuickWindow> window(
        qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue<QObject*>(viewer.get())}})));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    settle();
    // An item that cannot be found counts as not shown, so the negative checks hold both for a
    // hidden layer and for one that has not been created.
    const auto shown = [&](const char* name) {
        QQuickItem* item = findItem(window->contentItem(), QString::fromLatin1(name));
        return item && item->isVisible();
    };
    // Kept 72 from the sides at 16:9.
    QQuickItem* frame = findItem(window->contentItem(), QStringLiteral("videoFrame"));
    ASSERT_TRUE(frame);
    // 800 less 72 on both sides is 656, and 656 × 9 / 16 gives a height of 369, which fits into
    // the 600 of the window.
    EXPECT_DOUBLE_EQ(frame->width(), 800 - 2 * 72);
    EXPECT_DOUBLE_EQ(frame->height(), (800 - 2 * 72) * 9.0 / 16.0);

    remote.insert(QStringLiteral("$v"));
    encrypted.insert(QStringLiteral("$v"));
    prepare(video(QStringLiteral("$v")));
    settle();
    EXPECT_TRUE(shown("videoLoading"));
    EXPECT_TRUE(shown("videoControls")) << "the bar shows while loading";
    EXPECT_FALSE(shown("videoPlayButton"));
    decrypting[QStringLiteral("$v")].complete(QStringLiteral("/cache/v.mp4"));
    settle();
    players.back()->m_opening.complete();
    settle();
    EXPECT_FALSE(shown("videoLoading"));
    EXPECT_TRUE(shown("videoPlayButton"));
    EXPECT_TRUE(shown("videoSurface"));
    emit players.back()->lengthChanged(3723000);
    settle();
    EXPECT_EQ(findItem(window->contentItem(), QStringLiteral("videoLength"))->property("text").toString(), QStringLiteral("01:02:03"));
    viewer->togglePlayback();
    // The page must follow the viewer's hide timer: after 2 s of playing both the bar and the play
    // button are gone.
    clock.advance(2s);
    settle();
    EXPECT_FALSE(shown("videoControls"));
    EXPECT_FALSE(shown("videoPlayButton"));

    // A failure: the text, the bar, no button.
    remote.insert(QStringLiteral("$x"));
    // This starts with the controls hidden by the previous video's playback, so the bar seen below
    // was brought back for the new item.
    prepare(video(QStringLiteral("$x")));
    settle();
    players.back()->m_opening.completeError(std::runtime_error("broken"));
    settle();
    EXPECT_TRUE(shown("videoError"));
    EXPECT_TRUE(shown("videoControls"));
    EXPECT_FALSE(shown("videoPlayButton"));
    EXPECT_FALSE(shown("videoSurface"));
}

} // namespace
