// The message views as the user sees them: bubbles, folding bodies, the row's hover and
// selection, encrypted lines and the upload ring, each in a window of its own.
#include "core/async/Clock.h"
#include "core/themes/Theme.h"
#include "core/ui/QmlTypes.h"
#include "features/chat/controllers/ChatFeatureEnvironment.h"
#include "features/chat/controllers/ChatWindowController.h"
#include "features/chat/layouts/ChatWindowState.h"
#include "features/chat/message_views/MessageBodyState.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/message_views/MessageRowHover.h"
#include "features/chat/message_views/MessageViewUsage.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/models/ChatModelContext.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::test;

namespace {

chat::ChatEvent textEvent(const QString& id, const QString& content, const QString& sender = kAnn)
{
    auto f = message(id, 0, sender).fields();
    f.content = content;
    f.senderName = sender == kMe ? QStringLiteral("me") : QStringLiteral("ann");
    return chat::ChatEvent(std::move(f));
}

chatui::MessageItem itemOf(const chat::ChatEvent& e, bool last = true, bool group = true)
{
    chat::ChatRoom::Fields room;
    room.type = group ? QStringLiteral("group") : QStringLiteral("direct");
    return chatui::MessageItem::build(chat::ChatTimelineItem::single(e), chat::ChatRoom(kRoom, room), kMe, true, last, {});
}

class MessageViewsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        theme.setAnimated(false);
        ui::ThemeForeign::setInstance(&theme);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }

    //! A window of \a width holding \a body (QML under the window) with \a props set on it.
    QQuickItem* show(const QByteArray& body, const QVariantMap& props = {}, int width = 800)
    {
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
        window.reset(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(props)));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window)
            return nullptr;
        settle();
        const auto children = window->contentItem()->childItems().front()->childItems();
        return children.isEmpty() ? nullptr : children.front();
    }
    QQuickItem* item(const char* name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    QColor pixel(QQuickItem* at, QPointF local)
    {
        const QPointF p = at->mapToScene(local);
        return window->grabWindow().pixelColor(p.toPoint());
    }

    themes::Theme theme;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

chat::ChatEvent withFields(const chat::ChatEvent& e, const std::function<void(chat::ChatEvent::Fields&)>& change)
{
    auto f = e.fields();
    change(f);
    return chat::ChatEvent(std::move(f));
}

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
    for (const bool dark : {false, true}) {
        theme.setDark(dark);
        for (const bool own : {false, true}) {
            for (const bool last : {false, true}) {
                SCOPED_TRACE(testing::Message() << "dark " << dark << " own " << own << " last " << last);
                const auto m = itemOf(textEvent(QStringLiteral("$a"), QStringLiteral("hello there"), own ? kMe : kAnn), last);
                ASSERT_TRUE(show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(m)}}));
                QQuickItem* bubble = item("textBubble");
                ASSERT_TRUE(bubble);
                const QColor expected = own ? theme.colors()->chatPrimary().color : theme.colors()->surfaceContainerHigh();
                EXPECT_EQ(bubble->property("color").value<QColor>(), expected);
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
                    EXPECT_DOUBLE_EQ(nubLeft, own ? bubbleLeft + bubble->width() - 2 : bubbleLeft - 6);
                }
            }
        }
    }
}

TEST_F(MessageViewsViewTest, BubblesKeepTheirMinimumAndMaximumWidths)
{
    auto reply = std::make_shared<const chat::ChatEvent>(textEvent(QStringLiteral("$r"), QStringLiteral("earlier")));
    const auto replying = withFields(textEvent(QStringLiteral("$a"), QStringLiteral("ok")), [&](auto& f) { f.replyToEvent = reply; });
    ASSERT_TRUE(show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(itemOf(replying))}}));
    EXPECT_GE(item("textBubble")->width(), 180);
    EXPECT_TRUE(item("messageReplySnippet")->isVisible());

    const auto reacted = withFields(textEvent(QStringLiteral("$b"), QStringLiteral("ok")), [](auto& f) {
        chat::ChatReaction r;
        r.key = QStringLiteral("👍");
        f.reactions = QList<chat::ChatReaction>{r, r};
    });
    ASSERT_TRUE(show("TextMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(itemOf(reacted))}}));
    EXPECT_GE(item("textBubble")->width(), 120);
    EXPECT_TRUE(item("reactionSnippet")->isVisible());

    const auto longText = textEvent(QStringLiteral("$c"), QString(QStringLiteral("word ")).repeated(200));
    for (const auto& [screen, widest] : std::vector<std::pair<int, double>>{{500, 400}, {1400, 440}}) {
        ASSERT_TRUE(show("TextMessage { message: win.message; screenWidth: " + QByteArray::number(screen) + "; availableWidth: 2000 }",
                         {{QStringLiteral("message"), QVariant::fromValue(itemOf(longText))}}));
        EXPECT_LE(item("textBubble")->width(), widest) << screen;
        EXPECT_GE(item("textBubble")->width(), widest - 1) << screen;
    }
    // A narrow row wins over the screen.
    ASSERT_TRUE(show("TextMessage { message: win.message; screenWidth: 1400; availableWidth: 250 }",
                     {{QStringLiteral("message"), QVariant::fromValue(itemOf(longText))}}));
    EXPECT_LE(item("textBubble")->width(), 250);
}

TEST_F(MessageViewsViewTest, ABodyFoldsAtTwentyFourLines)
{
    const QByteArray body = "MessageBody { width: 400; content: win.message.content; formattedBody: ''; hasFormattedBody: false }";
    ASSERT_TRUE(show(body, {{QStringLiteral("message"), QVariant::fromValue(itemOf(textEvent(QStringLiteral("$a"), lines(24))))}}));
    EXPECT_FALSE(item("messageBodyToggle")->isVisible());

    ASSERT_TRUE(show(body, {{QStringLiteral("message"), QVariant::fromValue(itemOf(textEvent(QStringLiteral("$b"), lines(25))))}}));
    QQuickItem* toggle = item("messageBodyToggle");
    QQuickItem* clip = item("messageBodyClip");
    QQuickItem* text = item("messageBodyText");
    ASSERT_TRUE(toggle && clip && text);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Show more"));
    EXPECT_LT(clip->height(), text->height());
    EXPECT_NEAR(clip->height(), text->height() * 24 / 25, 6);
    // A tap shows the whole text and offers to show less.
    QObject* state = window->findChild<chatui::MessageBodyState*>();
    ASSERT_TRUE(state);
    state->setProperty("expanded", true);
    settle();
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Show less"));
    EXPECT_DOUBLE_EQ(clip->height(), text->height());
}

TEST(MessageBodyState, ParsesOnlyWhenTheTextOrItsLookChanges)
{
    chatui::MessageBodyState body;
    body.setHasFormattedBody(true);
    body.setFormattedBody(QStringLiteral("<b>hi</b> https://x.org"));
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

TEST(MessageBodyState, OpensOnlyWebLinksAndAsksForTheMenuForMailAndPhone)
{
    QList<QUrl> opened;
    chatui::MessageBodyState::setUrlOpener([&](const QUrl& url) { opened << url; return true; });
    chatui::MessageBodyState body;
    body.setHasFormattedBody(true);
    body.setFormattedBody(QStringLiteral("<a href=\"javascript:alert(1)\">a</a> <a href=\"https://x.org/\">b</a> "
                                         "<a href=\"mailto:ann@x.org\">c</a> <a href=\"https://matrix.to/#/!r:x.org\">d</a>"));
    ASSERT_EQ(body.linkCount(), 3);
    QStringList menus;
    QStringList permalinks;
    QObject::connect(&body, &chatui::MessageBodyState::contactMenuRequested,
                     [&](const QString& target, const QString& address, bool phone) {
                         menus << target + u'|' + address + (phone ? u'p' : u'm');
                     });
    QObject::connect(&body, &chatui::MessageBodyState::permalinkActivated, [&](const QString& t) { permalinks << t; });
    body.activate(QStringLiteral("link:0"));
    body.activate(QStringLiteral("link:1"));
    body.activate(QStringLiteral("link:2"));
    body.activate(QStringLiteral("link:9"));
    body.activate(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://x.org/"))});
    EXPECT_EQ(menus, QStringList{QStringLiteral("mailto:ann@x.org|ann@x.orgm")});
    EXPECT_EQ(permalinks, QStringList{QStringLiteral("https://matrix.to/#/!r:x.org")});
    // The menu only ever launches mail and phone targets.
    body.launchContact(QStringLiteral("file:///etc/passwd"));
    body.launchContact(QStringLiteral("mailto:ann@x.org"));
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(body.tooltipFor(QStringLiteral("link:0")), QStringLiteral("https://x.org/"));
    chatui::MessageBodyState::setUrlOpener({});
}

TEST(MessageRowHover, ShowsAfterSixtyMillisecondsAndNeverWhileScrolling)
{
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
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(hover.hovered());

    // While the timeline scrolls nothing starts; resting after the scroll does.
    hover.pointerOver(true);
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(hover.hovered());
    EXPECT_FALSE(hover.pending());
    hover.pointerOver(false);
    clock.advance(std::chrono::milliseconds(60));
    EXPECT_TRUE(hover.hovered());
}

TEST_F(MessageViewsViewTest, EncryptedMessagesReadByTheEngineStateAndCountUnavailableOnce)
{
    auto usage = std::make_shared<chat::RecordingChatUsage>();
    chat::ChatUsage::install(usage);
    chatui::MessageViewUsage::reset();
    const auto encrypted = [](const QString& id, std::optional<bool> pending) {
        return withFields(textEvent(id, QString()), [&](auto& f) {
            f.contentType = chat::ChatContentType::encrypted;
            if (pending)
                f.metadata.insert(QStringLiteral("utd_pending"), *pending);
        });
    };
    auto context = std::make_shared<chat::FixedChatModelContext>();
    chat::ChatModelContext::install(context);
    EXPECT_EQ(itemOf(encrypted(QStringLiteral("$x"), false)).encryptedState(), QStringLiteral("encrypted"));
    context->encryptionReady = true;
    EXPECT_EQ(itemOf(encrypted(QStringLiteral("$x"), std::nullopt)).encryptedState(), QStringLiteral("decrypting"));
    EXPECT_EQ(itemOf(encrypted(QStringLiteral("$x"), true)).encryptedState(), QStringLiteral("decrypting"));
    const auto unavailable = itemOf(encrypted(QStringLiteral("$x"), false));
    EXPECT_EQ(unavailable.encryptedState(), QStringLiteral("unavailable"));
    EXPECT_FALSE(unavailable.canSwipeToReply());

    // Built three times, counted once; the group label stands above the line.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(show("EncryptedMessage { message: win.message }", {{QStringLiteral("message"), QVariant::fromValue(unavailable)}}));
    EXPECT_EQ(item("encryptedText")->property("text").toString(), QStringLiteral("Message unavailable"));
    EXPECT_TRUE(item("messageSenderLabel")->isVisible());
    EXPECT_EQ(usage->lines(), QStringList{QStringLiteral("count unavailableMessageShown 1")});
    // Another day counts again.
    chatui::MessageViewUsage::unavailableShownOn(QStringLiteral("$x"), QDate::currentDate().addDays(1));
    EXPECT_EQ(usage->lines().size(), 2);
    chat::ChatModelContext::install(nullptr);
    chat::ChatUsage::install(nullptr);
}

TEST_F(MessageViewsViewTest, TheUploadRingReadsTheComposerProgressByKey)
{
    const QByteArray ring = "MediaUploadProgress { progressKey: 'txn1'; uploadProgress: win.message }";
    const std::vector<std::pair<QVariant, QString>> cases{
        {QVariantMap{{QStringLiteral("txn1"), 0.426}}, QStringLiteral("43")},
        {QVariantMap{{QStringLiteral("txn1"), 1.0}}, QStringLiteral("100")},
        {QVariantMap{{QStringLiteral("txn1"), 0.0}}, QStringLiteral("0")},
        {QVariantMap{{QStringLiteral("other"), 0.5}}, QString()},
        {QVariant(), QString()}};
    for (const auto& [progress, label] : cases) {
        ASSERT_TRUE(show(ring, {{QStringLiteral("message"), progress}}));
        EXPECT_EQ(item("uploadRingLabel")->isVisible(), !label.isEmpty()) << label.toStdString();
        EXPECT_EQ(item("uploadSpinner")->isVisible(), label.isEmpty());
        if (!label.isEmpty()) {
            EXPECT_EQ(item("uploadRingLabel")->property("text").toString(), label);
        }
    }
}

TEST_F(MessageViewsViewTest, TheRowShowsTheCheckboxInSelectionModeAndTheAvatarUnderAGroupsLastMessage)
{
    chat::ChatRoom::Fields room;
    room.type = QStringLiteral("group");
    const auto e = textEvent(QStringLiteral("$a"), QStringLiteral("hi"));
    const auto plain = chatui::MessageItem::build(chat::ChatTimelineItem::single(e), chat::ChatRoom(kRoom, room), kMe, true, true, {});
    const QByteArray row = "MessageBuilder { width: 600; message: win.message }";
    ASSERT_TRUE(show(row, {{QStringLiteral("message"), QVariant::fromValue(plain)}}));
    EXPECT_TRUE(item("messageAvatar")->isVisible());
    EXPECT_FALSE(item("selectionAbsorber")->isVisible());
    EXPECT_TRUE(item("messageView_text"));

    const auto selecting = chatui::MessageItem::build(chat::ChatTimelineItem::single(e), chat::ChatRoom(kRoom, room), kMe,
                                                      true, true, {QStringLiteral("$other")});
    ASSERT_TRUE(show(row, {{QStringLiteral("message"), QVariant::fromValue(selecting)}}));
    EXPECT_FALSE(item("messageAvatar")->isVisible());
    QQuickItem* checkbox = findItem(window->contentItem(), QStringLiteral("checkbox_") + selecting.key());
    ASSERT_TRUE(checkbox);
    EXPECT_TRUE(checkbox->isVisible());
    EXPECT_TRUE(item("selectionAbsorber")->isVisible());

    // An action notice has no row around it: no checkbox, avatar or strip.
    const auto notice = withFields(e, [](auto& f) { f.contentType = chat::ChatContentType::actionNotice; });
    ASSERT_TRUE(show(row, {{QStringLiteral("message"), QVariant::fromValue(chatui::MessageItem::build(
                                chat::ChatTimelineItem::single(notice), chat::ChatRoom(kRoom, room), kMe, true, true,
                                {QStringLiteral("$other")}))}}));
    EXPECT_TRUE(item("actionNotice"));
    EXPECT_FALSE(item("selectionAbsorber"));
    EXPECT_FALSE(item("messageAvatar"));
}

TEST(MessageSelection, AnAlbumTogglesItsEventsAndTheAssistantContextTogether)
{
    auto backend = std::make_shared<FakeWindowBackend>();
    for (int i = 0; i < 4; ++i) {
        auto f = message(QStringLiteral("$p%1").arg(i), 100 + i, kAnn).fields();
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
        out.sort();
        return out;
    };
    chatui::ChatFeatureEnvironment env;
    env.attachAssistantEvents = [&](const std::vector<chat::ChatEvent>& e) { attached.push_back(ids(e)); };
    env.detachAssistantEvents = [&](const std::vector<chat::ChatEvent>& e) { detached.push_back(ids(e)); };
    chatui::ChatFeatureEnvironment::install(env);
    chatui::ChatWindowState state(backend);
    state.setRoomId(kRoom);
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
    state.toggleSelection(QStringLiteral("$p0"));
    EXPECT_EQ(state.selectedCount(), 3);
    ASSERT_EQ(detached.size(), 2u);
    EXPECT_EQ(detached[1], QStringList{QStringLiteral("$p1")});
    ASSERT_EQ(attached.size(), 2u);
    EXPECT_EQ(attached[1], (QStringList{QStringLiteral("$p0"), QStringLiteral("$p2"), QStringLiteral("$p3")}));
    chatui::ChatFeatureEnvironment::install({});
}

} // namespace
