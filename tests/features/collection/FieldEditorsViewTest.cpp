// The picker editors as QML draws them: each picker as a popover on a wide window and as a
// bottom sheet on a narrow one, a pick through the list, the calendar's OK, the keyboard's
// and a screen reader's way into the sheets and their lists, and (with PELLUM_EDITOR_SHOTS
// naming a folder) a picture of every picker open, light and dark.
#include "features/collection/field_editors/DateWidgetState.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/LocationWidgetState.h"
#include "features/collection/field_editors/MultiSelectWidgetState.h"
#include "features/collection/field_editors/SelectWidgetState.h"
#include "features/collection/field_editors/TeamMembersWidgetState.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/LocationSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/user/models/OrganisationUser.h"
#include "tests/features/collection/EditorFixtures.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <tuple>

namespace pellum::test {
namespace field_editors_view_test {

using namespace collection;

// The names testWidth and dateState to fileState are not declared here; show() sets them on the
// root context, and they must be there before the scene is created. The tests look hosts up by
// objectName, so renaming one breaks the lookups. PopupFocusReturn is part of what the narrow test
// checks, since that test expects the focus back on the value after Escape.
const char* kEditorsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    id: win
    width: testWidth
    height: 800
    visible: true
    color: Theme.colors.pageBackground
    // As in the program's window: a closed sheet gives the keyboard back to its opener.
    PopupFocusReturn { window: win }
    Column {
        x: 40
        y: 40
        width: 300
        spacing: 16
        FieldWidgets { objectName: "date"; width: parent.width; editor: 7; editorState: dateState
                       showAll: true; emptyText: "Empty"; clearText: "Clear"; okText: "OK"
                       t: (key) => ({ "a11y.hour": "Hour", "a11y.minute": "Minute" })[key] || key }
        FieldWidgets { objectName: "select"; width: parent.width; editor: 4
                       editorState: selectState; showAll: true; emptyText: "Empty" }
        FieldWidgets { objectName: "multi"; width: parent.width; editor: 6
                       editorState: multiState; showAll: true; emptyText: "Empty" }
        FieldWidgets { objectName: "person"; width: parent.width; editor: 11
                       editorState: personState; showAll: true; emptyText: "Empty" }
        FieldWidgets { objectName: "place"; width: parent.width; editor: 8; editorState: placeState }
        FieldWidgets { objectName: "placeShown"; width: parent.width; editor: 8; editorState: placeShownState }
        FieldWidgets { objectName: "files"; width: parent.width; editor: 9; editorState: fileState }
    }
}
)";

// Holds the widget states and what they save, so that a test only has to show the scene and act on
// it. SetUp builds the states without any QML, show() binds them to an engine the test owns, and
// stored values come back through `saved`, where tests check both the count and the last entry.
class FieldEditorsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<FieldSelectOption> options;
        // The position in this list is the option's uid and its row: "Lead" is o0 and choiceRow0,
        // "Won" is o4 and choiceRow4. Expected names, uids and row numbers in the tests all follow
        // from this order, so inserting a label shifts them.
        const char* labels[] = {"Lead", "Qualified", "Proposal sent", "Negotiation", "Won", "Lost", "On hold"};
        for (int i = 0; i < 7; ++i)
            options.push_back({QStringLiteral("o%1").arg(i), QString::fromLatin1(labels[i]), QString::number(i),
                               std::nullopt, std::nullopt});
        // The datetime type gives the picker its hour, minute and AM/PM parts, which the time test
        // looks for.
        dateField = std::make_shared<DateSchemaField>(editorFieldCommon(QStringLiteral("due")), DateType::datetime);
        selectField = std::make_shared<SelectSchemaField>(editorFieldCommon(QStringLiteral("stage")), options);
        multiField = std::make_shared<MultiSelectSchemaField>(editorFieldCommon(QStringLiteral("tags")), options);
        personField = std::make_shared<TeamMemberSchemaField>(editorFieldCommon(QStringLiteral("owner")));
        for (const char* name : {"Ada Byron", "Grace Hopper", "Edsger Dijkstra", "Barbara Liskov"}) {
            user::OrganisationUser m;
            // The user id is made from the full name, lower-cased with dots for spaces: "Ada
            // Byron" becomes "ada.byron".
            m.user = QString::fromLatin1(name).toLower().replace(QLatin1Char(' '), QLatin1Char('.'));
            m.users.fullName = QString::fromLatin1(name);
            members.push_back(m);
        }
        // Set before personState is built below, because the ports are handed to its constructor.
        ports.members = [this] { return members; };
        // Stands in for the store: each value a state saves is appended in order, so the size of
        // `saved` tells how many saves took place and back() is the latest.
        const auto keep = [this](FieldValuePtr v) { saved.push_back(std::move(v)); };
        // 5 March 2025, 14:07 in local time, turned into an instant. The tests turn the saved
        // instant back into local time as well, so the expected day and hour do not depend on the
        // machine's time zone.
        dateState = std::make_unique<DateWidgetState>(
            dateField,
            std::make_shared<DateFieldValue>(FieldValue::fresh(dateField, QStringLiteral("r1")),
                                             utils::Instant(std::chrono::milliseconds(
                                                 QDateTime(QDate(2025, 3, 5), QTime(14, 7)).toMSecsSinceEpoch()))),
            keep, QStringLiteral("r1"));
        // Starts on o2, "Proposal sent", which is why the keyboard is expected on choiceRow2 when
        // the list opens.
        selectState = std::make_unique<SelectWidgetState>(
            selectField, std::make_shared<SelectFieldValue>(FieldValue::fresh(selectField, QStringLiteral("r1")),
                                                            QStringLiteral("o2")),
            keep, QStringLiteral("r1"));
        // Starts with o0 and o4, shown as "Lead, Won". The gap between them lets a test tick a row
        // in the middle and see that the result keeps the order of ticking.
        multiState = std::make_unique<MultiSelectWidgetState>(
            multiField,
            std::make_shared<MultiSelectFieldValue>(FieldValue::fresh(multiField, QStringLiteral("r1")),
                                                    std::vector<QString>{QStringLiteral("o0"), QStringLiteral("o4")}),
            keep, QStringLiteral("r1"), false, true);
        // There is no stored value here, so this is the picker whose trigger has to fall back to
        // its hint, "Empty".
        personState = std::make_unique<TeamMembersWidgetState>(personField, nullptr, keep, QStringLiteral("r1"), false,
                                                               true, ports, QStringLiteral("Unknown user"));
        placeField = std::make_shared<LocationSchemaField>(editorFieldCommon(QStringLiteral("site")));
        const auto place = std::make_shared<LocationValue>(FieldValue::fresh(placeField, QStringLiteral("r1")), 52.37,
                                                           4.89, QStringLiteral("Dam 1, Amsterdam"), Json::object());
        LocationPickerPorts placePorts;
        // Returns a reference to the fixture's own member, so `places` has to live as long as the
        // two location states that use it.
        placePorts.places = [this]() -> location::LocationService& { return places; };
        placeState = std::make_unique<LocationWidgetState>(placePorts, placeField, place, keep, QStringLiteral("r1"));
        // The same place and field as placeState, but with no save callback. That is the one
        // difference between the two, and the narrow test expects this one to be read-only.
        placeShownState =
            std::make_unique<LocationWidgetState>(placePorts, placeField, place, nullptr, QStringLiteral("r1"));
        fileField = std::make_shared<FileSchemaField>(editorFieldCommon(QStringLiteral("files")),
                                                      files::FileType::other, true);
        files::RemoteFile report;
        // The trigger is expected to read "Report", without the extension.
        report.name = QStringLiteral("Report.pdf");
        report.path = QStringLiteral("org/c/r/report.pdf");
        report.fileType = files::FileType::document;
        Record::Make record;
        record.collection = QStringLiteral("c1");
        record.uid = QStringLiteral("r1");
        record.organisationId = QStringLiteral("org-1");
        fileState = std::make_unique<FileWidgetState>(
            offlineFilePorts(), fileField,
            std::make_shared<FileValue>(FieldValue::fresh(fileField, QStringLiteral("r1")),
                                        std::vector<files::RemoteFile>{report}),
            keep, std::make_shared<const Record>(Record::make(record)), false, false);
    }

    // Builds the scene in the caller's engine. The context holds plain pointers to the fixture's
    // states and does not own them. The caller must keep the engine alive longer than the returned
    // root, and must check the result, which is null when the QML does not load.
    std::unique_ptr<QObject> show(QQmlEngine& engine, int width)
    {
        // The Pellum modules imported by the scene are looked up in the program's resources;
        // without this path the imports do not resolve.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine.rootContext()->setContextProperty(QStringLiteral("testWidth"), width);
        engine.rootContext()->setContextProperty(QStringLiteral("dateState"), dateState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("selectState"), selectState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("multiState"), multiState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("personState"), personState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("placeState"), placeState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("placeShownState"), placeShownState.get());
        engine.rootContext()->setContextProperty(QStringLiteral("fileState"), fileState.get());
        QQmlComponent component(&engine);
        // The scene comes from the string above, not from a file; the URL gives it a name for
        // error messages and a base for relative paths.
        component.setData(kEditorsQml, QUrl(QStringLiteral("qrc:/editors-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // returning void. The QML errors are printed here, and the caller then stops on its own
        // null check.
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root;
    }

    void shoot(QQuickWindow* window, const QString& name) { saveShot(window, "PELLUM_EDITOR_SHOTS", name); }

    //! The editors in a still theme, in a window \a width wide that is active, so that the
    //! keyboard reaches it; `window` is null when it could not be shown.
    struct ActiveEditors
    {
        // The order of these members matters: they are destroyed from the last to the first, so
        // the scene goes before its engine, and the engine before the theme it was given.
        ScopedTheme theme;
        QQmlEngine engine;
        std::unique_ptr<QObject> root;
        QQuickWindow* window = nullptr;
    };
    // The result lives on the heap because a QQmlEngine can be neither copied nor moved, and the
    // scene keeps referring to it.
    std::unique_ptr<ActiveEditors> showActive(int width)
    {
        auto shown = std::make_unique<ActiveEditors>();
        // The theme is given to the engine before the scene is loaded, so the editors are created
        // with it already in place.
        shown->theme.giveTo(shown->engine);
        shown->root = show(shown->engine, width);
        auto* window = qobject_cast<QQuickWindow*>(shown->root.get());
        if (window) {
            window->requestActivate();
            // Key events and active focus need an active window, and activation is up to the
            // platform and may time out. In that case `window` stays null, and the tests stop at
            // their first assertion instead of failing later on missing focus.
            if (QTest::qWaitForWindowActive(window))
                shown->window = window;
        }
        return shown;
    }

    // The widget states are declared last and so destroyed first, while the fields, `places`,
    // `members` and `saved` that they or their callbacks refer to still exist. Keep new states
    // below the data they use.
    SchemaFieldPtr dateField, selectField, multiField, personField, placeField;
    std::shared_ptr<const FileSchemaField> fileField;
    NoPlaces places;
    std::vector<user::OrganisationUser> members;
    FieldEditorPorts ports;
    std::vector<FieldValuePtr> saved;
    std::unique_ptr<DateWidgetState> dateState;
    std::unique_ptr<SelectWidgetState> selectState;
    std::unique_ptr<MultiSelectWidgetState> multiState;
    std::unique_ptr<TeamMembersWidgetState> personState;
    std::unique_ptr<LocationWidgetState> placeState, placeShownState;
    std::unique_ptr<FileWidgetState> fileState;
};

//! Whether \a item is \a scope or lies under it.
bool within(const QQuickItem* item, const QQuickItem* scope)
{
    // The walk starts at the item itself, so a scope counts as within itself. A null item gives
    // false, which lets callers pass activeFocusItem() without checking it.
    for (; item; item = item->parentItem())
        if (item == scope)
            return true;
    return false;
}

//! The item a popup draws its content in.
QQuickItem* popupItemOf(QObject* popup)
{
    // A popup is not an item itself, so its visible part is reached as the parent of its content
    // item. A null popup or one without content gives null.
    auto* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
    return content ? content->parentItem() : nullptr;
}

// Goes through light and dark, each wide and narrow, with a new engine and window for each of the
// four rounds. The widget states are shared by the rounds, so a picker left open or changed in one
// would carry over into the next.
TEST_F(FieldEditorsViewTest, EveryPickerOpensAsAPopoverOnWideWindowsAndASheetOnNarrowOnes)
{
    struct Placement
    {
        int width;
        bool sheet;
        const char* name;
    };
    // Each pair is the editor's short name, used in the picture's file name, and the objectName of
    // the picker inside it.
    const char* pickers[][2] = {{"date", "datePicker"}, {"select", "selectPicker"}, {"multi", "multiSelectPicker"},
                                {"person", "membersPicker"}};
    for (bool dark : {false, true}) {
        for (const Placement placement : {Placement{1280, false, "wide"}, Placement{500, true, "narrow"}}) {
            // Declared before the engine and the root so that it is destroyed after both of them.
            ScopedTheme theme;
            theme.theme.setDark(dark);
            QQmlEngine engine;
            theme.giveTo(engine);
            std::unique_ptr<QObject> root = show(engine, placement.width);
            auto* window = qobject_cast<QQuickWindow*>(root.get());
            ASSERT_NE(window, nullptr);
            for (const auto& [host, pickerName] : pickers) {
                QQuickItem* picker = findItem(window->contentItem(), QString::fromLatin1(pickerName));
                ASSERT_NE(picker, nullptr) << pickerName;
                EXPECT_EQ(picker->property("asSheet").toBool(), placement.sheet) << pickerName << placement.name;
                QMetaObject::invokeMethod(picker, "open");
                // Opening may take a few turns of the event loop, so the state is polled and not
                // read once straight after the call.
                ASSERT_TRUE(eventually([&] { return picker->property("isOpen").toBool(); })) << pickerName;
                QQuickItem* overlay = window->contentItem();
                if (placement.sheet) {
                    // The sheet is a popup and not an item, so it is looked up among the picker's
                    // QObject children instead of in the item tree.
                    QObject* sheet = picker->findChild<QObject*>(QStringLiteral("editorSheet"));
                    ASSERT_NE(sheet, nullptr);
                    EXPECT_TRUE(eventually([&] { return sheet->property("opened").toBool(); })) << pickerName;
                } else {
                    QQuickItem* panel = nullptr;
                    EXPECT_TRUE(eventually([&] {
                        panel = findItem(overlay, QStringLiteral("popoverPanel"));
                        // A panel that exists may not be laid out yet. Waiting for it to be
                        // visible and to have a width keeps the width check and the picture from
                        // catching it half made.
                        return panel && panel->isVisible() && panel->width() > 0;
                    })) << pickerName;
                    if (panel && QString::fromLatin1(pickerName) == QStringLiteral("datePicker")) {
                        EXPECT_DOUBLE_EQ(panel->width(), 341.0);
                    }
                }
                // For example, the date picker on a wide, light window gives
                // "h84-date-wide-light".
                shoot(window, QStringLiteral("h84-%1-%2-%3").arg(QString::fromLatin1(host),
                                                                 QString::fromLatin1(placement.name),
                                                                 dark ? QStringLiteral("dark") : QStringLiteral("light")));
                // The picker has to be closed before the loop goes on: the panels share the name
                // "popoverPanel", so one still open could be found in place of the next picker's.
                QMetaObject::invokeMethod(picker, "dismiss");
                ASSERT_TRUE(eventually([&] { return !picker->property("isOpen").toBool(); })) << pickerName;
            }
        }
    }
    // Closing the multi-select list does store its ticks once they have changed, as other tests
    // here show. In this test nothing was ticked, so even that picker must stay silent.
    EXPECT_TRUE(saved.empty()) << "closing a picker without a choice saves nothing";
}

// Each picker's trigger reads to assistive technology as the value it shows, or as its hint
// when there is none.
TEST_F(FieldEditorsViewTest, EachPickersTriggerIsNamedByTheValueItShows)
{
    ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    std::unique_ptr<QObject> root = show(engine, 1280);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    // Taken from the state instead of written out, so the test does not fix the date format. The
    // check that it is not empty matters, because an empty name would otherwise match an unnamed
    // trigger.
    const QString date = dateState->property("displayText").toString();
    ASSERT_FALSE(date.isEmpty());
    struct Case
    {
        const char* picker;
        QString name;
    };
    // The expected names follow from SetUp: o2 is "Proposal sent", o0 and o4 are "Lead, Won", and
    // the person field has no value, so it shows its hint.
    for (const Case& expected : {Case{"datePicker", date}, Case{"selectPicker", QStringLiteral("Proposal sent")},
                                 Case{"multiSelectPicker", QStringLiteral("Lead, Won")},
                                 Case{"membersPicker", QStringLiteral("Empty")}}) {
        QQuickItem* picker = findItem(window->contentItem(), QString::fromLatin1(expected.picker));
        ASSERT_NE(picker, nullptr) << expected.picker;
        QQuickItem* trigger = nullptr;
        for (QQuickItem* child : picker->childItems())
            if (QString::fromLatin1(child->metaObject()->className()).startsWith(QLatin1String("AppPopoverButton")))
                trigger = child;
        ASSERT_NE(trigger, nullptr) << expected.picker;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(trigger);
        ASSERT_TRUE(node) << expected.picker;
        EXPECT_EQ(node->role(), QAccessible::Button) << expected.picker;
        EXPECT_EQ(node->text(QAccessible::Name), expected.name) << expected.picker;
    }
}

// On a narrow window each picker's value is the same button as on a wide one: named by what
// it shows, a Tab stop that Enter or Space (or the accessible press) opens the sheet from,
// pressed while the sheet is up. The keyboard goes into the sheet and, once it closes, back
// to the value it was opened from.
TEST_F(FieldEditorsViewTest, ANarrowPickersValueOpensItsSheetByTheKeyboardAndGetsTheFocusBack)
{
    // 500 is the narrow width at which the pickers use sheets; the window must also be active for
    // the key presses below to arrive.
    const auto shown = showActive(500);
    QQuickWindow* window = shown->window;
    ASSERT_NE(window, nullptr);
    struct Opener
    {
        const char* host;
        const char* trigger;
        const char* sheet;
        QString name;
        Qt::Key key;
    };
    // Return and Space alternate down the table, so both keys are tried without running each
    // editor twice. The location and file editors have trigger and sheet names of their own; the
    // other four share theirs.
    const Opener openers[] = {
        {"date", "pickerTrigger", "editorSheet", dateState->property("displayText").toString(), Qt::Key_Return},
        {"select", "pickerTrigger", "editorSheet", QStringLiteral("Proposal sent"), Qt::Key_Space},
        {"multi", "pickerTrigger", "editorSheet", QStringLiteral("Lead, Won"), Qt::Key_Return},
        {"person", "pickerTrigger", "editorSheet", QStringLiteral("Empty"), Qt::Key_Space},
        {"place", "locationPopover", "locationSheet", QStringLiteral("Dam 1, Amsterdam"), Qt::Key_Return},
        {"files", "filePopover", "fileSheet", QStringLiteral("Report"), Qt::Key_Space},
    };
    for (const Opener& kind : openers) {
        QQuickItem* host = findItem(window->contentItem(), QString::fromLatin1(kind.host));
        ASSERT_NE(host, nullptr) << kind.host;
        // Searched inside the host and not the whole window, because four editors have a
        // "pickerTrigger" and an "editorSheet", and a wider search could return another editor's.
        QQuickItem* trigger = findItem(host, QString::fromLatin1(kind.trigger));
        ASSERT_NE(trigger, nullptr) << kind.host;
        QObject* sheet = host->findChild<QObject*>(QString::fromLatin1(kind.sheet));
        ASSERT_NE(sheet, nullptr) << kind.host;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(trigger);
        ASSERT_TRUE(node) << kind.host;
        EXPECT_EQ(node->role(), QAccessible::Button) << kind.host;
        EXPECT_EQ(node->text(QAccessible::Name), kind.name) << kind.host;
        EXPECT_TRUE(node->state().focusable) << kind.host;
        EXPECT_FALSE(node->state().pressed) << kind.host;

        // Focus is given with the Tab reason, as if the user had tabbed to the value.
        trigger->forceActiveFocus(Qt::TabFocusReason);
        ASSERT_TRUE(trigger->hasActiveFocus()) << kind.host;
        QTest::keyClick(window, kind.key);
        ASSERT_TRUE(eventually([&] { return sheet->property("opened").toBool(); })) << kind.host;
        EXPECT_FALSE(findItem(window->contentItem(), QStringLiteral("popoverPanel"))) << kind.host << " opened no popover";
        EXPECT_TRUE(node->state().pressed) << kind.host << " reads as pressed while its sheet is up";
        // The sheet is not drawn under its host, so focus is compared with the popup's own item.
        // The same test on the host would fail even with the keyboard correctly in the sheet.
        QQuickItem* inSheet = popupItemOf(sheet);
        ASSERT_NE(inSheet, nullptr);
        EXPECT_TRUE(within(window->activeFocusItem(), inSheet)) << kind.host << " the keyboard is in the sheet";
        QTest::keyClick(window, Qt::Key_Tab);
        EXPECT_TRUE(within(window->activeFocusItem(), inSheet)) << kind.host << " Tab stays in the sheet";

        QTest::keyClick(window, Qt::Key_Escape);
        // Waits for `visible` and not `opened`: a popup stops being opened as soon as it starts to
        // close, but stays visible until its closing transition ends.
        ASSERT_TRUE(eventually([&] { return !sheet->property("visible").toBool(); })) << kind.host;
        EXPECT_TRUE(eventually([&] { return window->activeFocusItem() == trigger; }))
            << kind.host << " the value has the keyboard again";
        EXPECT_FALSE(node->state().pressed) << kind.host;

        // The second opening goes through the accessibility interface alone, with no key or
        // pointer event, as a screen reader would do it.
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        ASSERT_TRUE(eventually([&] { return sheet->property("opened").toBool(); }))
            << kind.host << " the accessible press opens the sheet as a tap does";
        // Closed again before the next editor, whose Tab stop and focus checks need a window with
        // no sheet over it.
        QMetaObject::invokeMethod(sheet, "close");
        ASSERT_TRUE(eventually([&] { return !sheet->property("visible").toBool(); })) << kind.host;
    }
    EXPECT_TRUE(saved.empty()) << "a sheet closed without a choice saves nothing";

    // A place shown only for reading has nothing to pick.
    QQuickItem* readOnly = findItem(findItem(window->contentItem(), QStringLiteral("placeShown")),
                                 QStringLiteral("locationPopover"));
    ASSERT_NE(readOnly, nullptr);
    QAccessibleInterface* readOnlyNode = QAccessible::queryAccessibleInterface(readOnly);
    EXPECT_EQ(readOnlyNode->text(QAccessible::Name), QStringLiteral("Dam 1, Amsterdam"));
    EXPECT_FALSE(readOnlyNode->state().focusable);
    readOnlyNode->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    clickCentre(window, readOnly);
    // Nothing is expected to happen, so there is no condition to wait for. Handling the pending
    // events first gives a wrongly opened picker the chance to show up before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(placeShownState->isOpen()) << "a read-only place opens no picker";
}

// In a picker's list each row is one Tab stop that reads as a radio button (one choice) or a
// check box (several) named by its option and ticked as shown; the keyboard starts on the
// ticked row, the arrows move between rows, Enter or Space picks, and a tick keeps the row.
TEST_F(FieldEditorsViewTest, APickersRowsReadAsTheirChoicesAndTheKeyboardPicksFromThem)
{
    const auto shown = showActive(500);
    QQuickWindow* window = shown->window;
    ASSERT_NE(window, nullptr);
    // Gives an empty string when nothing has the focus, so it can be polled while the list is
    // still opening.
    const auto focused = [&] { return window->activeFocusItem() ? window->activeFocusItem()->objectName() : QString(); };
    // Opens an editor's list by the keyboard and returns its trigger, so that the caller can check
    // that the focus comes back to it. It does not wait for the list; callers first poll for the
    // row they expect in focus.
    const auto open = [&](const char* host) {
        QQuickItem* trigger = findItem(findItem(window->contentItem(), QString::fromLatin1(host)),
                                       QStringLiteral("pickerTrigger"));
        trigger->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Return);
        return trigger;
    };

    QQuickItem* select = open("select");
    ASSERT_TRUE(eventually([&] { return focused() == QStringLiteral("choiceRow2"); }))
        << "the keyboard starts on the stored option, not " << focused().toStdString();
    struct Row
    {
        QAccessible::Role role;
        QString name;
        bool checked;
    };
    // A snapshot of the row in focus, taken anew on each call because the focus and the tick move.
    // Some item must have the focus, so it is called only after the focused row has been checked.
    const auto rowNow = [&] {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(window->activeFocusItem());
        return Row{node->role(), node->text(QAccessible::Name), bool(node->state().checked)};
    };
    Row row = rowNow();
    EXPECT_EQ(row.role, QAccessible::RadioButton);
    EXPECT_EQ(row.name, QStringLiteral("Proposal sent"));
    EXPECT_TRUE(row.checked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(window->activeFocusItem())->state().focused);
    // Moving is not choosing: "Negotiation" gets the focus but must stay unticked, and the first
    // save is expected only after Return.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(focused(), QStringLiteral("choiceRow3"));
    shoot(window, QStringLiteral("picker-row-in-focus-narrow"));
    row = rowNow();
    EXPECT_EQ(row.name, QStringLiteral("Negotiation"));
    EXPECT_FALSE(row.checked);
    // Two steps up from row 3 land on row 1, passing the ticked row 2, which must not hold the
    // keyboard.
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(focused(), QStringLiteral("choiceRow1"));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("choiceRow2")) << "Tab goes down the rows too";
    // Down from row 2 reaches row 3, so Return picks o3. A single choice is saved at once, without
    // a further step.
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(eventually([&] { return !saved.empty(); }));
    // The cast is to a reference, so a saved value of another type throws and fails the test
    // instead of being read wrongly.
    EXPECT_EQ(dynamic_cast<const SelectFieldValue&>(*saved.back()).text(), QStringLiteral("o3"));
    EXPECT_TRUE(eventually([&] { return window->activeFocusItem() == select; })) << "back on the value once picked";

    open("multi");
    // Both o0 and o4 are ticked; the keyboard starts on the first of them.
    ASSERT_TRUE(eventually([&] { return focused() == QStringLiteral("choiceRow0"); })) << focused().toStdString();
    row = rowNow();
    EXPECT_EQ(row.role, QAccessible::CheckBox);
    EXPECT_EQ(row.name, QStringLiteral("Lead"));
    EXPECT_TRUE(row.checked);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window->activeFocusItem())->childCount(), 0)
        << "the row's drawn box and chip are its picture, not nodes of their own";
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Space);
    // The draft goes from o0, o4 to o0, o4, o1. Ticks change only the draft while the list is
    // open; the save comes when it closes.
    ASSERT_TRUE(eventually([&] { return multiState->draft().size() == 3u; }));
    EXPECT_EQ(focused(), QStringLiteral("choiceRow1")) << "the tick keeps the keyboard on its row";
    EXPECT_TRUE(eventually([&] { return rowNow().checked; }));
    QTest::keyClick(window, Qt::Key_Up);
    QTest::keyClick(window, Qt::Key_Space);
    // Unticking o0 leaves o4, o1.
    ASSERT_TRUE(eventually([&] { return multiState->draft().size() == 2u; }));
    EXPECT_FALSE(rowNow().checked);
    QTest::keyClick(window, Qt::Key_Escape);
    // Escape closes the list and saves the draft, unlike a cancel. This is the second entry
    // because the single choice above was the first. The uids keep the order of ticking, so o4
    // comes before o1 although its row is further down.
    ASSERT_TRUE(eventually([&] { return saved.size() == 2u; }));
    EXPECT_EQ(dynamic_cast<const MultiSelectFieldValue&>(*saved.back()).uids(),
              (std::vector<QString>{QStringLiteral("o4"), QStringLiteral("o1")}));
}

// A date-time picker's time reads as its parts: the hour and minute fields named from the
// text table, AM and PM as two radio buttons, the half of the day shown checked, each a Tab
// stop that Enter, Space or the accessible press chooses.
TEST_F(FieldEditorsViewTest, ADateTimesTimeReadsAsItsFieldsAndTheHalvesOfTheDay)
{
    const auto shown = showActive(1280);
    QQuickWindow* window = shown->window;
    ASSERT_NE(window, nullptr);
    QQuickItem* picker = findItem(window->contentItem(), QStringLiteral("datePicker"));
    QMetaObject::invokeMethod(picker, "open");
    // The search starts from the content item's parent when there is one, so that a popover placed
    // beside the content, and not inside it, is found too.
    QQuickItem* overlay = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    QQuickItem* pm = nullptr;
    // The popover's content may appear only some time after the call to open, so the lookup is
    // repeated until PM exists. AM is then expected to be there already and is looked up once.
    ASSERT_TRUE(eventually([&] { return (pm = findItem(overlay, QStringLiteral("halfOfDayPM"))) != nullptr; }));
    QQuickItem* am = findItem(overlay, QStringLiteral("halfOfDayAM"));
    ASSERT_NE(am, nullptr);
    struct Field
    {
        const char* name;
        QString label;
    };
    // The labels come from the `t` function given to the date editor in the scene, which maps
    // "a11y.hour" to "Hour" and returns a key it does not know unchanged. A wrong key would
    // therefore show up here as the key itself.
    for (const Field& field : {Field{"hourField", QStringLiteral("Hour")}, Field{"minuteField", QStringLiteral("Minute")}}) {
        QQuickItem* item = findItem(overlay, QString::fromLatin1(field.name));
        ASSERT_NE(item, nullptr) << field.name;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        EXPECT_EQ(node->role(), QAccessible::EditableText) << field.name;
        EXPECT_EQ(node->text(QAccessible::Name), field.label) << field.name;
    }
    // The order is role, name, checked, focusable, so std::get<2> in the checks below is the
    // checked state.
    const auto half = [](QQuickItem* item) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        return std::make_tuple(node->role(), node->text(QAccessible::Name), bool(node->state().checked),
                               bool(node->state().focusable));
    };
    EXPECT_EQ(half(pm), std::make_tuple(QAccessible::RadioButton, QStringLiteral("PM"), true, true)) << "14:07 is after noon";
    EXPECT_EQ(half(am), std::make_tuple(QAccessible::RadioButton, QStringLiteral("AM"), false, true));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(am)->childCount(), 0) << "its drawn label is not read again";
    // From PM to AM by the accessible press alone. The checks after it read the state directly
    // without polling, so the change has to reach the state within the call.
    QAccessible::queryAccessibleInterface(am)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(dateState->property("am").toBool());
    EXPECT_TRUE(std::get<2>(half(am)));
    EXPECT_FALSE(std::get<2>(half(pm)));
    am->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    // Fatal on purpose: the Space below goes to whatever has the focus, so going on with the wrong
    // item would test something else.
    ASSERT_EQ(window->activeFocusItem(), pm) << "AM, then PM";
    shoot(window, QStringLiteral("picker-half-of-day-in-focus"));
    // AM is on at this point, so Space on PM is a real change and not a repeat of the current
    // half. The Return after Backtab then changes it back the same way.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(dateState->property("am").toBool());
    QTest::keyClick(window, Qt::Key_Backtab);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(dateState->property("am").toBool());
    QMetaObject::invokeMethod(picker, "dismiss");
}

// Follows choices from the drawn rows and days into the states and on to `saved`. It calls the
// items' own QML methods instead of sending keys, so the window need not be active. The three
// parts run in order and share `saved`, so each one expects a count one higher than the last.
TEST_F(FieldEditorsViewTest, AChoiceInTheListAndTheCalendarsOkReachTheStates)
{
    ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    std::unique_ptr<QObject> root = show(engine, 1280);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* overlay = window->contentItem();

    QQuickItem* select = findItem(window->contentItem(), QStringLiteral("selectPicker"));
    QMetaObject::invokeMethod(select, "open");
    QQuickItem* row = nullptr;
    ASSERT_TRUE(eventually([&] { return (row = findItem(overlay, QStringLiteral("choiceRow4"))) != nullptr; }));
    QMetaObject::invokeMethod(row, "activate");
    ASSERT_TRUE(eventually([&] { return !saved.empty(); }));
    EXPECT_EQ(dynamic_cast<const SelectFieldValue&>(*saved.back()).text(), QStringLiteral("o4"));

    QQuickItem* multi = findItem(window->contentItem(), QStringLiteral("multiSelectPicker"));
    QMetaObject::invokeMethod(multi, "open");
    ASSERT_TRUE(eventually([&] { return multiState->pickerOpen(); }));
    // Each activation toggles a row. From o0, o4 the first three add o1, o2 and o3, and the last
    // takes o0 away, which leaves o4, o1, o2, o3.
    for (const char* name : {"choiceRow1", "choiceRow2", "choiceRow3", "choiceRow0"}) {
        QQuickItem* tick = nullptr;
        ASSERT_TRUE(eventually([&] { return (tick = findItem(overlay, QString::fromLatin1(name))) != nullptr; }));
        QMetaObject::invokeMethod(tick, "activate");
    }
    // A value from the host while the list is open leaves the ticks alone.
    multiState->setInputs(multiField, nullptr);
    EXPECT_EQ(multiState->draft().size(), 4u);
    QMetaObject::invokeMethod(multi, "dismiss");
    ASSERT_TRUE(eventually([&] { return saved.size() == 2; }));
    EXPECT_EQ(dynamic_cast<const MultiSelectFieldValue&>(*saved.back()).uids(),
              (std::vector<QString>{QStringLiteral("o4"), QStringLiteral("o1"), QStringLiteral("o2"),
                                    QStringLiteral("o3")}))
        << "o0 unticked; the rest in the order they were ticked";

    QQuickItem* date = findItem(window->contentItem(), QStringLiteral("datePicker"));
    QMetaObject::invokeMethod(date, "open");
    QQuickItem* day = nullptr;
    // The calendar opens on the month of the stored date, March 2025, so day 10 means 10 March;
    // the header is written day first.
    ASSERT_TRUE(eventually([&] { return (day = findItem(overlay, QStringLiteral("calendarDay10"))) != nullptr; }));
    QMetaObject::invokeMethod(day, "activate");
    EXPECT_EQ(dateState->headerText(), QStringLiteral("10/03/2025"));
    QQuickItem* ok = findItem(overlay, QStringLiteral("dateOk"));
    ASSERT_NE(ok, nullptr);
    // An untyped parameter of a QML function is a QVariant to the meta-object system, so the flag
    // is wrapped in one; passed as a plain bool, the call would not match the method.
    QMetaObject::invokeMethod(date, "done", Q_ARG(QVariant, QVariant(true)));
    ASSERT_TRUE(eventually([&] { return saved.size() == 3; }));
    const auto& picked = dynamic_cast<const DateFieldValue&>(*saved.back());
    // Only the day has moved, from 5 to 10 March. The time of 14:07 must survive a pick in the
    // calendar, and both sides are compared in local time, as in SetUp.
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(
                  std::chrono::duration_cast<std::chrono::milliseconds>(picked.date().time_since_epoch()).count()),
              QDateTime(QDate(2025, 3, 10), QTime(14, 7)));
}

} // namespace field_editors_view_test
} // namespace pellum::test
