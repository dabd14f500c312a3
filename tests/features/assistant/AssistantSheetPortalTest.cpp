// The assistant's sheet over a page: which locations a page owns, the sheet shown only on
// the narrow shell while the assistant is shown, the shell told (before the assistant
// shows) so its dock stays away, and a dismissed sheet hiding the assistant.
#include "features/assistant/AssistantSheetPortalState.h"
#include "features/assistant/SheetScrollScope.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

// The QML plugins are imported once for this binary, in AssistantViewTest.cpp.

namespace pellum::assistant::test {
namespace assistant_sheet_portal_test {

using ::pellum::test::findItem;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

TEST(AssistantSheetPortalState, APageOwnsItsOwnAssistantPageOnly)
{
    struct Case
    {
        const char* room;
        const char* collection;
        const char* record;
        const char* location;
        bool owns;
    };
    const Case cases[] = {
        {"", "c1", "", "/home/collections/c1", true},
        {"", "c1", "", "/home/collections/c1?unreviewed=true", true},
        {"", "c1", "", "/home/collections/c1?recordId=r1", false},
        {"", "c1", "r1", "/home/collections/c1?recordId=r1", true},
        {"", "c1", "r1", "/home/collections/c1?recordId=r2", false},
        {"", "c1", "r1", "/home/collections/c1", false},
        {"", "c1", "", "/home/collections/c2", false},
        {"", "c1", "", "/home/collections", false},
        {"", "", "", "/home/collections", true},
        {"", "", "", "/home/collections?sortByUnreviewed=true", true},
        {"", "", "", "/home/collections/c1", false},
        {"", "", "", "/home/chat/room-1", false},
        {"", "c1", "", "/home/ai", false},
        // A chat with its room open owns that chat's page, deeper paths included.
        {"room-1", "", "", "/home/chat/room-1", true},
        {"room-1", "", "", "/home/chat/room-1/info", true},
        {"room-1", "", "", "/home/chat/room-2", false},
        {"room-1", "", "", "/home/chat", false},
        {"room-1", "", "", "/home/collections", false},
    };
    for (const Case& c : cases) {
        AssistantSheetPortalState portal;
        portal.setRoomId(QString::fromLatin1(c.room));
        portal.setCollectionId(QString::fromLatin1(c.collection));
        portal.setRecordId(QString::fromLatin1(c.record));
        portal.setLocation(QString::fromLatin1(c.location));
        EXPECT_EQ(portal.owns(), c.owns) << c.room << " " << c.collection << " " << c.record << " at " << c.location;
    }
}

TEST(AssistantSheetPortalState, TheSheetShowsOnTheNarrowShellWhileTheAssistantIsShown)
{
    AssistantSheetPortalState portal;
    portal.setCollectionId(QStringLiteral("c1"));
    portal.setLocation(QStringLiteral("/home/collections/c1"));
    for (const bool narrow : {false, true})
        for (const bool visible : {false, true}) {
            portal.setNarrow(narrow);
            portal.setAssistantVisible(visible);
            EXPECT_EQ(portal.active(), narrow) << narrow << visible;
            EXPECT_EQ(portal.sheetShown(), narrow && visible) << narrow << visible;
        }
    // A location outside the home pages keeps what was owned; another home page does not.
    portal.setLocation(QStringLiteral("/sign-in"));
    EXPECT_TRUE(portal.sheetShown());
    portal.setLocation(QStringLiteral("/home/chat"));
    EXPECT_FALSE(portal.sheetShown());
    // The page's own record changing re-decides against the last home location.
    portal.setLocation(QStringLiteral("/home/collections/c1?recordId=r1"));
    EXPECT_FALSE(portal.owns());
    portal.setRecordId(QStringLiteral("r1"));
    EXPECT_TRUE(portal.owns());
}

//! The shell as the portal sees it: its location, the assistant switch and the sheets shown,
//! every change of them told by one signal, as the app's shell does.
class FakeShell : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString location MEMBER location NOTIFY changed)
    Q_PROPERTY(bool aiVisible MEMBER aiVisible NOTIFY changed)

public:
    Q_INVOKABLE void toggleAi()
    {
        aiVisible = !aiVisible;
        ++toggles;
        emit changed();
    }
    Q_INVOKABLE void setAiSheetPortal(QObject* portal, bool active)
    {
        if (active)
            sheets.insert(portal);
        else
            sheets.erase(portal);
        emit changed();
    }

    QString location;
    bool aiVisible = false;
    int toggles = 0;
    std::set<QObject*> sheets;

signals:
    void changed();
};

const char* kPortalQml = R"(
import QtQuick
import Pellum.Features.Assistant
Window {
    width: 480
    height: 800
    visible: true
    property alias portal: portal
    AssistantSheetPortal {
        id: portal
        objectName: "portal"
        anchors.fill: parent
        shell: testShell
        collectionId: "c1"
        narrow: true
        Rectangle { objectName: "pageContent"; anchors.fill: parent }
    }
}
)";

//! The portal's window over \a shell, made in \a engine; none (a failure noted) when it
//! does not build.
std::unique_ptr<QObject> portalWindow(QQmlEngine& engine, FakeShell& shell)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.rootContext()->setContextProperty(QStringLiteral("testShell"), &shell);
    QQmlComponent component(&engine);
    component.setData(kPortalQml, QUrl());
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        ADD_FAILURE() << component.errorString().toStdString();
    return root;
}

TEST(AssistantSheetPortal, ShowsTheChatOverThePageAndDraggingItAwayHidesTheAssistant)
{
    // Telling the shell of the sheet changes the shell while the portal takes its location.
    ::pellum::test::LogCapture log;
    ::pellum::test::ScopedTheme theme;
    FakeShell shell;
    shell.location = QStringLiteral("/home/collections/c1");
    QQmlEngine engine;
    theme.giveTo(engine);
    std::unique_ptr<QObject> root = portalWindow(engine, shell);
    ASSERT_TRUE(root);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* content = window->contentItem();
    QObject* portal = root->property("portal").value<QObject*>();

    ASSERT_NE(findItem(content, QStringLiteral("pageContent")), nullptr) << "the page's own content";
    EXPECT_EQ(findItem(content, QStringLiteral("assistantSheet")), nullptr) << "the assistant is hidden";
    EXPECT_EQ(shell.sheets, std::set<QObject*>{portal}) << "the dock is kept away before the assistant shows";

    shell.toggleAi();
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("assistantSheet")) != nullptr; }));
    EXPECT_NE(findItem(content, QStringLiteral("assistantSheetView")), nullptr);
    EXPECT_EQ(shell.sheets, std::set<QObject*>{portal});

    // Another record's location: the page no longer owns it, the sheet goes.
    shell.location = QStringLiteral("/home/collections/c1?recordId=r9");
    emit shell.changed();
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("assistantSheet")) == nullptr; }));
    EXPECT_TRUE(shell.sheets.empty()) << "not its page: the dock may show";
    shell.location = QStringLiteral("/home/collections/c1");
    emit shell.changed();
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("assistantSheet")) != nullptr; }));

    // Dragged away by its handle: the assistant is hidden through the shell.
    QQuickItem* handle = findItem(findItem(content, QStringLiteral("assistantSheet")), QStringLiteral("sheetHandle"));
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ::pellum::test::dragDownFrom(window, handle);
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("assistantSheet")) == nullptr; }));
    EXPECT_FALSE(shell.aiVisible);
    EXPECT_EQ(shell.toggles, 2);
    EXPECT_EQ(shell.sheets, std::set<QObject*>{portal}) << "still its page on the narrow shell";
    portal->setProperty("narrow", false);
    EXPECT_TRUE(shell.sheets.empty()) << "the wide shell docks the assistant";
    settle();
    EXPECT_EQ(log.lines().filter(QStringLiteral("Binding loop")).join(QLatin1Char('\n')).toStdString(), "");
}

//! A collection page's portal on the narrow shell with the assistant shown.
class ShownPortal : public testing::Test
{
protected:
    void SetUp() override
    {
        shell.location = QStringLiteral("/home/collections/c1");
        shell.aiVisible = true;
        theme.giveTo(engine);
        root = portalWindow(engine, shell);
        ASSERT_TRUE(root);
        window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
    }

    ::pellum::test::ScopedTheme theme;
    FakeShell shell;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow* window = nullptr;
};

TEST_F(ShownPortal, TheViewsInsideFindTheSheetItsDragScrollsTheTranscriptAndTheyHideIt)
{
    QQuickItem* content = window->contentItem();
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("assistantSheetView")) != nullptr; }));
    QQuickItem* sheet = findItem(content, QStringLiteral("assistantSheet"));
    QQuickItem* transcript = findItem(content, QStringLiteral("assistantTranscript"));
    ASSERT_NE(transcript, nullptr);

    // The screen gave the sheet its transcript: a drag opens the sheet, then scrolls it.
    EXPECT_EQ(sheet->property("innerList").value<QQuickItem*>(), transcript);
    // Found from deep inside, not from the page beneath.
    const SheetScrollScope* inside = SheetScrollScope::maybeOf(transcript);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->sheet(), sheet);
    EXPECT_EQ(SheetScrollScope::maybeOf(findItem(content, QStringLiteral("pageContent"))), nullptr);
    auto* outside = qobject_cast<SheetScrollScope*>(
        qmlAttachedPropertiesObject<SheetScrollScope>(findItem(content, QStringLiteral("pageContent"))));
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(outside->hideEnclosing()) << "no sheet to hide outside it";
    EXPECT_TRUE(shell.aiVisible);

    // A view inside asks to leave: the assistant is hidden through the shell.
    auto* fromTranscript = qobject_cast<SheetScrollScope*>(qmlAttachedPropertiesObject<SheetScrollScope>(transcript));
    ASSERT_NE(fromTranscript, nullptr);
    EXPECT_EQ(fromTranscript->enclosingSheet(), sheet);
    EXPECT_TRUE(fromTranscript->hideEnclosing());
    EXPECT_FALSE(shell.aiVisible);
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("assistantSheet")) == nullptr; }));
    settle();
}

TEST_F(ShownPortal, APageTakenOutOfItsWindowGivesUpItsSheet)
{
    auto* portal = qobject_cast<QQuickItem*>(root->property("portal").value<QObject*>());
    ASSERT_NE(portal, nullptr);
    ASSERT_TRUE(spinUntil([&] { return findItem(window->contentItem(), QStringLiteral("assistantSheet")) != nullptr; }));
    ASSERT_EQ(shell.sheets, std::set<QObject*>{portal});

    // As a loader lets go of a closed page: out of the window, still alive until deleted.
    portal->setParentItem(nullptr);
    EXPECT_TRUE(shell.sheets.empty()) << "a page outside the window keeps the docked assistant away";
    EXPECT_FALSE(portal->property("sheetShown").toBool());
    portal->setParentItem(window->contentItem());
    EXPECT_EQ(shell.sheets, std::set<QObject*>{portal}) << "back in the window, its sheet again";
    settle();
}

} // namespace assistant_sheet_portal_test
} // namespace pellum::assistant::test

#include "AssistantSheetPortalTest.moc"
