// The media bubbles as the message list builds them: each kind gets its own view, sized
// before its media loads, with its time, caption and failure faces.
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtCore/QJsonObject>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pellum;
using namespace pellum::test;

namespace {

chat::ChatEvent bubbleEvent(const QString& id, chat::ChatContentType type, const QJsonObject& info,
                            const QString& content = {}, const QString& sender = kAnn)
{
    auto f = message(id, 0, sender).fields();
    f.contentType = type;
    f.mediaUrl = QStringLiteral("mxc://x.org/") + id.mid(1);
    f.mediaInfo = chat::ChatMediaInfo::forContentType(type, info);
    f.content = content;
    return chat::ChatEvent(std::move(f));
}

class MediaBubblesViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Switched off before the engine is given the theme, so sizes and visibility are read
        // without an animation still running.
        theme.setAnimated(false);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide(engine, &theme);
        ui::QmlProgramObjects::provide<chat::ChatUsage>(engine, usage.get());
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
        // No file is found: pictures fail and audio shows its error row.
        chatui::provideMessageMediaAccess(engine, {});
        // Gathers the QML warnings of every window a test builds, so one check at the end of a
        // test covers all its builds.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const auto& w : list)
                warnings << w.toString();
        });
    }
    //! The message builder of \a item in a window; the view it chose.
    QQuickItem* build(const chat::ChatTimelineItem& item, const QSet<QString>& selection = {}, int width = 900)
    {
        // The message goes the way of the real list: the timeline item becomes a MessageItem, and
        // MessageBuilder picks the view from it. The result is looked up by the kind that
        // MessageItem chose, so it is null when no view of that kind was made.
        chat::ChatRoom::Fields room;
        room.type = QStringLiteral("group");
        const auto m = chatui::MessageItem::build(item, chat::ChatRoom(kRoom, room), nullptr, texts, kMe, true, true, selection);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Pellum.Features.Chat\n"
                          "Window { id: win; width: " + QByteArray::number(width) + "; height: 1000; visible: true; property var message\n"
                          " MessageBuilder { width: win.width; message: win.message; screenWidth: win.width } }",
                          QUrl());
        // The message is passed as an initial property, so the bindings see it from their first
        // evaluation. The new window is made before reset() deletes the old one; item pointers
        // taken from an earlier build must not be used after this.
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{QStringLiteral("message"), QVariant::fromValue(m)}})));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        // EXPECT_TRUE does not leave the function, so this return keeps the lookup below from
        // using a null window. Callers wrap build() in ASSERT_TRUE to stop the test.
        if (!window)
            return nullptr;
        settle();
        return item_(QStringLiteral("messageView_") + m.viewKind());
    }
    // Needs a window from a successful build(), as it reads the window's content item without a
    // check.
    QQuickItem* item_(const QString& name) const { return findItem(window->contentItem(), name); }
    QQuickItem* item(const char* name) const { return item_(QString::fromLatin1(name)); }
    // False both for an item that does not exist and for one that is hidden. Tests that need an
    // item to be absent check item() instead.
    bool shown(const char* name) const
    {
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    //! Some visible item under \a root is named \a name.
    static bool anyShown(QQuickItem* root, const QString& name)
    {
        // A hidden item hides its whole subtree, so the search can stop here. Going through all
        // children matters when several items share a name: item() gives one of them, perhaps a
        // hidden one, while this finds any that is visible.
        if (!root->isVisible())
            return false;
        if (root->objectName() == name)
            return true;
        const auto children = root->childItems();
        return std::any_of(children.begin(), children.end(), [&](QQuickItem* c) { return anyShown(c, name); });
    }
    int counted(const QString& counter) const
    {
        // The trailing space ends the counter's name, so a longer counter that starts with the
        // same letters is not counted too. The result is the number of recorded lines, not a sum
        // of values in them.
        return int(usage->lines().filter(QStringLiteral("count ") + counter + u' ').size());
    }

    // The theme and the texts are declared before the engine that is given their addresses.
    // Members are destroyed in reverse order, so both outlive it.
    themes::Theme theme;
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    // Replaced by each build(). Declared after the engine, so the QML objects go before the engine
    // that made them.
    std::unique_ptr<QQuickWindow> window;
    // Lives for the whole test, across windows. That is what lets a test build the same message
    // twice and check that its failure was counted once.
    std::shared_ptr<chat::RecordingChatUsage> usage = std::make_shared<chat::RecordingChatUsage>();
    QStringList warnings;
};

} // namespace

// Builds one window per kind and looks for a part that belongs to that kind. Audio is expected to
// show its unavailable row, because the fixture gives the engine no media files.
TEST_F(MediaBubblesViewTest, EveryMediaKindHasItsOwnView)
{
    using T = chat::ChatContentType;
    struct Case
    {
        const char* name;
        chat::ChatEvent event;
        const char* part; //!< an item only that kind's view has
    };
    // The file and the contact card have the same content type; their info, with text/vcard
    // against application/pdf, is what sends them to different views.
    const Case cases[] = {
        {"image", bubbleEvent("$i", T::image, {{"w", 1000}, {"h", 500}, {"fileName", "p.png"}}), "imageSlot"},
        {"sticker", bubbleEvent("$s", T::sticker, {{"w", 400}, {"h", 100}}, "A sticker"), "stickerBox"},
        {"video", bubbleEvent("$v", T::video, {{"w", 640}, {"h", 480}, {"duration", 65000}}, "clip.mp4"), "matrixVideo"},
        {"audio", bubbleEvent("$a", T::audio, {{"mimetype", "audio/ogg"}}, "tone.ogg"), "audioUnavailable"},
        {"file", bubbleEvent("$f", T::file, {{"mimetype", "application/pdf"}, {"fileName", "r.pdf"}, {"size", 1536}}), "fileTile"},
        {"contact card", bubbleEvent("$c", T::file, {{"mimetype", "text/vcard"}, {"fileName", "c.vcf"}}), "contactStatus_tap"},
        {"location", bubbleEvent("$l", T::location, {{"geo_uri", "geo:48.2,16.37;u=10"}}, "Café"), "locationMap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(build(chat::ChatTimelineItem::single(c.event)));
        EXPECT_TRUE(shown(c.part));
        EXPECT_FALSE(item("textBubble")) << "no text stand-in";
    }
    // Checked after the loop, so a binding warning from any of the seven windows fails the test.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

// The picture is 50 x 1000. At 400 high its own ratio would make it 20 wide, yet the slot is
// expected to be 80 wide: a very narrow picture gives up its ratio for a usable width.
TEST_F(MediaBubblesViewTest, PicturesAreSizedBeforeTheyLoadAndFailOnceCounted)
{
    using T = chat::ChatContentType;
    const auto image = bubbleEvent("$i", T::image, {{"w", 50}, {"h", 1000}});
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(build(chat::ChatTimelineItem::single(image)));
        // 80 x 400 on a window 1000 high; the error tile takes the whole slot.
        ASSERT_TRUE(spinUntil([&] { return shown("mediaErrorTile"); }));
        // Read after the error tile has appeared, so these sizes also show that the failure left
        // the slot as it was. The bubble is 4 wider than the slot.
        EXPECT_EQ(item("imageSlot")->width(), 80);
        EXPECT_EQ(item("imageSlot")->height(), 400);
        EXPECT_EQ(item("mediaBubble")->width(), 84);
    }
    // Both windows showed the error tile for the same event, but the failure is counted a single
    // time.
    EXPECT_EQ(counted(QStringLiteral("mediaLoadFailed")), 1);

    // A height of 0 gives no ratio to scale by, so the sticker must fall back to a 150 x 150
    // square.
    ASSERT_TRUE(build(chat::ChatTimelineItem::single(bubbleEvent("$s", T::sticker, {{"w", 100}, {"h", 0}}, "x"))));
    EXPECT_EQ(item("stickerBox")->width(), 150);
    EXPECT_EQ(item("stickerBox")->height(), 150);
}

// The time has two possible places: inside the caption when there is one, otherwise in an overlay
// on the media. The first two videos check one place each.
TEST_F(MediaBubblesViewTest, CaptionsCarryTheTimeAndTheDuration)
{
    using T = chat::ChatContentType;
    ASSERT_TRUE(build(chat::ChatTimelineItem::single(
        bubbleEvent("$v", T::video, {{"w", 640}, {"h", 480}, {"duration", 65000}, {"fileName", "clip.mp4"}}, "Look at this"))));
    EXPECT_TRUE(shown("mediaCaption"));
    ASSERT_TRUE(item("mediaCaptionDuration"));
    // 65000 milliseconds are one minute and five seconds, hence 01:05.
    EXPECT_EQ(item("mediaCaptionDuration")->property("text").toString(), QStringLiteral("01:05"));
    EXPECT_FALSE(shown("mediaTimeOverlay"));

    // With a file name but no content there is no caption; the file name does not stand in for
    // one.
    ASSERT_TRUE(build(chat::ChatTimelineItem::single(
        bubbleEvent("$v2", T::video, {{"w", 640}, {"h", 480}, {"fileName", "clip.mp4"}}))));
    EXPECT_FALSE(shown("mediaCaption"));
    EXPECT_TRUE(shown("mediaTimeOverlay"));

    // A location whose text is its geo URI shows no caption; a place name shows.
    ASSERT_TRUE(build(chat::ChatTimelineItem::single(bubbleEvent("$l", T::location, {{"geo_uri", "geo:1.5,2.5"}}, "geo:1.5,2.5"))));
    EXPECT_FALSE(shown("mediaCaption"));
    ASSERT_TRUE(build(chat::ChatTimelineItem::single(bubbleEvent("$l2", T::location, {{"geo_uri", "geo:1.5,2.5"}}, "Café Central"))));
    EXPECT_TRUE(shown("mediaCaption"));
}

TEST_F(MediaBubblesViewTest, ALocationWithoutCoordinatesIsUnavailableAndCountedOnce)
{
    // The URI has two parts, but neither is a number, so no map can be placed. The text
    // "somewhere" does not change that.
    const auto broken = bubbleEvent("$l", chat::ChatContentType::location, {{"geo_uri", "geo:a,b"}}, "somewhere");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(build(chat::ChatTimelineItem::single(broken)));
        EXPECT_TRUE(shown("locationUnavailable"));
        EXPECT_FALSE(shown("locationMap"));
    }
    EXPECT_EQ(counted(QStringLiteral("locationUnavailable")), 1);
}

// Seven pictures go into four cells, and the plus stands for the other 7 - 4 = 3. In selection
// mode the plus goes away and a count takes its place.
TEST_F(MediaBubblesViewTest, AlbumShowsPlusAndSelectionOverlays)
{
    std::vector<chat::ChatEvent> events;
    for (int i = 0; i < 7; ++i)
        events.push_back(bubbleEvent(QStringLiteral("$p%1").arg(i), chat::ChatContentType::image, {{"w", 100}, {"h", 100}}));
    const auto album = chat::ChatTimelineItem::album(events);
    // The cells are drawn through a rounded mask, so the faces are read from the view.
    const auto face = [this] { return item("messageView_album")->property("item").value<QQuickItem*>()->property("face").toMap(); };
    // face() looks the album view up again at each call, so it reads the window of the latest
    // build().
    ASSERT_TRUE(build(album));
    EXPECT_TRUE(face().value(QStringLiteral("plusCell")).toBool());
    EXPECT_EQ(face().value(QStringLiteral("extra")).toInt(), 3);
    EXPECT_EQ(item("albumBubble")->width(), 244);
    EXPECT_TRUE(item("albumTap3")->property("enabled").toBool());
    EXPECT_FALSE(item("albumTap4")) << "only four cells";
    EXPECT_FALSE(shown("albumSelectionCount"));

    // "$p5" is the sixth picture and has no cell of its own. It still counts as selected, which
    // gives 2/7.
    ASSERT_TRUE(build(album, {QStringLiteral("$p1"), QStringLiteral("$p5")}));
    EXPECT_FALSE(face().value(QStringLiteral("plusCell")).toBool());
    EXPECT_FALSE(item("albumTap0")->property("enabled").toBool()) << "cells take no taps in selection mode";
    EXPECT_EQ(item("albumSelectedCount")->property("text").toString(), QStringLiteral("2/7"));
    EXPECT_TRUE(shown("albumModifySelection"));

    // The boundary case: exactly four pictures fill the cells, so nothing is left for a plus.
    ASSERT_TRUE(build(chat::ChatTimelineItem::album({events.begin(), events.begin() + 4})));
    EXPECT_FALSE(face().value(QStringLiteral("plusCell")).toBool());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(MediaBubblesViewTest, APictureBeingSentWaitsInsteadOfFailing)
{
    // A picture on its way out: own sender, pending, with a transaction id and no media URL yet.
    // The missing URL must not be taken for a failed load.
    auto f = bubbleEvent("$p", chat::ChatContentType::image, {{"w", 320}, {"h", 240}}, {}, kMe).fields();
    f.sendStatus = chat::ChatSendStatus::pending;
    f.transactionId = QStringLiteral("txn1");
    f.mediaUrl.reset();
    ASSERT_TRUE(build(chat::ChatTimelineItem::single(chat::ChatEvent(std::move(f)))));
    ASSERT_TRUE(item("imageSlot"));
    // Gives a wrong failure time to show up before the checks that none did.
    settle();
    EXPECT_FALSE(shown("mediaErrorTile"));
    EXPECT_TRUE(anyShown(item("imageSlot"), QStringLiteral("uploadSpinner")));
    EXPECT_EQ(counted(QStringLiteral("mediaLoadFailed")), 0);
}

// On a row 300 wide the bubble may take at most 300 - 44 - 40 = 216. The check is an upper bound,
// so a narrower bubble passes too.
TEST_F(MediaBubblesViewTest, WideBubblesNeverOverflowANarrowRow)
{
    using T = chat::ChatContentType;
    const chat::ChatEvent events[] = {
        bubbleEvent("$f", T::file, {{"mimetype", "application/pdf"}, {"fileName", "r.pdf"}}),
        bubbleEvent("$l", T::location, {{"geo_uri", "geo:1.5,2.5"}}, "Café"),
    };
    for (const auto& e : events) {
        ASSERT_TRUE(build(chat::ChatTimelineItem::single(e), {}, 300));
        QQuickItem* bubble = item("mediaBubble");
        ASSERT_TRUE(bubble);
        EXPECT_LE(bubble->width(), 300 - 44 - 40) << e.id().toStdString();
    }
}
