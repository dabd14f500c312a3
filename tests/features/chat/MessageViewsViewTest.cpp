// The message views as the user sees them: bubbles, folding bodies, the row's hover and
// selection, encrypted lines and the upload ring, each in a window of its own.
#include "core/async/Clock.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/UrlOpener.h"
#include "core/utils/TextFormat.h"
#include "features/chat/controllers/ChatFeatureEnvironment.h"
#include "features/chat/controllers/ChatWindowController.h"
#include "features/chat/layouts/ChatWindowState.h"
#include "features/chat/message_views/BridgingLineState.h"
#include "features/chat/message_views/EmojiPickerModel.h"
#include "features/chat/message_views/MessageBodyState.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/message_views/MessageRowHover.h"
#include "features/chat/message_views/MessageViewUsage.h"
#include "features/chat/presentation/ChatUsage.h"
#include "features/chat/presentation/RoomTileFormat.h"
#include "services/chat/models/ChatModelContext.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtGui/QAccessible>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtCore/QScopeGuard>
#include <QtCore/QSettings>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;

namespace {

// Changes a copy of a ready-made event's fields and builds a new event from it. The sender's name
// follows the sender: "me" for kMe, "ann" for anyone else.
chat::ChatEvent textEvent(const QString& id, const QString& content, const QString& sender = kAnn)
{
    auto f = message(id, 0, sender).fields();
    f.content = content;
    f.senderName = sender == kMe ? QStringLiteral("me") : QStringLiteral("ann");
    return chat::ChatEvent(std::move(f));
}

//! Read through \a context; the empty context when null.
chatui::MessageItem itemOf(const chat::ChatTexts& texts, const chat::ChatEvent& e, bool last = true, bool group = true,
                           std::shared_ptr<const chat::ChatModelContext> context = nullptr)
{
    // The room type decides whether the message is laid out as in a group or in a direct chat,
    // which matters for the sender's label and avatar.
    chat::ChatRoom::Fields room;
    room.type = group ? QStringLiteral("group") : QStringLiteral("direct");
    // The empty braces at the end are the selected ids, so an item from here is not in selection
    // mode.
    return chatui::MessageItem::build(chat::ChatTimelineItem::single(e), chat::ChatRoom(kRoom, room), std::move(context),
                                      texts, kMe, true, last, {});
}

// Shows a piece of QML in a real window and lets a test look up its items by name. A test builds a
// message, hands it to show() as `win.message`, and then reads item(). The engine is shared by the
// windows of one test, while each show() replaces the window before it.
class MessageViewsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without animations a property has its final value after settle(), so sizes and colours
        // can be compared exactly.
        theme.setAnimated(false);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide(engine, &theme);
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
    }

    //! A window of \a width holding \a body (QML under the window) with \a props set on it.
    QQuickItem* show(const QByteArray& body, const QVariantMap& props = {}, int width = 800)
    {
        // The body is pasted into a window around an item named `holder`. `message` is an untyped
        // property, so a test can pass a message item or another value through it, as the upload
        // ring test does with its progress map.
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Pellum.Ui\nimport Pellum.Features.Chat\n"
                          "Window { id: win; width: " + QByteArray::number(width) + "; height: 900; visible: true\n"
                          " color: ChatStyleTokens.windowBg\n"
                          " property var message\n property alias view: holder.children\n"
                          " Item { id: holder; anchors.fill: parent\n" + body + "\n } }",
                          QUrl());
        // Creating from a component with errors crashes this Qt; report the errors instead.
        if (component.isError()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The new window is created before reset() destroys the old one. Items found in the old
        // window are dangling after this, so a test has to look them up again. The properties are
        // set during creation, so the body's first bindings already see the message.
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(props)));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        settle();
        // The content item's first child is `holder`, and its first child is the item from the
        // body, which is what the caller gets.
        const auto children = window->contentItem()->childItems().front()->childItems();
        return children.isEmpty() ? nullptr : children.front();
    }
    // Searches the current window only, so show() must have succeeded first.
    QQuickItem* item(const char* name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    QColor pixel(QQuickItem* at, QPointF local)
    {
        const QPointF p = at->mapToScene(local);
        return window->grabWindow().pixelColor(p.toPoint());
    }

    // The order of these members matters. They are destroyed from the last to the first: the
    // window with its items, then the engine, then the texts and the theme the engine was given by
    // pointer.
    themes::Theme theme;
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

// Events are changed by copying their fields and building a new event, so `e` itself stays as it
// was and can be used again.
chat::ChatEvent withFields(const chat::ChatEvent& e, const std::function<void(chat::ChatEvent::Fields&)>& change)
{
    auto f = e.fields();
    change(f);
    return chat::ChatEvent(std::move(f));
}

// The lines are joined without a trailing newline, so lines(24) has exactly 24 and lines(25) one
// too many for an unfolded body.
QString lines(int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << QStringLiteral("line %1").arg(i);
    return out.join(u'\n');
}

// Colours and corners are read from the items: the test platform has no GPU, so shapes
// drawn by the scene graph do not show in grabbed pictures.
TEST_F(MessageViewsViewTest, BubblesTakeTheirSideColourAndTailCornerInBothThemes)
{
    // Runs the eight combinations of theme, sender and position in the group. The theme is
    // switched before the view is built.
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        for (const bool own : {false, true}) {
            for (const bool last : {false, true}) {
                SCOPED_TRACE(testing::Message() << "dark " << dark << " own " << own << " last " << last);
                const auto m = itemOf(texts, textEvent(QStringLiteral("$a"), QStringLiteral("hello there"), own ? kMe : kAnn), last);
                ASSERT_TRUE(show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(m)}}));
                QQuickItem* bubble = item("textBubble");
                ASSERT_TRUE(bubble);
                // Own bubbles take the chat's primary colour and others a surface colour, both
                // read from the theme so that the dark and light values need not be repeated here.
                const QColor expected = own ? theme.colors()->chatPrimary().color : theme.colors()->surfaceContainerHigh();
                EXPECT_EQ(bubble->property("color").value<QColor>(), expected);
                // Only the last message of a group has a tail, on the sender's side: bottom right
                // for own messages, bottom left for others. That corner is 2, the remaining ones
                // 12.
                EXPECT_EQ(bubble->property("bottomRightRadius").toDouble(), own && last ? 2 : 12);
                EXPECT_EQ(bubble->property("bottomLeftRadius").toDouble(), !own && last ? 2 : 12);
                EXPECT_EQ(bubble->property("topLeftRadius").toDouble(), 12);
                QQuickItem* nub = item("bubbleNub");
                ASSERT_TRUE(nub);
                EXPECT_EQ(nub->isVisible(), last);
                if (last) {
                    // The nub overhangs the bubble's side by 6 px.
                    const double bubbleLeft = bubble->mapToScene({0, 0}).x();
                    const double nubLeft = nub->mapToScene({0, 0}).x();
                    // For an own bubble the nub starts 2 px inside the right edge; with the 6 px
                    // overhang it is 8 px wide. For others it starts 6 px left of the bubble.
                    EXPECT_DOUBLE_EQ(nubLeft, own ? bubbleLeft + bubble->width() - 2 : bubbleLeft - 6);
                }
            }
        }
    }
}

// One instant reads the same in the chat list and in its bubble, on the clock of the
// locale: 12 hours with the day period where the locale counts so, else 24.
TEST_F(MessageViewsViewTest, OneInstantReadsTheSameInTheListAndTheBubbleInEachLocale)
{
    const QLocale before;
    // The default locale is shared by the whole process. The guard puts it back even when an
    // ASSERT leaves the test early.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
    const QDate today = QDate::currentDate();
    // Both times are on the same day and `now` is later than the cases, so the list shows a time
    // of day and not a date.
    const QDateTime now(today, QTime(23, 0), Qt::LocalTime);
    struct Case
    {
        QLocale locale;
        QTime at;
        const char* shown;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(5, 8), "5:08 AM"},
        {QLocale(QLocale::English, QLocale::UnitedStates), QTime(17, 8), "5:08 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), QTime(5, 8), "05:08"},
        {QLocale(QLocale::German, QLocale::Germany), QTime(17, 8), "17:08"},
        {QLocale::c(), QTime(5, 8), "05:08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.locale.name().toStdString() << " " << c.shown);
        // Set before the view is built, because neither timeText() nor the QML below is handed a
        // locale.
        QLocale::setDefault(c.locale);
        const QDateTime instant(today, c.at, Qt::LocalTime);
        auto f = textEvent(QStringLiteral("$t"), QStringLiteral("On my way.")).fields();
        // The event carries the instant in UTC, so the bubble has to convert it back to local time
        // to show the same clock as the list.
        f.serverTs = instant.toUTC();
        const chat::ChatEvent e(std::move(f));
        EXPECT_EQ(chat::RoomTileFormat::timeText(instant, now), QString::fromUtf8(c.shown));
        ASSERT_TRUE(show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(itemOf(texts, e))}}));
        QQuickItem* meta = item("messageStatusMeta");
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->property("text").toString(), QString::fromUtf8(c.shown));
    }
}

// Checks three limits on the width: a floor for bubbles with a reply or reactions, a cap that
// depends on the screen, and the width available in the row.
TEST_F(MessageViewsViewTest, BubblesKeepTheirMinimumAndMaximumWidths)
{
    auto reply = std::make_shared<const chat::ChatEvent>(textEvent(QStringLiteral("$r"), QStringLiteral("earlier")));
    // "ok" needs far less than 180 px, so the width measured below comes from the reply snippet's
    // minimum and not from the text.
    const auto replying = withFields(textEvent(QStringLiteral("$a"), QStringLiteral("ok")), [&](auto& f) { f.replyToEvent = reply; });
    ASSERT_TRUE(show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(itemOf(texts, replying))}}));
    EXPECT_GE(item("textBubble")->width(), 180);
    EXPECT_TRUE(item("messageReplySnippet")->isVisible());

    const auto reacted = withFields(textEvent(QStringLiteral("$b"), QStringLiteral("ok")), [](auto& f) {
        chat::ChatReaction r;
        r.key = QStringLiteral("👍");
        f.reactions = QList<chat::ChatReaction>{r, r};
    });
    ASSERT_TRUE(show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(itemOf(texts, reacted))}}));
    EXPECT_GE(item("textBubble")->width(), 120);
    EXPECT_TRUE(item("reactionSnippet")->isVisible());

    // Two hundred words are wider than the limits tested below, so the bubble grows until the
    // limit stops it.
    const auto longText = textEvent(QStringLiteral("$c"), QString(QStringLiteral("word ")).repeated(200));
    // A 500 px screen allows 400, four fifths of it; at 1400 the bubble stops at 440. The
    // available width of 2000 is kept out of the way so that only the screen counts.
    for (const auto& [screen, widest] : std::vector<std::pair<int, double>>{{500, 400}, {1400, 440}}) {
        ASSERT_TRUE(show("TextMessage { message: win.message; screenWidth: " + QByteArray::number(screen) + "; availableWidth: 2000 }",
                         {{QStringLiteral("message"), QVariant::fromValue(itemOf(texts, longText))}}));
        EXPECT_LE(item("textBubble")->width(), widest) << screen;
        // The lower bound shows that the long text really fills the limit, which the upper bound
        // alone would not.
        EXPECT_GE(item("textBubble")->width(), widest - 1) << screen;
    }
    // A narrow row wins over the screen.
    ASSERT_TRUE(show("TextMessage { message: win.message; screenWidth: 1400; availableWidth: 250 }",
                     {{QStringLiteral("message"), QVariant::fromValue(itemOf(texts, longText))}}));
    EXPECT_LE(item("textBubble")->width(), 250);
}

// Tests both sides of the limit: 24 lines show in full without a toggle, 25 are clipped to the
// height of 24 and get one.
TEST_F(MessageViewsViewTest, ABodyFoldsAtTwentyFourLines)
{
    const QByteArray body = "MessageBody { width: 400; content: win.message.content; formattedBody: ''; hasFormattedBody: false }";
    ASSERT_TRUE(show(body, {{QStringLiteral("message"), QVariant::fromValue(itemOf(texts, textEvent(QStringLiteral("$a"), lines(24))))}}));
    EXPECT_FALSE(item("messageBodyToggle")->isVisible());

    ASSERT_TRUE(show(body, {{QStringLiteral("message"), QVariant::fromValue(itemOf(texts, textEvent(QStringLiteral("$b"), lines(25))))}}));
    QQuickItem* toggle = item("messageBodyToggle");
    QQuickItem* clip = item("messageBodyClip");
    QQuickItem* text = item("messageBodyText");
    ASSERT_TRUE(toggle && clip && text);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Show more"));
    EXPECT_LT(clip->height(), text->height());
    // The full text has 25 lines of equal height, so 24/25 of it is the height of the visible
    // part, give or take a few pixels.
    EXPECT_NEAR(clip->height(), text->height() * 24 / 25, 6);
    // A tap shows the whole text and offers to show less.
    QObject* state = window->findChild<chatui::MessageBodyState*>();
    ASSERT_TRUE(state);
    // Sets the state directly instead of clicking the toggle; the clip and the label have to
    // follow through their bindings.
    state->setProperty("expanded", true);
    settle();
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Show less"));
    EXPECT_DOUBLE_EQ(clip->height(), text->height());
}

// Uses parseCount() to tell cached text from parsed text. Each count is checked after richText()
// has been read, so the text has been brought up to date by then.
TEST(MessageBodyState, ParsesOnlyWhenTheTextOrItsLookChanges)
{
    chatui::MessageBodyState body;
    body.setHasFormattedBody(true);
    body.setFormattedBody(QStringLiteral("<b>hi</b> https://x.org"));
    // A bare address in the text becomes a link too, and the text refers to it by number,
    // "link:0", instead of by its address.
    EXPECT_TRUE(body.richText().contains(QStringLiteral("link:0")));
    EXPECT_EQ(body.parseCount(), 1);
    // Rebuilds that change nothing the text depends on reuse it.
    body.setProperty("expanded", true);
    body.setFormattedBody(QStringLiteral("<b>hi</b> https://x.org"));
    body.richText();
    body.richText();
    EXPECT_EQ(body.parseCount(), 1);
    EXPECT_TRUE(body.property("expanded").toBool());
    // The theme's colours and the font do.
    body.setCodeBackground(Qt::red);
    body.richText();
    EXPECT_EQ(body.parseCount(), 2);
    body.setFont(QStringLiteral("Inter/15"));
    body.richText();
    EXPECT_EQ(body.parseCount(), 3);
    EXPECT_TRUE(body.property("expanded").toBool());
    // New text (an edit) parses again and collapses the body.
    body.setFormattedBody(QStringLiteral("<i>edited</i>"));
    body.richText();
    EXPECT_EQ(body.parseCount(), 4);
    EXPECT_FALSE(body.property("expanded").toBool());
}

// Follows links from the message's HTML to what activating them does: a web link opens, a mail
// link asks for a menu, a room link is announced as a permalink. Addresses that were not numbered
// as links do nothing.
TEST(MessageBodyState, OpensOnlyWebLinksAndAsksForTheMenuForMailAndPhone)
{
    // Records the addresses instead of opening them, so the test launches no program. It is
    // declared before the body, which uses it, and so outlives it.
    struct : ui::UrlOpener
    {
        bool canOpen(const QUrl&) const override { return true; }
        bool open(const QUrl& url) override
        {
            opened << url;
            return true;
        }
        QList<QUrl> opened;
    } opener;
    const QList<QUrl>& opened = opener.opened;
    chatui::MessageBodyState body(opener);
    body.setHasFormattedBody(true);
    body.setFormattedBody(QStringLiteral("<a href=\"javascript:alert(1)\">a</a> <a href=\"https://x.org/\">b</a> "
                                         "<a href=\"mailto:ann@x.org\">c</a> <a href=\"https://matrix.to/#/!r:x.org\">d</a>"));
    // Four anchors give three links. The script link is dropped and takes no number, so the web
    // link is 0, the mail link 1 and the room link 2.
    ASSERT_EQ(body.linkCount(), 3);
    QStringList menus;
    QStringList permalinks;
    QObject::connect(&body, &chatui::MessageBodyState::contactMenuRequested,
                     [&](const QString& target, const QString& address, bool phone) {
                         // Packs the signal into one string, target and address followed by m for
                         // mail or p for phone, so that one comparison covers all three arguments.
                         menus << target + u'|' + address + (phone ? u'p' : u'm');
                     });
    QObject::connect(&body, &chatui::MessageBodyState::permalinkActivated, [&](const QString& t) { permalinks << t; });
    body.activate(QStringLiteral("link:0"));
    body.activate(QStringLiteral("link:1"));
    body.activate(QStringLiteral("link:2"));
    // Beyond the three links there are, and therefore ignored. The raw address after it is ignored
    // as well, since it is not the number of a link.
    body.activate(QStringLiteral("link:9"));
    body.activate(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://x.org/"))});
    EXPECT_EQ(menus, QStringList{QStringLiteral("mailto:ann@x.org|ann@x.orgm")});
    EXPECT_EQ(permalinks, QStringList{QStringLiteral("https://matrix.to/#/!r:x.org")});
    // The menu only ever launches mail and phone targets.
    body.launchContact(QStringLiteral("file:///etc/passwd"));
    body.launchContact(QStringLiteral("mailto:ann@x.org"));
    // The web link from before and now the mail target; the file address added nothing.
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(body.tooltipFor(QStringLiteral("link:0")), QStringLiteral("https://x.org/"));
}

// The argument of pointerOver() tells whether the timeline is scrolling. Time moves only through
// the fake clock, so both sides of the 60 ms wait can be checked to the millisecond.
TEST(MessageRowHover, ShowsAfterSixtyMillisecondsAndNeverWhileScrolling)
{
    // Declared before the hover state and so still there when that is destroyed.
    async::FakeClock clock;
    chatui::MessageRowHover hover;
    hover.pointerOver(false);
    clock.advance(std::chrono::milliseconds(59));
    EXPECT_FALSE(hover.hovered());
    hover.pointerOver(false); // moving does not restart the wait
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(hover.hovered());
    hover.pointerExit();
    EXPECT_FALSE(hover.hovered());

    // Leaving within 60 ms never shows the strip.
    hover.pointerOver(false);
    clock.advance(std::chrono::milliseconds(30));
    hover.pointerExit();
    // 130 ms after entering, well past the wait, so a timer that survived the exit would have
    // shown the strip by now.
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(hover.hovered());

    // While the timeline scrolls nothing starts; resting after the scroll does.
    hover.pointerOver(true);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(hover.hovered());
    // Scrolling does not merely delay the strip: no wait is running, and the next resting pointer
    // starts a full 60 ms of its own.
    EXPECT_FALSE(hover.pending());
    hover.pointerOver(false);
    clock.advance(std::chrono::milliseconds(60));
    EXPECT_TRUE(hover.hovered());
}

// Walks through the three states of a message that could not be read, then checks that showing an
// unavailable one is counted once for each message and day.
TEST_F(MessageViewsViewTest, EncryptedMessagesReadByTheEngineStateAndCountUnavailableOnce)
{
    auto usage = std::make_shared<chat::RecordingChatUsage>();
    ui::QmlProgramObjects::provide<chat::ChatUsage>(engine, usage.get());
    // With nullopt the `utd_pending` key is left out altogether, which is a different case from a
    // stored false.
    const auto encrypted = [](const QString& id, std::optional<bool> pending) {
        return withFields(textEvent(id, QString()), [&](auto& f) {
            f.contentType = chat::ChatContentType::encrypted;
            if (pending)
                f.metadata.insert(QStringLiteral("utd_pending"), *pending);
        });
    };
    auto context = std::make_shared<chat::FixedChatModelContext>();
    // Encryption is not ready yet in this context, and that decides the state: the line reads as
    // encrypted although the event is marked as no longer pending.
    EXPECT_EQ(itemOf(texts, encrypted(QStringLiteral("$x"), false), true, true, context).encryptedState(),
              QStringLiteral("encrypted"));
    context->encryptionReady = true;
    // Once encryption is ready, a missing mark is read like a pending one, so only an explicit
    // false makes the message unavailable.
    EXPECT_EQ(itemOf(texts, encrypted(QStringLiteral("$x"), std::nullopt), true, true, context).encryptedState(),
              QStringLiteral("decrypting"));
    EXPECT_EQ(itemOf(texts, encrypted(QStringLiteral("$x"), true), true, true, context).encryptedState(),
              QStringLiteral("decrypting"));
    const auto unavailable = itemOf(texts, encrypted(QStringLiteral("$x"), false), true, true, context);
    EXPECT_EQ(unavailable.encryptedState(), QStringLiteral("unavailable"));
    EXPECT_FALSE(unavailable.canSwipeToReply());

    // Built three times, counted once; the group label stands above the line.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(show("EncryptedMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(unavailable)}}));
    EXPECT_EQ(item("encryptedText")->property("text").toString(), QStringLiteral("Message unavailable"));
    EXPECT_TRUE(item("messageSenderLabel")->isVisible());
    EXPECT_EQ(usage->lines(), QStringList{QStringLiteral("count unavailableMessageShown 1")});
    // Another day counts again.
    chatui::MessageViewUsage(usage.get()).unavailableShownOn(QStringLiteral("$x"), QDate::currentDate().addDays(1));
    EXPECT_EQ(usage->lines().size(), 2);
}

// The ring shows for a key that has a progress value, including 0.0, which reads "0". A map
// without the key, or no map at all, shows the spinner instead.
TEST_F(MessageViewsViewTest, TheUploadRingReadsTheComposerProgressByKey)
{
    // `win.message` carries the progress map here, not a message; the window has only this one
    // property for passing values in.
    const QByteArray ring = "MediaUploadProgress { progressKey: 'txn1'; uploadProgress: win.message }";
    const std::vector<std::pair<QVariant, QString>> cases{
        {QVariantMap{{QStringLiteral("txn1"), 0.426}}, QStringLiteral("43")},
        {QVariantMap{{QStringLiteral("txn1"), 1.0}}, QStringLiteral("100")},
        {QVariantMap{{QStringLiteral("txn1"), 0.0}}, QStringLiteral("0")},
        {QVariantMap{{QStringLiteral("other"), 0.5}}, QString()},
        {QVariant(), QString()}};
    for (const auto& [progress, label] : cases) {
        ASSERT_TRUE(show(ring, {{QStringLiteral("message"), progress}}));
        // Exactly one of the two is visible in each case, so the ring and the spinner cannot
        // overlap.
        EXPECT_EQ(item("uploadRingLabel")->isVisible(), !label.isEmpty()) << label.toStdString();
        EXPECT_EQ(item("uploadSpinner")->isVisible(), label.isEmpty());
        if (!label.isEmpty()) {
            EXPECT_EQ(item("uploadRingLabel")->property("text").toString(), label);
        }
    }
}

// Builds one event three ways: plain, with a selection in the room, and as an action notice. The
// checkbox takes the avatar's place, and the absorber is shown only while selecting.
TEST_F(MessageViewsViewTest, TheRowShowsTheCheckboxInSelectionModeAndTheAvatarUnderAGroupsLastMessage)
{
    chat::ChatRoom::Fields room;
    room.type = QStringLiteral("group");
    const auto e = textEvent(QStringLiteral("$a"), QStringLiteral("hi"));
    const auto plain = chatui::MessageItem::build(chat::ChatTimelineItem::single(e), chat::ChatRoom(kRoom, room), nullptr,
                                                  texts, kMe, true, true, {});
    const QByteArray row = "MessageBuilder { width: 600; message: win.message }";
    ASSERT_TRUE(show(row, {{QStringLiteral("message"), QVariant::fromValue(plain)}}));
    EXPECT_TRUE(item("messageAvatar")->isVisible());
    EXPECT_FALSE(item("selectionAbsorber")->isVisible());
    EXPECT_TRUE(item("messageView_text"));

    // Another message's id is enough to put this row in selection mode; the message itself is not
    // selected.
    const auto selecting = chatui::MessageItem::build(chat::ChatTimelineItem::single(e), chat::ChatRoom(kRoom, room),
                                                      nullptr, texts, kMe, true, true, {QStringLiteral("$other")});
    ASSERT_TRUE(show(row, {{QStringLiteral("message"), QVariant::fromValue(selecting)}}));
    EXPECT_FALSE(item("messageAvatar")->isVisible());
    QQuickItem* checkbox = findItem(window->contentItem(), QStringLiteral("checkbox_") + selecting.key());
    ASSERT_TRUE(checkbox);
    EXPECT_TRUE(checkbox->isVisible());
    EXPECT_TRUE(item("selectionAbsorber")->isVisible());

    // An action notice has no row around it: no checkbox, avatar or strip.
    const auto notice = withFields(e, [](auto& f) { f.contentType = chat::ChatContentType::actionNotice; });
    ASSERT_TRUE(show(row, {{QStringLiteral("message"), QVariant::fromValue(chatui::MessageItem::build(
                                chat::ChatTimelineItem::single(notice), chat::ChatRoom(kRoom, room), nullptr, texts, kMe, true, true,
                                {QStringLiteral("$other")}))}}));
    EXPECT_TRUE(item("actionNotice"));
    // For a notice these items do not exist, which is stricter than being hidden as in the rows
    // above.
    EXPECT_FALSE(item("selectionAbsorber"));
    EXPECT_FALSE(item("messageAvatar"));
}

// Toggling one picture of an album applies to all four. The assistant gets one call for each group
// that joins or leaves, not one for each picture.
TEST(MessageSelection, AnAlbumTogglesItsEventsAndTheAssistantContextTogether)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    for (int i = 0; i < 4; ++i) {
        auto f = message(QStringLiteral("$p%1").arg(i), 100 + i, kAnn).fields();
        // Four pictures by one sender with no text and neighbouring times, which the timeline
        // joins into one album; the kind is asserted below before anything is toggled.
        f.contentType = chat::ChatContentType::image;
        f.content.clear();
        backend->events.push_back(chat::ChatEvent(std::move(f)));
    }
    std::vector<QStringList> attached;
    std::vector<QStringList> detached;
    const auto ids = [](const std::vector<chat::ChatEvent>& events) {
        QStringList out;
        for (const auto& e : events)
            out << e.id();
        // Sorted because the order in which events reach the assistant is not part of what is
        // tested.
        out.sort();
        return out;
    };
    chatui::ChatFeatureEnvironment env;
    // These callbacks refer to locals of the test, which are declared before the state and
    // therefore outlive it.
    env.attachAssistantEvents = [&](const std::vector<chat::ChatEvent>& e) { attached.push_back(ids(e)); };
    env.detachAssistantEvents = [&](const std::vector<chat::ChatEvent>& e) { detached.push_back(ids(e)); };
    const chat::EnglishChatTexts texts;
    chatui::ChatWindowState state(backend, texts, std::move(env));
    state.setRoomId(kRoom);
    // The room loads asynchronously. The controller is checked before use because it may not be
    // there yet while the test waits.
    ASSERT_TRUE(spinUntil([&] { return state.loaded() && state.controller() && !state.controller()->timeline().empty(); }));
    ASSERT_EQ(state.controller()->timeline().front().kind(), chat::ChatTimelineItem::Kind::Album);
    const QStringList all{QStringLiteral("$p0"), QStringLiteral("$p1"), QStringLiteral("$p2"), QStringLiteral("$p3")};

    // None selected: all join and are attached.
    state.toggleSelection(QStringLiteral("$p2"));
    EXPECT_EQ(state.selectedCount(), 4);
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0], all);
    // All selected: all leave and are removed.
    state.toggleSelection(QStringLiteral("$p0"));
    EXPECT_EQ(state.selectedCount(), 0);
    ASSERT_EQ(detached.size(), 1u);
    EXPECT_EQ(detached[0], all);
    // Some selected: each event follows its own new state.
    state.controller()->toggleSelection({backend->events[1]});
    // $p1 was selected and leaves; the other three were not and join. So one toggle produces both
    // a detach of one event and an attach of three.
    state.toggleSelection(QStringLiteral("$p0"));
    EXPECT_EQ(state.selectedCount(), 3);
    ASSERT_EQ(detached.size(), 2u);
    EXPECT_EQ(detached[1], QStringList{QStringLiteral("$p1")});
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[1], (QStringList{QStringLiteral("$p0"), QStringLiteral("$p2"), QStringLiteral("$p3")}));
}

// Covers the opposite direction: the assistant drops a message and the window follows, without
// reporting the removal back to the assistant.
TEST(MessageSelection, AMessageTheAssistantTookOffLeavesTheSelection)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    backend->events.push_back(message(QStringLiteral("$a"), 100, kAnn));
    backend->events.push_back(message(QStringLiteral("$b"), 200000, kAnn));
    std::function<void(const QString&)> removed;
    int detaches = 0;
    chatui::ChatFeatureEnvironment env;
    // Keeps the window's callback so that the test can play the assistant and call it with an id.
    env.watchAssistantRemovals = [&](QObject*, std::function<void(const QString&)> callback) {
        removed = std::move(callback);
    };
    env.detachAssistantEvents = [&](const std::vector<chat::ChatEvent>&) { ++detaches; };
    const chat::EnglishChatTexts texts;
    chatui::ChatWindowState state(backend, texts, std::move(env));
    state.setRoomId(kRoom);
    ASSERT_TRUE(spinUntil([&] { return state.loaded() && state.controller() && !state.controller()->timeline().empty(); }));
    ASSERT_TRUE(removed) << "the window listens to the assistant once its room opens";
    state.toggleSelection(QStringLiteral("$a"));
    state.toggleSelection(QStringLiteral("$b"));
    ASSERT_EQ(state.selectedCount(), 2);

    removed(QStringLiteral("$a"));
    EXPECT_EQ(state.selectedCount(), 1);
    EXPECT_TRUE(state.controller()->selectedIds().contains(QStringLiteral("$b")));
    EXPECT_EQ(detaches, 0) << "the assistant already took it off";
    // One that is not selected leaves the selection alone.
    removed(QStringLiteral("$a"));
    removed(QStringLiteral("$elsewhere"));
    EXPECT_EQ(state.selectedCount(), 1);
}

// The decorations of a message: reply snippet, reaction chip, footline, hover strip, quick
// bar and emoji picker, against a chat window over the scripted store.
class MessageDecorationsViewTest : public MessageViewsViewTest
{
protected:
    //! A chat window over \a backend, loaded.
    std::unique_ptr<chatui::ChatWindowState> openWindow(const std::shared_ptr<FakeWindowBackend>& backend)
    {
        // The context names kMe as the user, which is how the window tells own messages and
        // reactions from others. It is set on the backend before the state is made and starts
        // loading.
        auto context = std::make_shared<chat::FixedChatModelContext>();
        context->userId = kMe;
        backend->context = context;
        chatui::ChatFeatureEnvironment env;
        // Looks at `attachAssistant` at the time of the call, so a test can set it after the
        // window has opened and clear it again. While it is empty the events are dropped.
        env.attachAssistantEvents = [this](const std::vector<chat::ChatEvent>& events) {
            if (attachAssistant)
                attachAssistant(events);
        };
        auto state = std::make_unique<chatui::ChatWindowState>(backend, texts, std::move(env));
        state->setRoomId(kRoom);
        // Returns only when the timeline has items, so itemFor() can be called straight away.
        EXPECT_TRUE(spinUntil([&] { return state->loaded() && !state->controller()->timeline().empty(); }));
        return state;
    }
    //! What the windows' ask-the-assistant attaches through while set.
    std::function<void(const std::vector<chat::ChatEvent>&)> attachAssistant;
    //! The view of the window's item holding \a eventId, as its list would hand it.
    chatui::MessageItem itemFor(chatui::ChatWindowState& state, const QString& eventId)
    {
        // Compares the id of an item's first event only, so a later picture of an album is not
        // found by its own id.
        for (const auto& item : state.controller()->timeline())
            if (!item.events().empty() && item.events().front().id() == eventId)
                return chatui::MessageItem::build(item, state.controller()->room(), state.backend()->modelContext(), texts, kMe,
                                                  true, true,
                                                  state.controller()->selectedIds());
        // The test is marked as failed but goes on with an empty item, since a function that
        // returns a value cannot use ASSERT.
        ADD_FAILURE() << "no item " << eventId.toStdString();
        return {};
    }
    QQuickItem* anywhere(const QString& name) const
    {
        // Popups lie beside the window's content and not inside it, so item() would miss them. The
        // search starts one level higher where there is a parent.
        QQuickItem* root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return findItem(root, name);
    }
    void click(QQuickItem* at)
    {
        // A missing item is reported as a failure, but the ASSERT leaves only this function; the
        // calling test carries on.
        ASSERT_TRUE(at);
        clickCentre(window.get(), at);
        settle();
    }
};

// The reply names the photo's sender and kind and shows its thumbnail. A tap on it counts as a
// jump only inside a chat window with nothing selected.
TEST_F(MessageDecorationsViewTest, AReplySnippetShowsItsKindAndJumpsOnlyOutsideSelection)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    auto photo = message(QStringLiteral("$photo"), 10, kAnn).fields();
    photo.contentType = chat::ChatContentType::image;
    photo.content.clear();
    photo.mediaUrl = QStringLiteral("mxc://x.org/p");
    // The member is named "ann", and the snippet below shows "Ann".
    photo.senderMember = roomMember(kAnn, QStringLiteral("ann"));
    const chat::ChatEvent original(std::move(photo));
    auto answer = message(QStringLiteral("$answer"), 20, kMe).fields();
    answer.replyToEventId = original.id();
    // The reply carries the original event itself besides its id, and the snippet takes its
    // sender, label and thumbnail from there.
    answer.replyToEvent = std::make_shared<const chat::ChatEvent>(original);
    answer.isForwarded = true;
    backend->add(original);
    backend->add(chat::ChatEvent(std::move(answer)));
    auto state = openWindow(backend);

    const auto answerItem = itemFor(*state, QStringLiteral("$answer"));
    QQuickItem* view =
        show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(answerItem)}});
    ASSERT_TRUE(view);
    // The view was created with a message only. The window is set afterwards, and settle() lets
    // the bindings that depend on it catch up before the checks.
    view->setProperty("chatWindow", QVariant::fromValue<QObject*>(state.get()));
    settle();
    EXPECT_EQ(item("replySender")->property("text").toString(), QStringLiteral("Ann"));
    EXPECT_EQ(item("replyLabel")->property("text").toString(), QStringLiteral("Photo"));
    EXPECT_TRUE(item("replyThumbnail_image")->isVisible());
    QQuickItem* forwarded = item("messageForwardedLine");
    ASSERT_TRUE(forwarded);
    EXPECT_TRUE(forwarded->isVisible());
    QQuickItem* snippet = item("messageReplySnippet");
    EXPECT_EQ(snippet->height(), 48);
    EXPECT_GE(snippet->width(), 180);

    // While something is selected the tap does nothing.
    state->toggleSelection(QStringLiteral("$photo"));
    click(snippet);
    EXPECT_FALSE(backend->counted.contains(QStringLiteral("replyJump")));
    state->exitSelection();
    click(snippet);
    EXPECT_TRUE(backend->counted.contains(QStringLiteral("replyJump")));

    // Outside a chat window the snippet does not react to taps at all.
    const int jumps = int(backend->counted.count(QStringLiteral("replyJump")));
    view->setProperty("chatWindow", QVariant());
    click(snippet);
    EXPECT_EQ(int(backend->counted.count(QStringLiteral("replyJump"))), jumps);
}

// Checks the chip, the list it opens and what a tap on each entry does. Of three reactions only
// the user's own sent one can be removed.
TEST_F(MessageDecorationsViewTest, TheReactionMenuRemovesOnlyTheUsersOwnSentReactions)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    auto f = message(QStringLiteral("$m"), 10, kAnn).fields();
    const auto reaction = [](const QString& id, const QString& sender, const QString& key, chat::ChatSendStatus status) {
        chat::ChatReaction r;
        r.id = id;
        r.roomId = kRoom;
        r.targetEventId = QStringLiteral("$m");
        r.senderId = sender;
        r.key = key;
        r.serverTs = at(30);
        r.sendStatus = status;
        r.senderMember = roomMember(sender, sender == kMe ? QStringLiteral("me") : QStringLiteral("ann"));
        return r;
    };
    // Own and sent, someone else's, and own but still pending. The two 👍 share a key, so the chip
    // lists two emojis and a total of three.
    f.reactions = QList<chat::ChatReaction>{reaction("$r1", kMe, QStringLiteral("👍"), chat::ChatSendStatus::sent),
                                            reaction("$r2", kAnn, QStringLiteral("👍"), chat::ChatSendStatus::sent),
                                            reaction("$r3", kMe, QStringLiteral("😂"), chat::ChatSendStatus::pending)};
    backend->add(chat::ChatEvent(std::move(f)));
    auto state = openWindow(backend);
    QQuickItem* view = show("TextMessage { message: win.message }",
                            {{QStringLiteral("message"), QVariant::fromValue(itemFor(*state, QStringLiteral("$m")))}});
    ASSERT_TRUE(view);
    view->setProperty("chatWindow", QVariant::fromValue<QObject*>(state.get()));
    settle();
    EXPECT_EQ(item("reactionChipText")->property("text").toString(), QStringLiteral("👍😂 3"));
    // The chip opens the list of who reacted: a button that reads the reactions it shows.
    QQuickItem* trigger = item("messageReactionChip");
    // The chip lies inside the button. A type written in QML has a generated class name that
    // begins with the type's name, hence the walk up the parents with startsWith.
    while (trigger && !QString::fromLatin1(trigger->metaObject()->className()).startsWith(QLatin1String("AppPopoverButton")))
        trigger = trigger->parentItem();
    ASSERT_NE(trigger, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(trigger);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Reactions: 👍😂 3"));

    click(item("messageReactionChip"));
    // Entry 2 is the last of the three, so once it is there the earlier ones can be looked up too.
    ASSERT_TRUE(spinUntil([&] { return anywhere(QStringLiteral("reactionEntry_2")) != nullptr; }));
    const auto detail = [&](int i) {
        return findItem(anywhere(QStringLiteral("reactionEntry_%1").arg(i)), QStringLiteral("reactionDetail"))
            ->property("text").toString();
    };
    EXPECT_EQ(detail(0), QStringLiteral("Tap to remove"));
    EXPECT_NE(detail(1), QStringLiteral("Tap to remove"));
    // A pending own reaction shows its time and cannot be removed.
    EXPECT_NE(detail(2), QStringLiteral("Tap to remove"));
    // The two entries that must not react are tapped first. Otherwise a wrong redaction could not
    // be told apart from the right one.
    click(anywhere(QStringLiteral("reactionEntry_2")));
    click(anywhere(QStringLiteral("reactionEntry_1")));
    EXPECT_TRUE(backend->redactions.empty());
    click(anywhere(QStringLiteral("reactionEntry_0")));
    ASSERT_TRUE(spinUntil([&] { return !backend->redactions.empty(); }));
    EXPECT_EQ(backend->redactions, std::vector<QString>{QStringLiteral("$r1")});

    // A refused redaction is told to the window, which shows the snackbar.
    QSignalSpy failed(state.get(), &chatui::ChatWindowState::reactionFailed);
    // The backend refuses this id, so removeReaction() ends in the failure signal; no such
    // reaction has to exist in the timeline.
    backend->failRedactions << QStringLiteral("$r9");
    state->removeReaction(QStringLiteral("$r9"));
    EXPECT_TRUE(spinUntil([&] { return failed.count() == 1; }));
}

// Of two delivered messages by the user only the newer one has a footline, with the readers'
// avatars. The failed one has a line of its own with a retry, although it is not the newest, and
// the message by someone else has none.
TEST_F(MessageDecorationsViewTest, TheFootlineFollowsTheSendStateAndTheSeenReceipt)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    chat::ChatRoom::Fields room;
    room.type = QStringLiteral("group");
    backend->storedRoom = chat::ChatRoom(kRoom, room);
    backend->add(message(QStringLiteral("$older"), 10, kMe, chat::ChatSendStatus::delivered));
    backend->add(message(QStringLiteral("$failed"), 20, kMe, chat::ChatSendStatus::failed));
    backend->add(message(QStringLiteral("$newest"), 30, kMe, chat::ChatSendStatus::delivered));
    backend->add(message(QStringLiteral("$theirs"), 5, kAnn, chat::ChatSendStatus::delivered));
    backend->seenPreview.top = {roomMember(kAnn, QStringLiteral("ann")), roomMember(QStringLiteral("@bo:x.org"), QStringLiteral("bo"))};
    auto state = openWindow(backend);
    // The readers arrive separately from the timeline, so openWindow() returning does not mean
    // they are there.
    ASSERT_TRUE(spinUntil([&] { return state->seenBy().size() == 2; }));

    // Shows the message in a row of its own and returns its footline. The result may be null,
    // which the callers accept for a message without one or assert against.
    const auto footline = [&](const QString& id) -> QQuickItem* {
        const QByteArray row = "MessageBuilder { width: 600; message: win.message }";
        QQuickItem* view = show(row, {{QStringLiteral("message"), QVariant::fromValue(itemFor(*state, id))}});
        if (!view)
            return nullptr;
        view->setProperty("chatWindow", QVariant::fromValue<QObject*>(state.get()));
        settle();
        return item("messageFootline");
    };
    QQuickItem* line = footline(QStringLiteral("$theirs"));
    // Either a missing footline or a hidden one will do here.
    EXPECT_FALSE(line && line->isVisible());
    line = footline(QStringLiteral("$older"));
    ASSERT_TRUE(line);
    EXPECT_FALSE(line->isVisible());

    line = footline(QStringLiteral("$newest"));
    ASSERT_TRUE(line && line->isVisible());
    QQuickItem* avatars = item("seenByAvatars");
    ASSERT_TRUE(avatars);
    // Two avatars 18 wide, the second moved 12 to the right so that they overlap by 6, which makes
    // 30 in all.
    EXPECT_EQ(avatars->width(), 12 + 18);
    EXPECT_EQ(avatars->height(), 18);
    QSignalSpy info(state.get(), &chatui::ChatWindowState::messageInfoRequested);
    click(item("seenByRow"));
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toString(), QStringLiteral("$newest"));

    line = footline(QStringLiteral("$failed"));
    ASSERT_TRUE(line && line->isVisible());
    EXPECT_EQ(item("footlineRetry")->property("text").toString(), QStringLiteral("Failed · Retry"));
    click(item("footlineRetry"));
    // The tap passes on exactly the failed message, and once only.
    EXPECT_EQ(backend->retried, std::vector<QString>{QStringLiteral("$failed")});
}

TEST_F(MessageDecorationsViewTest, ADirectChatShowsTheSeenTime)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    chat::ChatRoom::Fields room;
    room.type = QStringLiteral("direct");
    const QDateTime read = QDateTime::currentDateTime().addSecs(-60);
    room.readTs = read;
    backend->storedRoom = chat::ChatRoom(kRoom, room);
    auto sent = message(QStringLiteral("$mine"), 0, kMe, chat::ChatSendStatus::delivered).fields();
    // Sent a minute before the room was read, so the read time covers this message and it counts
    // as seen.
    sent.serverTs = read.addSecs(-60).toUTC();
    backend->add(chat::ChatEvent(std::move(sent)));
    auto state = openWindow(backend);
    ASSERT_TRUE(spinUntil([&] { return !state->seenAtText().isEmpty(); }));
    const QString expected = QStringLiteral("Seen ") + utils::TextFormat::timeOfDay(read.time());
    // Just after midnight the minute before reads as yesterday.
    if (read.date() == QDate::currentDate()) {
        EXPECT_EQ(state->seenAtText(), expected);
    }
}

// Starts with one second already gone, so the first change is due after 500 ms and the second 8500
// ms later, when ten seconds are reached. The steps stop 1 ms short of each change and then take
// that last millisecond.
TEST(BridgingLineState, SwitchesOnItsOwnTimerAtOneAndAHalfAndTenSeconds)
{
    using namespace std::chrono_literals;
    async::FakeClock clock;
    chatui::BridgingLineState line;
    QSignalSpy changes(&line, &chatui::BridgingLineState::showsChanged);
    const QDateTime sent = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    // The second argument is the present as the line should see it. The elapsed time is the
    // difference between the two, independent of the real date.
    line.start(sent, sent.addMSecs(1000));
    EXPECT_EQ(line.shows(), QStringLiteral("nothing"));
    clock.advance(499ms);
    EXPECT_EQ(line.shows(), QStringLiteral("nothing"));
    clock.advance(1ms);
    EXPECT_EQ(line.shows(), QStringLiteral("sending"));
    clock.advance(8499ms);
    EXPECT_EQ(line.shows(), QStringLiteral("sending"));
    clock.advance(1ms);
    EXPECT_EQ(line.shows(), QStringLiteral("inBackground"));
    EXPECT_EQ(changes.count(), 2);
    // The last phase has nothing left to wait for, so no timer may stay behind.
    EXPECT_EQ(clock.pendingTimers(), 0u);

    // Opened late, the line starts in its last phase and keeps no timer.
    chatui::BridgingLineState late;
    late.start(sent, sent.addSecs(20));
    EXPECT_EQ(late.shows(), QStringLiteral("inBackground"));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Follows one message from the hover strip to the quick bar, a sent reaction, the assistant and a
// refused reaction. Showing the strip must not move the bubble.
TEST_F(MessageDecorationsViewTest, TheHoverStripKeepsItsPlaceAndReactsThroughTheQuickBar)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    backend->add(message(QStringLiteral("$m"), 10, kAnn));
    auto state = openWindow(backend);
    const auto m = itemFor(*state, QStringLiteral("$m"));
    // Checked first, because the click on the react button below makes no sense without it.
    ASSERT_TRUE(m.hoverButtons().contains(QStringLiteral("react")));
    QQuickItem* view = show("MessageBuilder { width: 700; message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(m)}});
    ASSERT_TRUE(view);
    view->setProperty("chatWindow", QVariant::fromValue<QObject*>(state.get()));
    settle();
    QQuickItem* actions = item("messageHoverActions");
    ASSERT_TRUE(actions);
    EXPECT_FALSE(item("hoverStrip")->isVisible());
    // The strip reserves 26 px for each button even while it is hidden, which is why the bubble
    // can stay in place when it appears.
    EXPECT_EQ(actions->width(), 26 * m.hoverButtons().size());
    const double bubbleX = item("textBubble")->mapToScene({0, 0}).x();
    // Sets the property directly, so the test need not move a pointer and wait for the hover
    // delay.
    actions->setProperty("shown", true);
    settle();
    EXPECT_TRUE(item("hoverStrip")->isVisible());
    EXPECT_EQ(item("textBubble")->mapToScene({0, 0}).x(), bubbleX);
    ASSERT_TRUE(item("hoverButton_more"));

    click(item("hoverButton_react"));
    ASSERT_TRUE(spinUntil([&] { return anywhere(QStringLiteral("quickReaction_😂")) != nullptr; }));
    // The quick list is at most 234 wide: the last of the nine are scrolled to.
    QQuickItem* bar = anywhere(QStringLiteral("messageReactionBar"));
    // The list's 234, a 36 px button and 6 at each end add up to 282.
    EXPECT_EQ(bar->width(), 6 + 234 + 36 + 6);
    click(anywhere(QStringLiteral("quickReaction_😂")));
    ASSERT_TRUE(spinUntil([&] { return !backend->reactionsSent.empty(); }));
    EXPECT_EQ(backend->reactionsSent.front(), std::make_pair(QStringLiteral("$m"), QStringLiteral("😂")));
    // The bar may be destroyed or only hidden after a choice; either counts as closed.
    EXPECT_TRUE(spinUntil([&] {
        QQuickItem* open = anywhere(QStringLiteral("messageReactionBar"));
        return !open || !open->isVisible();
    }));

    // Asking the assistant attaches the message to its next turn.
    std::vector<QString> attached;
    // Set after the window was opened, which works because the window's callback reads this member
    // on each call.
    attachAssistant = [&](const std::vector<chat::ChatEvent>& events) {
        for (const auto& e : events)
            attached.push_back(e.id());
    };
    QSignalSpy asked(state.get(), &chatui::ChatWindowState::askAssistantRequested);
    click(item("hoverButton_askAi"));
    // Cleared at once, since the function refers to `attached`, which ends with this test.
    attachAssistant = nullptr;
    EXPECT_EQ(attached, std::vector<QString>{QStringLiteral("$m")});
    EXPECT_EQ(asked.count(), 1);
    EXPECT_TRUE(backend->counted.contains(QStringLiteral("askAiMessage")));

    QSignalSpy failed(state.get(), &chatui::ChatWindowState::reactionFailed);
    backend->failReactionKeys << QStringLiteral("🎉");
    state->react(QStringLiteral("$m"), QStringLiteral("🎉"));
    EXPECT_TRUE(spinUntil([&] { return failed.count() == 1; }));
}

TEST_F(MessageDecorationsViewTest, TheQuickBarTintsTheUsersOwnReactions)
{
    // The heart is written as two code points, the sign and the variation selector after it. The
    // bar has to match this full key, as it is looked up in the same form below.
    ASSERT_TRUE(show("MessageReactionBar { ownKeys: [\"👍\", \"\u2764\uFE0F\"] }"));
    const auto tinted = [&](const QString& emoji) {
        QQuickItem* button = findItem(window->contentItem(), QStringLiteral("quickReaction_") + emoji);
        QQuickItem* tint = button ? findItem(button, QStringLiteral("quickReactionTint")) : nullptr;
        // Records a missing button or tint as a failure. Without this a misspelt name would look
        // the same as an untinted emoji, and the last check would pass for the wrong reason.
        EXPECT_TRUE(tint) << emoji.toStdString();
        return tint && tint->isVisible();
    };
    EXPECT_TRUE(tinted(QStringLiteral("👍")));
    EXPECT_TRUE(tinted(QString::fromUtf8("\u2764\uFE0F")));
    EXPECT_FALSE(tinted(QStringLiteral("😂")));
    EXPECT_EQ(item("messageReactionBar")->height(), 36 + 12);
}

TEST_F(MessageDecorationsViewTest, ThePickerSearchesAndRemembersTheChoice)
{
    // The recent emojis are stored in the settings and outlast a run. They are cleared here so
    // that the first row is a regular category, and again at the end so that later tests start
    // without them.
    QSettings().remove(QStringLiteral("chat/recentEmojis"));
    QQuickItem* picker = show("EmojiPicker { width: 340; height: 320 }");
    ASSERT_TRUE(picker);
    // The signal is declared in QML and has no C++ member to point to, so it is named by its text
    // signature.
    QSignalSpy chosen(picker, SIGNAL(chosen(QString)));
    auto* model = qobject_cast<chatui::EmojiPickerModel*>(picker->property("model").value<QObject*>());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->data(model->index(0, 0), chatui::EmojiPickerModel::TitleRole).toString(), QStringLiteral("Smileys & Emotion"));
    // Row 0 is the category's title and row 1 its first line of emojis, seven at this width.
    EXPECT_EQ(model->data(model->index(1, 0), chatui::EmojiPickerModel::EmojisRole).toStringList().size(), 7);

    click(item("emojiSearchButton"));
    // A function written in QML takes its arguments as QVariant, so the text has to be wrapped for
    // the call to find it.
    QMetaObject::invokeMethod(picker, "search", Q_ARG(QVariant, QStringLiteral("fire")));
    settle();
    const auto fire = [&] { return findItem(window->contentItem(), QStringLiteral("emoji_🔥")); };
    ASSERT_TRUE(spinUntil([&] { return fire() != nullptr; }));
    click(fire());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("🔥"));
    EXPECT_EQ(model->recents().value(0), QStringLiteral("🔥"));

    // The next picker opens with the recent emojis first.
    chatui::EmojiPickerModel next;
    // This model was never told about the choice, so the entry must have come from the settings.
    EXPECT_EQ(next.data(next.index(0, 0), chatui::EmojiPickerModel::TitleRole).toString(), QStringLiteral("Recent"));
    // The "Recent" title is row 0 and its single line of emojis row 1, so the next category begins
    // at row 2.
    EXPECT_EQ(next.rowOfCategory(1), 2);
    QSettings().remove(QStringLiteral("chat/recentEmojis"));
}

// At 420 px the picker fills the width with eight columns; at 1200 px it is a popover of 340 with
// seven.
TEST_F(MessageDecorationsViewTest, TheFullPickerIsASheetOnSmallScreensAndAPopoverOtherwise)
{
    for (const auto& [width, sheet] : std::vector<std::pair<int, bool>>{{420, true}, {1200, false}}) {
        SCOPED_TRACE(width);
        ASSERT_TRUE(show("MessageReactionBar {}", {}, width));
        click(item("openEmojiPicker"));
        ASSERT_TRUE(spinUntil([&] { return anywhere(QStringLiteral("emojiPicker")) != nullptr; }));
        QQuickItem* picker = anywhere(QStringLiteral("emojiPicker"));
        EXPECT_EQ(picker->property("columns").toInt(), sheet ? 8 : 7);
        if (sheet) {
            EXPECT_EQ(picker->width(), width);
        } else {
            EXPECT_EQ(picker->width(), 340);
        }
    }
}

// Opens the popover at a given point, checks its place, shape and tint, and then chooses an emoji,
// which must be emitted once and close it.
TEST_F(MessageDecorationsViewTest, TheReactionPopoverOpensAtItsPointAsAPillAndEmitsTheChoice)
{
    QQuickItem* popover = show("MessageReactionPopover { eventId: \"$m\"; ownKeys: [\"👍\"] }", {}, 1200);
    ASSERT_TRUE(popover);
    QSignalSpy chosen(popover, SIGNAL(chosen(QString)));
    // The point is relative to the item passed along. That is `holder`, which fills the window, so
    // (120, 200) is also the expected position in the scene.
    QMetaObject::invokeMethod(popover, "openAt", Q_ARG(QVariant, QVariant::fromValue<QObject*>(popover->parentItem())),
                              Q_ARG(QVariant, QPointF(120, 200)));
    ASSERT_TRUE(spinUntil([&] { return anywhere(QStringLiteral("quickReaction_😂")) != nullptr; }));
    settle();
    QQuickItem* panel = anywhere(QStringLiteral("popoverPanel"));
    ASSERT_TRUE(panel);
    // Where it is laid out; the opening animation scales it about its corner meanwhile.
    EXPECT_EQ(panel->parentItem()->mapToScene(panel->position()), QPointF(120, 200));
    QQuickItem* bar = anywhere(QStringLiteral("messageReactionBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->height(), 6 + 36 + 6);
    EXPECT_EQ(bar->property("emojiSize").toReal(), 20);
    QQuickItem* thumbs = anywhere(QStringLiteral("quickReaction_👍"));
    EXPECT_TRUE(findItem(thumbs, QStringLiteral("quickReactionTint"))->isVisible());
    const auto* reactionPopover = popover->findChild<QObject*>(QStringLiteral("reactionPopover"));
    ASSERT_TRUE(reactionPopover);
    // Far more than half of the bar's height of 48, so the ends come out fully round.
    EXPECT_EQ(reactionPopover->property("radius").toReal(), 999);
    EXPECT_EQ(reactionPopover->property("backgroundColor").value<QColor>(), theme.colors()->surfaceContainer());

    click(anywhere(QStringLiteral("quickReaction_😂")));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), QStringLiteral("😂"));
    EXPECT_FALSE(popover->property("isOpen").toBool());
}

} // namespace

