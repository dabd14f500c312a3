// The message menu on screen: the sheet of a phone-sized window led by the reaction bar,
// and the popover of a wide one whose react row opens the reaction popover.
#include "features/chat/controllers/ChatWindowController.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/Snackbars.h"
#include "features/chat/layouts/ChatWindowState.h"
#include "services/chat/models/ChatModelContext.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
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

// Builds a room holding one message of the user's own on a fake backend, then lets each test open
// a real QML window of a chosen width. A test calls showWindow first, then show, and finds items
// by object name. Menu choices come back as entries in the backend's reactionsSent and clipboard
// lists, which the tests poll because the actions arrive after the click returns.
class MessageActionsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The inline QML in showWindow imports Pellum.Features.Chat, which the engine looks up
        // below this resource path.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide<ui::Snackbars>(engine, &bars);
        ui::QmlProgramObjects::provide<chat::ChatTexts>(engine, &texts);
        theme.giveTo(engine);
        auto context = std::make_shared<chat::FixedChatModelContext>();
        context->userId = kMe;
        backend->context = context;
        auto own = message(QStringLiteral("$own"), 0, kMe).fields();
        // Taken from the real clock, so the message is one minute old whenever the test runs.
        own.serverTs = QDateTime::currentDateTimeUtc().addSecs(-60);
        own.content = QStringLiteral("my words");
        backend->add(chat::ChatEvent(std::move(own)));
        state = std::make_unique<chatui::ChatWindowState>(backend, texts);
        state->setRoomId(kRoom);
        // Loading finishes in the event loop. The wait also asks for a non-empty event list,
        // because show refers to $own and would otherwise race with its arrival.
        ASSERT_TRUE(spinUntil([&] { return state->loaded() && !state->controller()->windowEvents().empty(); }));
    }
    void TearDown() override
    {
        // The QML root holds the state as a plain QObject pointer, so the window goes first, while
        // the state and the engine still exist.
        window.reset();
    }

    //! A window of \a width with the menu and a row-sized caller at (40, 300), over the
    //! room's message list when \a overMessages.
    void showWindow(int width, bool overMessages = false)
    {
        QQmlComponent component(&engine);
        const QByteArray messages = overMessages ? " ChatMessagesList { id: list; objectName: \"list\"; anchors.fill: parent;"
                                                   " state: win.state }\n"
                                                 : "";
        // The message list is written before the caller and the menu, so it lies beneath them in
        // stacking order. The width is pasted into the source: showWindow(420) yields a window of
        // 420 by 800.
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Pellum.Features.Chat\n"
                          "ApplicationWindow { id: win; width: " + QByteArray::number(width) + "; height: 800; visible: true\n"
                          " property var state\n property alias menu: menu\n property alias caller: caller\n"
                          + messages +
                          " Item { id: caller; x: 40; y: 300; width: 300; height: 40 }\n"
                          " MessageActionsMenu { id: menu; chatWindow: win.state } }",
                          QUrl());
        // Passing the state as an initial property makes win.state valid when the bindings are
        // first evaluated. The created root belongs to the caller, hence the unique_ptr, and a
        // component that fails to build leaves it null, so the next line prints the QML errors.
        window.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue<QObject*>(state.get())}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QObject* menu() const { return window->property("menu").value<QObject*>(); }
    // Calls the QML function show with all five arguments as QVariant, which is how QML functions
    // declare untyped parameters to the meta-object system. The default, an invalid QVariant,
    // reaches QML as undefined and stands for no pointer position. Returns the function's own
    // answer, read after the event loop has settled.
    bool show(const QVariant& globalPosition = QVariant())
    {
        QVariant shown;
        QMetaObject::invokeMethod(menu(), "show", Q_RETURN_ARG(QVariant, shown),
                                  Q_ARG(QVariant, window->property("caller")),
                                  Q_ARG(QVariant, QStringList{QStringLiteral("$own")}),
                                  Q_ARG(QVariant, QStringLiteral("$own")), Q_ARG(QVariant, QVariant()),
                                  Q_ARG(QVariant, globalPosition));
        settle();
        return shown.toBool();
    }
    //! The item \a name anywhere in the window, popups included.
    QQuickItem* find(const QString& name) const
    {
        // Popups are parented to the window's overlay and not to its content item, so the search
        // climbs to the topmost item before descending.
        QQuickItem* root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return findItem(root, name);
    }
    void click(QQuickItem* at)
    {
        ASSERT_TRUE(at);
        clickCentre(window.get(), at);
        settle();
    }

    // Members are destroyed in reverse order, so the engine goes before the texts, snackbars and
    // theme that were handed to it. Keep those three declared above it.
    ScopedTheme theme;
    ui::Snackbars bars{nullptr};
    chat::EnglishChatTexts texts;
    QQmlEngine engine;
    std::shared_ptr<FakeWindowBackend> backend = std::make_shared<FakeWindowBackend>();
    std::unique_ptr<chatui::ChatWindowState> state;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(MessageActionsViewTest, OnAPhoneSizedWindowASheetLedByTheReactionBarHasNoReactRow)
{
    showWindow(420);
    ASSERT_TRUE(show());
    QObject* sheet = menu()->findChild<QObject*>(QStringLiteral("messageMenuSheet"));
    ASSERT_TRUE(sheet);
    // Positions and sizes below are measured only once the sheet reports that it is fully open,
    // since it may still be moving before that.
    ASSERT_TRUE(spinUntil([&] { return sheet->property("opened").toBool(); }));
    QQuickItem* bar = find(QStringLiteral("messageReactionBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->width(), 420);
    EXPECT_EQ(bar->property("emojiSize").toReal(), 24);
    EXPECT_EQ(bar->height(), 12 + 36 + 4);
    EXPECT_FALSE(find(QStringLiteral("messageMenu_react")));
    QQuickItem* first = find(QStringLiteral("messageMenu_askAi"));
    ASSERT_TRUE(first);
    // Both edges are mapped to scene coordinates because the row and the bar need not share a
    // parent. A gap of exactly 4 also shows that askAi is the first row.
    EXPECT_EQ(first->mapToScene({0, 0}).y(), bar->mapToScene({0, bar->height()}).y() + 4);
    QQuickItem* del = find(QStringLiteral("messageMenu_delete"));
    ASSERT_TRUE(del);
    // Searching below the delete row alone keeps another row's label from satisfying the check.
    EXPECT_EQ(findItem(del, QStringLiteral("menuRowLabel"))->property("text").toString(), QStringLiteral("Delete"));

    // A reaction from the bar closes the sheet, then toggles.
    click(find(QStringLiteral("quickReaction_😂")));
    ASSERT_TRUE(spinUntil([&] { return backend->reactionsSent.size() == 1; }));
    EXPECT_EQ(backend->reactionsSent.front(), std::make_pair(QStringLiteral("$own"), QStringLiteral("😂")));
    // Checked without waiting: once the reaction has been sent the sheet must already be hidden,
    // which is what proves the order.
    EXPECT_FALSE(sheet->property("visible").toBool());

    // A row closes the sheet, then acts.
    ASSERT_TRUE(show());
    // Uses the sheet pointer found at the first opening, so the menu has to keep the same sheet
    // object between openings.
    ASSERT_TRUE(spinUntil([&] { return sheet->property("opened").toBool(); }));
    click(find(QStringLiteral("messageMenu_copy")));
    ASSERT_TRUE(spinUntil([&] { return backend->clipboard.size() == 1; }));
    EXPECT_EQ(backend->clipboard.front(), QStringLiteral("my words"));
}

//! The same room with enough messages before the user's own to fill the window twice.
class MessageActionsOverMessagesViewTest : public MessageActionsViewTest
{
protected:
    void SetUp() override
    {
        // Added before the base SetUp, which creates the state and waits for the room to load. The
        // offsets run from -3600 for $m0 to -1830 for $m59.
        for (int i = 0; i < 60; ++i)
            backend->add(message(QStringLiteral("$m%1").arg(i), -3600 + i * 30));
        MessageActionsViewTest::SetUp();
    }
};

TEST_F(MessageActionsOverMessagesViewTest, TheSheetOverTheMessagesClosesOnADownwardDragAndTheListStays)
{
    showWindow(420, true);
    QQuickItem* list = find(QStringLiteral("list"));
    ASSERT_TRUE(list);
    auto* flickable = findItem(list, QStringLiteral("chatMessageList"));
    ASSERT_TRUE(flickable);
    // 1600 is twice the window height of 800. Without room to scroll, contentY would stay put even
    // if the drag leaked through to the list.
    ASSERT_TRUE(spinUntil([&] { return flickable->property("contentHeight").toReal() > 1600; }));
    settle();
    const qreal listY = flickable->property("contentY").toReal();
    ASSERT_TRUE(show());
    QObject* sheet = menu()->findChild<QObject*>(QStringLiteral("messageMenuSheet"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(spinUntil([&] { return sheet->property("opened").toBool(); }));
    // From the reaction bar's strip between its emoji, down by 300 pixels.
    QQuickItem* bar = find(QStringLiteral("messageReactionBar"));
    ASSERT_TRUE(bar);
    // Four pixels in from the right edge and down from the top of the bar; with a bar 420 wide
    // that is x 416.
    const QPoint start = bar->mapToScene({bar->width() - 4, 4}).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    // Thirty moves of 10 pixels, 16 ms apart, so the sheet sees a continuous drag and not one
    // jump.
    for (int moved = 10; moved <= 300; moved += 10)
        QTest::mouseMove(window.get(), start + QPoint(0, moved), 16);
    // The bound is half of the 300 pixels travelled, so the sheet need not match the pointer one
    // to one.
    EXPECT_GT(sheet->property("dragOffset").toReal(), 150) << "the sheet follows the drag";
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start + QPoint(0, 300), 16);
    EXPECT_TRUE(spinUntil([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_EQ(flickable->property("contentY").toReal(), listY) << "the list under the sheet did not move";
}

TEST_F(MessageActionsViewTest, OnAWideWindowAPopoverAtThePointerWhoseReactRowOpensTheReactionPopover)
{
    showWindow(1200);
    // show expects global coordinates, so the window point (100, 150) is converted here and must
    // come back as the same scene point below.
    ASSERT_TRUE(show(QVariant::fromValue(window->mapToGlobal(QPointF(100, 150)))));
    QQuickItem* react = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (react = find(QStringLiteral("messageMenu_react"))) != nullptr; }));
    QQuickItem* panel = find(QStringLiteral("popoverPanel"));
    ASSERT_TRUE(panel);
    // An item's position is relative to its parent, so the parent does the mapping to the scene.
    EXPECT_EQ(panel->parentItem()->mapToScene(panel->position()), QPointF(100, 150));
    EXPECT_GE(panel->width(), 200);
    EXPECT_FALSE(find(QStringLiteral("messageReactionBar")));
    click(react);
    ASSERT_TRUE(spinUntil([&] { return find(QStringLiteral("quickReaction_👍")) != nullptr; }));
    QQuickItem* bar = find(QStringLiteral("messageReactionBar"));
    EXPECT_EQ(bar->property("emojiSize").toReal(), 20);
    click(find(QStringLiteral("quickReaction_👍")));
    ASSERT_TRUE(spinUntil([&] { return backend->reactionsSent.size() == 1; }));
    EXPECT_EQ(backend->reactionsSent.front().second, QStringLiteral("👍"));

    // Without a pointer position the menu opens under the calling view.
    ASSERT_TRUE(spinUntil([&] { return !find(QStringLiteral("messageMenu_react")); }));
    ASSERT_TRUE(show());
    ASSERT_TRUE(spinUntil([&] { return find(QStringLiteral("messageMenu_react")) != nullptr; }));
    settle();
    panel = nullptr;
    // Climbs from the react row to the panel around it instead of searching by name, so another
    // popover's panel with the same name cannot be picked up.
    for (QQuickItem* p = find(QStringLiteral("messageMenu_react")); p && !panel; p = p->parentItem())
        if (p->objectName() == QLatin1String("popoverPanel"))
            panel = p;
    ASSERT_TRUE(panel);
    // The caller starts at y 300 and is 40 high, so its lower left corner is (40, 340).
    EXPECT_EQ(panel->parentItem()->mapToScene(panel->position()), QPointF(40, 340));
}
