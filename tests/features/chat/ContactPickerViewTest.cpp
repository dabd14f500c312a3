// The new-chat picker and the seen-by list as the user sees them: the dialog and the
// narrow page with their title rows, the empty text, the typed-number row found and not
// found, closing, and the seen-by list's height bounds and empty text. Pictures go to
// new-chat-shots/ in the working directory.
#include "core/themes/Theme.h"
#include "core/ui/QmlProgramObjects.h"
#include "core/ui/QmlProgramObjects.h"
#include "features/chat/message_info/MessageInfoController.h"
#include "features/chat/new_chat/ContactPickerController.h"
#include "features/chat/new_chat/ContactPickerModal.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/data/tables/ChatMemberListDataAccess.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ContactPickerFakes.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The QML plugins are imported once for the binary, in ChatScreenViewTest.cpp.

namespace pellum::chat {
namespace {

using pellum::test::spinUntil;

// The presenter has a narrow property of its own, so the binding names the window by its id; a
// bare narrow would bind the property to itself. load() sets the window's property from C++ and so
// chooses between the dialog and the page.
const char* kPickerQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Chat
Window {
    id: win
    visible: true
    color: Theme.colors.pageBackground
    property bool narrow: false
    ContactPickerPresenter { narrow: win.narrow }
}
)";

// The list takes its height from implicitHeight, so a test reads on the item itself how far the
// rows and maxHeight let it grow. load() sets narrow on this window as well, which declares no
// such property; Qt then keeps it as a dynamic property that no binding here reads.
const char* kSeenByQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Chat
Window {
    visible: true
    width: 400
    height: 800
    color: Theme.colors.surfaceContainerLow
    MessageInfoList {
        objectName: "seenBy"
        width: 360
        height: implicitHeight
        roomId: "!room:hs"
        eventId: "$event"
        maxHeight: 360
    }
}
)";

// Searches depth first, the start item before its children, and returns the first match or null.
// It follows the visual tree, not QObject ownership, so it also reaches delegates whose QObject
// parent is something other than the item they are drawn in.
QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Member order matters, since members are destroyed in reverse. The world comes before the modal
// that is built from its ports, the objects handed to the engine as plain pointers come before the
// engine, and the window comes last so that it goes before the engine that created it.
struct ContactPickerViewTest : ::testing::Test
{
    themes::Theme theme;
    std::shared_ptr<RecordingChatUsage> usage = std::make_shared<RecordingChatUsage>();
    test::PickerWorld world;
    //! The window's modal, as the program gives its engine one.
    ContactPickerModal modal{world.ports()};
    EnglishChatTexts texts;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;

    void SetUp() override
    {
        ui::QmlProgramObjects::provide<ChatUsage>(engine, usage.get());
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        ui::QmlProgramObjects::provide(engine, &theme);
        ui::QmlProgramObjects::provide(engine, &modal);
        ui::QmlProgramObjects::provide<ChatTexts>(engine, &texts);
    }
    // Closes the picker while its window still exists, then drops the window and settles, so that
    // pending work runs before the engine and the provided objects are destroyed.
    void TearDown() override
    {
        modal.close();
        window.reset();
        pellum::test::settle();
    }
    // Builds the window from the text and replaces the previous one. A QML error, or a root that
    // is not a window, gives null and fails with the component's error text. The component may go
    // at the end of the function, as the created window does not depend on it. Returning only
    // after exposure means later size checks and pictures see a window that is on screen.
    void load(const char* qml, int width, int height, bool narrow = false)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/new-chat-test.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->setProperty("narrow", narrow);
        window->resize(width, height);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The result of open() is dropped on purpose; the tests follow the picker through
    // modal.picker() and the items on screen.
    void openPicker()
    {
        (void)modal.open(QStringLiteral("chat_list"));
    }
    //! Popups live in the window's overlay, beside its content item.
    QQuickItem* item(const char* name) const
    {
        QQuickItem* root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return findItem(root, QString::fromLatin1(name));
    }
    //! A popup by name: a QObject beside the items.
    QObject* popup(const char* name) const { return window->findChild<QObject*>(QString::fromLatin1(name)); }
    // False for a missing item as well as a hidden one, so it can be polled before the QML has
    // created the item. isVisible() is also false when a parent is hidden, which makes an item
    // inside a closed popup count as not shown.
    bool shown(const char* name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // Grabs the window as it is drawn now, so callers first wait for things to come to rest. A
    // picture that cannot be written fails the test but lets it run on.
    void save(const QString& name) const
    {
        const QString dir = QDir::currentPath() + QStringLiteral("/new-chat-shots");
        QDir().mkpath(dir);
        EXPECT_TRUE(window->grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
};

TEST_F(ContactPickerViewTest, WideWindowsShowABoundedDialogWithACloseButton)
{
    // The list is expected only when there are contacts; with none the dialog shows pickerEmpty
    // instead, as the next test checks.
    world.phonebook = {test::person(ContactKind::phonebook, QStringLiteral("a"), QStringLiteral("Anna Weber"),
                                    {QStringLiteral("+49 170 1111111")}),
                       test::person(ContactKind::phonebook, QStringLiteral("b"), QStringLiteral("Bakery Orders"),
                                    {QStringLiteral("+49 170 2222222")})};
    load(kPickerQml, 1400, 900);
    openPicker();
    ASSERT_TRUE(spinUntil([&] { return shown("pickerList"); }));
    QObject* dialog = popup("contactPickerDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->property("visible").toBool());
    // The window is 1400 by 900, so 480 by 640 shows that the dialog keeps to its own size and
    // does not grow with the window.
    EXPECT_EQ(dialog->property("width").toDouble(), 480);
    EXPECT_EQ(dialog->property("height").toDouble(), 640);
    EXPECT_TRUE(shown("pickerClose"));
    EXPECT_FALSE(shown("pickerBack"));
    EXPECT_EQ(item("pickerTitle")->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
    // The page popup exists in the wide window too and is merely hidden, so the test has to ask
    // for its visible property; finding it by name proves nothing.
    EXPECT_FALSE(popup("contactPickerPage")->property("visible").toBool());
    // The condition never holds, so this runs the event loop until the 300 ms are over and lets
    // the dialog come to rest before the picture. The result is ignored because a timeout is what
    // is wanted here.
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    save(QStringLiteral("new-chat-dialog"));

    // Calls the button's press by name through the meta-object, without a mouse position. Closing
    // is then seen in the modal, whose picker() becomes null.
    QMetaObject::invokeMethod(item("pickerClose"), "press");
    ASSERT_TRUE(spinUntil([&] { return modal.picker() == nullptr; }));
}

TEST_F(ContactPickerViewTest, WithoutContactsTheDialogSaysSo)
{
    load(kPickerQml, 1000, 800);
    openPicker();
    ASSERT_TRUE(spinUntil([&] { return shown("pickerEmpty"); }));
    EXPECT_FALSE(shown("pickerList"));
}

TEST_F(ContactPickerViewTest, TheNarrowPageChecksATypedNumber)
{
    // The key holds the number without spaces, while the query below is typed as "+49 170
    // 1234567". The row can be found only if the spaces are dropped before the lookup, giving
    // +491701234567.
    world.known[QStringLiteral("+491701234567")] = {QStringLiteral("@wa_491701234567:hs"), std::nullopt};
    load(kPickerQml, 400, 800, true);
    openPicker();
    ASSERT_TRUE(spinUntil([&] { return shown("pickerSearch"); }));
    QObject* page = popup("contactPickerPage");
    ASSERT_TRUE(page && page->property("visible").toBool());
    // Unlike the dialog, the page takes the whole 400 by 800 window.
    EXPECT_EQ(page->property("width").toDouble(), 400);
    EXPECT_EQ(page->property("height").toDouble(), 800);
    EXPECT_TRUE(shown("pickerBack"));
    EXPECT_FALSE(shown("pickerClose"));
    EXPECT_EQ(item("pickerTitle")->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));

    // The modal holds this controller, and picker() turns null on closing, so the pointer is used
    // only before the back button is pressed.
    ContactPickerController* picker = modal.picker();
    picker->setQuery(QStringLiteral("+49 170 1234567"));
    ASSERT_TRUE(spinUntil([&] { return shown("identifierOpenable"); }));
    // The row shows the number as it was typed, with its spaces, and not the form used for the
    // lookup.
    EXPECT_EQ(item("identifierValue")->property("text").toString(), QStringLiteral("+49 170 1234567"));
    EXPECT_FALSE(shown("identifierNotFound"));
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    save(QStringLiteral("new-chat-page"));

    // This number has no entry in world.known, so the lookup answers that nobody was found. The
    // row has to change over from openable to not found while the picker stays open.
    picker->setQuery(QStringLiteral("+49 170 7654321"));
    ASSERT_TRUE(spinUntil([&] { return shown("identifierNotFound"); }));
    EXPECT_FALSE(shown("identifierOpenable")) << "an unknown number cannot be opened";
    QMetaObject::invokeMethod(item("pickerBack"), "press");
    ASSERT_TRUE(spinUntil([&] { return modal.picker() == nullptr; }));
}

struct SeenByViewTest : ContactPickerViewTest
{
    // Scripts the message time and the pages of readers, then shows the list. With 0 readers the
    // loop never runs and hasMore is false, which gives the empty text its case.
    void loadReaders(int readers)
    {
        MessageInfoPorts ports;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
        ports.messageTime = [at](QString, QString) { return Future<std::optional<QDateTime>>::ready(at); };
        // Captures by value, since the ports outlive this call. A page covers offset up to offset
        // + kPageSize, cut at the number of readers, and hasMore is true only if readers remain
        // beyond that end.
        ports.seenByPage = [at, readers](QString, int offset) {
            MemberPage page;
            for (int n = offset; n < std::min(readers, offset + ChatMemberListDataAccess::kPageSize); ++n) {
                ChatRoomMember::Fields f;
                f.roomId = QStringLiteral("!room:hs");
                f.userId = QStringLiteral("@u%1:hs").arg(n);
                f.membership = QStringLiteral("join");
                f.name = QStringLiteral("Reader %1").arg(n);
                // Read times fall as n grows: Reader 0 read 600 s after the message and Reader 39
                // 561 s after it. So the members come newest first, no two times are equal, and
                // with at most 40 readers each lies after the message time.
                f.lastReadTs = at.addSecs(600 - n);
                page.members.append(std::make_shared<const ChatRoomMember>(std::move(f)));
            }
            page.hasMore = readers > offset + ChatMemberListDataAccess::kPageSize;
            return Future<MemberPage>::ready(std::move(page));
        };
        // The ports have to be with the engine before load() creates the list whose controller
        // works on them.
        ui::QmlProgramObjects::providePorts<MessageInfoController>(engine, std::move(ports));
        load(kSeenByQml, 400, 800);
    }
    QQuickItem* list() const { return item("seenBy"); }
    // Reads the controller through the QML property and needs the list to exist, so the tests
    // check list() before they call this.
    int count() const { return list()->property("controller").value<MessageInfoController*>()->count(); }
};

TEST_F(SeenByViewTest, ThePopoverListIsAsShortAsItsRowsUpTo360)
{
    loadReaders(3);
    ASSERT_TRUE(spinUntil([&] { return list() && count() == 3; }));
    // Bounds instead of an exact height: three rows must stay below the limit of 360, and above
    // 100 so that a collapsed list does not pass.
    EXPECT_LT(list()->height(), 360);
    EXPECT_GT(list()->height(), 100);
    EXPECT_FALSE(shown("seenByEmpty"));
    spinUntil([] { return false; }, std::chrono::milliseconds(200));
    save(QStringLiteral("seen-by-list"));
}

TEST_F(SeenByViewTest, ManyReadersStopAt360)
{
    loadReaders(40);
    // Of the 40 readers 30 are expected in the list, so the rest have not been loaded. Those 30
    // rows need more than 360, which is why the height is checked for equality here.
    ASSERT_TRUE(spinUntil([&] { return list() && count() == 30; }));
    EXPECT_EQ(list()->height(), 360);
}

TEST_F(SeenByViewTest, NobodyReadShowsNotYetSeen)
{
    loadReaders(0);
    ASSERT_TRUE(spinUntil([&] { return shown("seenByEmpty"); }));
    EXPECT_EQ(item("seenByEmpty")->property("text").toString(), QStringLiteral("Not yet seen"));
    // Compares the whole record, so a second count for the same opening, or some other usage line,
    // would fail too.
    EXPECT_EQ(usage->lines(), QStringList{QStringLiteral("count seenByOpened 1")});
}

// openSeenBy returns what the entry point returns, so the test can tell that a host object was
// made before it looks for the list.
const char* kOpenerQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Chat
Window {
    id: win
    visible: true
    color: Theme.colors.pageBackground
    function openSeenBy() { return MessageInfoScreen.open(win.contentItem, "!room:hs", "$event", Qt.point(100, 100)) }
}
)";

TEST_F(SeenByViewTest, TheEntryPointOpensASheetWhenNarrowAndAPopoverOtherwise)
{
    struct Case
    {
        int width;
        const char* shown;
        const char* hidden;
    };
    // The width alone decides: 420 must give the sheet and 1200 the popover.
    const Case cases[] = {{420, "seenBySheet", "seenByPopover"}, {1200, "seenByPopover", "seenBySheet"}};
    for (const auto& c : cases) {
        // Wanted here for its ports with two readers. The window with the bare list that it also
        // loads is dropped at once, so that the list found later belongs to the opened sheet or
        // popover.
        loadReaders(2);
        window.reset();
        load(kOpenerQml, c.width, 800);
        QVariant host;
        // An untyped QML function returns a QVariant to the meta-object, so the return argument
        // has to be a QVariant and is converted to the object afterwards.
        QMetaObject::invokeMethod(window.get(), "openSeenBy", Q_RETURN_ARG(QVariant, host));
        ASSERT_TRUE(host.value<QObject*>()) << c.width;
        ASSERT_TRUE(spinUntil([&] {
            QQuickItem* list = item("seenByList");
            return list && list->isVisible() && list->property("count").toInt() == 2;
        })) << c.width;
        spinUntil([] { return false; }, std::chrono::milliseconds(400));
        // The sheet object is expected at both widths, so its visible property is what tells the
        // cases apart.
        QObject* sheet = window->findChild<QObject*>(QStringLiteral("seenBySheet"));
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->property("visible").toBool(), std::string(c.shown) == "seenBySheet") << c.width;
        if (std::string(c.shown) == "seenBySheet") {
            EXPECT_NEAR(sheet->property("height").toDouble(), 600, 1) << "75 % of the window";
        }
        save(QStringLiteral("seen-by-open-%1").arg(c.width));
        // Drops the window and settles inside the loop, so the second width starts without popups
        // left from the first.
        window.reset();
        pellum::test::settle();
    }
}

} // namespace
} // namespace pellum::chat
