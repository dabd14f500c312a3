// The file and location editors as QML draws them through the field dispatcher: the chips
// and the overflow badge of a file field, the empty hint, the place picker's dropdown
// without a map, and the media viewer of an image.
#include "core/async/Clock.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "features/collection/field_editors/FileWidgetState.h"
#include "features/collection/field_editors/LocationPickerState.h"
#include "features/collection/field_editors/MediaViewerState.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "tests/features/collection/EditorFixtures.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace pellum::test {
namespace field_editor_views_test {

using namespace collection;

// The names fileState, emptyState, pickerState and viewerState are not defined in this text. They
// resolve through the engine's root context, so the test must set them there before it creates the
// component. The objectName strings are the handles that findItem searches by, so renaming one
// breaks the lookups although the scene still draws.
const char* kEditorsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: 900
    height: 700
    visible: true
    color: Theme.colors.pageBackground
    Column {
        x: 20; y: 20
        spacing: 20
        FieldWidgets {
            objectName: "files"
            width: 400
            editor: 9
            editorState: fileState
        }
        FieldWidgets {
            objectName: "noFiles"
            width: 400
            editor: 9
            editorState: emptyState
        }
        LocationPickerContent {
            objectName: "picker"
            width: 400
            picker: pickerState
            showMap: false
            mapHeight: 200
        }
        MediaViewerDialog {
            objectName: "viewer"
            width: 400
            height: 200
            viewer: viewerState
        }
    }
}
)";

// One window holds the four views, and their states are locals declared before the engine and the
// root. C++ destroys locals in reverse order, so the bindings are gone before the states they
// read. The place picker's state is the exception: it is on the heap and passes to its view.
TEST(FieldEditorViews, ChipsBadgeEmptyHintDropdownAndViewerDraw)
{
    ScopedTheme theme;
    SchemaField::Common common;
    common.uid = QStringLiteral("files");
    common.collection = QStringLiteral("c-1");
    common.name = QStringLiteral("Files");
    const auto field = std::make_shared<FileSchemaField>(common, files::FileType::other, true);
    std::vector<files::RemoteFile> five;
    // Five files are enough to overflow the row. The names carry their extension here, "Report
    // 0.pdf" to "Report 4.pdf", while the accessible name expected further down lists them without
    // it.
    for (int i = 0; i < 5; ++i) {
        files::RemoteFile f;
        f.name = QStringLiteral("Report %1.pdf").arg(i);
        f.path = QStringLiteral("org/c/r/%1.pdf").arg(i);
        f.fileType = files::FileType::document;
        five.push_back(f);
    }
    const auto value = std::make_shared<FileValue>(FieldValue::fresh(field, QStringLiteral("r1")), five);
    FileWidgetPorts ports = offlineFilePorts();
    // This filled field gets neither a save callback nor a record. The empty field below gets
    // both, which is what lets it count as editable and offer the row for adding a file.
    FileWidgetState fileState(ports, field, value, nullptr, nullptr, false, false);
    Record::Make make;
    make.collection = QStringLiteral("c-1");
    make.uid = QStringLiteral("r1");
    make.organisationId = QStringLiteral("org-1");
    FileWidgetState emptyState(ports, field, nullptr, [](FieldValuePtr) {},
                               std::make_shared<const Record>(Record::make(make)), false, false);
    NoPlaces places;
    LocationPickerPorts pickerPorts;
    // The port hands out a reference to the local service, so places has to outlive the picker
    // state that calls it.
    pickerPorts.places = [&places]() -> location::LocationService& { return places; };
    // Nothing in this test deletes the picker state: the view that shows it takes it over. Putting
    // it on the stack like the other states would have it destroyed twice.
    auto* pickerState = new LocationPickerState(pickerPorts, {}, nullptr, 200);
    // A QPointer turns null when its QObject is destroyed, so it can still be asked about the
    // picker after the window has gone. The raw pointer could not.
    QPointer<LocationPickerState> pickerAlive(pickerState);
    files::RemoteFile picture;
    picture.name = QStringLiteral("p.png");
    picture.path = QStringLiteral("org/c/r/p.png");
    picture.fileType = files::FileType::image;
    // The null last argument stands for the missing delete callback, and the hidden delete button
    // is checked against it below.
    MediaViewerState viewerState({}, ports.opening, picture, nullptr);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The scene binds Theme.colors as it loads, so the engine gets the theme before the component
    // is created.
    theme.giveTo(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("fileState"), &fileState);
    engine.rootContext()->setContextProperty(QStringLiteral("emptyState"), &emptyState);
    engine.rootContext()->setContextProperty(QStringLiteral("pickerState"), pickerState);
    engine.rootContext()->setContextProperty(QStringLiteral("viewerState"), &viewerState);
    QQmlComponent component(&engine);
    // The QML comes from the string. The URL serves as the base for relative names and as the file
    // name in error messages, so no resource needs to exist under it.
    component.setData(kEditorsQml, QUrl(QStringLiteral("qrc:/field-editors-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* content = window->contentItem();

    // Items may turn up after create() has returned, so the test waits for the badge before it
    // reads the rest of the scene.
    ASSERT_TRUE(spinUntil([&] { return findItem(content, QStringLiteral("fileOverflow")) != nullptr; }));
    QQuickItem* badge = findItem(content, QStringLiteral("fileOverflow"));
    // Five files with a badge of "+2" means that three chips are drawn: 5 - 3 = 2.
    EXPECT_EQ(badge->property("text").toString(), QStringLiteral("+2"));
    EXPECT_TRUE(badge->isVisible());
    QQuickItem* hint = findItem(content, QStringLiteral("fileEmpty"));
    ASSERT_NE(hint, nullptr) << "an editable field without files shows the empty hint";
    // The expected text is the translation key itself, so this comparison relies on texts staying
    // untranslated in the test.
    EXPECT_EQ(hint->property("text").toString(), QStringLiteral("common.empty"));

    // The panel of an editable field without files: the add row and the no-items text.
    QQuickItem* noFiles = findItem(content, QStringLiteral("noFiles"));
    ASSERT_NE(noFiles, nullptr);
    // Both file fields contain a filePopover, so the search starts at the wanted field. Started
    // from the window's content it could return the other field's panel.
    QQuickItem* popover = findItem(noFiles, QStringLiteral("filePopover"));
    ASSERT_NE(popover, nullptr);
    // The panel's trigger reads as the field shows: its files by name, or empty.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(popover)->text(QAccessible::Name), QStringLiteral("common.empty"));
    QQuickItem* filled = findItem(findItem(content, QStringLiteral("files")), QStringLiteral("filePopover"));
    ASSERT_NE(filled, nullptr);
    // The trigger's name lists the five files, including the two that the row of chips hides
    // behind its badge.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(filled)->text(QAccessible::Name),
              QStringLiteral("Report 0, Report 1, Report 2, Report 3, Report 4"));
    // The function is called by its name through the meta-object, so the compiler does not check
    // it. If it were renamed in QML, the wait for the add row below would run out.
    QMetaObject::invokeMethod(popover, "openPopover");
    // An open panel may sit beside the window's content instead of inside it, so the search starts
    // one level higher when there is a parent.
    QQuickItem* top = content->parentItem() ? content->parentItem() : content;
    ASSERT_TRUE(spinUntil([&] { return findItem(top, QStringLiteral("fileAddRow")) != nullptr; }));
    EXPECT_TRUE(findItem(top, QStringLiteral("fileAddRow"))->isVisible()) << "an empty field offers to add";
    EXPECT_TRUE(popover->property("isOpen").toBool());

    QQuickItem* dropdown = findItem(content, QStringLiteral("locationDropdown"));
    ASSERT_NE(dropdown, nullptr);
    // findItem returns hidden items too, as this closed dropdown shows. That is why visibility is
    // checked separately wherever it matters.
    EXPECT_FALSE(dropdown->isVisible());
    // Focus is reported straight to the state, so the dropdown opens without the window having to
    // be active.
    pickerState->focusGained();
    EXPECT_TRUE(spinUntil([&] { return dropdown->isVisible(); }));
    EXPECT_DOUBLE_EQ(dropdown->height(), 192) << "without the map the dropdown is exactly its height";
    QQuickItem* current = findItem(content, QStringLiteral("locationCurrent"));
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isVisible()) << "an empty search offers the current location";

    QQuickItem* viewerClose = findItem(content, QStringLiteral("mediaClose"));
    ASSERT_NE(viewerClose, nullptr);
    QQuickItem* viewerDelete = findItem(content, QStringLiteral("mediaDelete"));
    ASSERT_NE(viewerDelete, nullptr);
    EXPECT_FALSE(viewerDelete->isVisible()) << "no delete callback, no delete button";
    QQuickItem* picturePane = findItem(content, QStringLiteral("mediaImage"));
    ASSERT_NE(picturePane, nullptr);
    EXPECT_TRUE(picturePane->isVisible());
    // Destroying the window first is what releases the picker. The states on the stack are still
    // alive at this point.
    root.reset();
    // Deletions requested with deleteLater wait for an event loop, and none is running here.
    // Sending the DeferredDelete events by hand carries them out now, so that the next line can
    // see the result.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(pickerAlive.isNull()) << "the picker goes with its view";
}

//! A window with the place picker of \a state, \a width wide and without its map; null with
//! the component's errors in \a error when it cannot be made.
std::unique_ptr<QObject> showPlacePicker(QQmlEngine& engine, LocationPickerState* state, int width, std::string& error)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Both context properties must be in place before create(), because the QML text reads them
    // while its bindings are first evaluated.
    engine.rootContext()->setContextProperty(QStringLiteral("pickerState"), state);
    // The width is used twice in the scene: the picker is exactly this wide and the window 60
    // wider, so 240 gives a window of 300.
    engine.rootContext()->setContextProperty(QStringLiteral("pickerWidth"), width);
    // The component may go when the function returns, as the created window does not need it. The
    // window does need the engine, so callers declare the engine before the pointer that receives
    // the window.
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    width: pickerWidth + 60
    height: 400
    visible: true
    LocationPickerContent { x: 10; y: 10; width: pickerWidth; picker: pickerState; showMap: false; mapHeight: 200 }
}
)",
                      QUrl(QStringLiteral("qrc:/location-picker-test.qml")));
    std::unique_ptr<QObject> root(component.create());
    if (!root)
        error = component.errorString().toStdString();
    return root;
}

//! A place service whose current location is one long address.
class LongAddressHere : public NoPlaces
{
public:
    // The future is ready when it is returned, so the address arrives without a network or a real
    // position.
    Future<std::optional<location::ReverseGeocodeEntry>> getCurrentLocation() override
    {
        location::ReverseGeocodeEntry entry;
        entry.formattedAddress = kLongAddress;
        entry.location = location::LatLng{52.37308, 4.892453};
        return Future<std::optional<location::ReverseGeocodeEntry>>::ready(entry);
    }
    // The test compares the field's text with this same constant, so the address can be changed in
    // one place. It has to stay longer than the field is wide.
    static inline const QString kLongAddress =
        QStringLiteral("Dam 1, 1012 JS Amsterdam, Noord-Holland, Netherlands (Koninklijk Paleis, main entrance)");
};

// A narrow place field shows an address longer than itself from its first letter, whether
// the address was there when the field opened or came from the current location, until the
// field is typed in.
TEST(FieldEditorViews, ALongAddressShowsFromItsStartWhileTheFieldIsNotTypedIn)
{
    ScopedTheme theme;
    LongAddressHere places;
    LocationPickerPorts pickerPorts;
    pickerPorts.places = [&places]() -> location::LocationService& { return places; };
    // This selection gives the field its address from the start, which covers the first of the two
    // ways an address can arrive. The current location covers the second.
    LocationSelection start;
    start.latitude = 52.516275;
    start.longitude = 13.377704;
    start.address = QStringLiteral("Pariser Platz, 10117 Berlin, Germany, in front of the Brandenburg Gate's middle arch");
    auto* pickerState = new LocationPickerState(pickerPorts, start, nullptr, 200);

    QQmlEngine engine;
    theme.giveTo(engine);
    std::string error;
    std::unique_ptr<QObject> root = showPlacePicker(engine, pickerState, 240, error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    QQuickItem* search = findItem(window->contentItem(), QStringLiteral("locationSearch"));
    ASSERT_NE(search, nullptr);
    // Where a letter is drawn, from where the field's text begins (its scroll taken off).
    const auto firstLetter = [search] {
        // positionToRectangle is called by name on the text input. For position 0 the x is near 0
        // while the text is unscrolled, and negative once the field has scrolled towards the end
        // of a long text.
        QRectF at;
        QMetaObject::invokeMethod(search, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, 0));
        return at.x();
    };
    // The text can be set before the layout has given the field a width. Without the second
    // condition the length check below could compare against a width of 0 and pass for any text.
    ASSERT_TRUE(spinUntil([&] { return search->property("text").toString() == start.address && search->width() > 0; }));
    // This is a precondition of the test. An address that fitted would have its first letter at 0
    // however the field scrolled, and the next check would prove nothing.
    ASSERT_GT(search->property("contentWidth").toReal(), search->width()) << "the address is longer than the field";
    EXPECT_NEAR(firstLetter(), 0, 0.5) << "the address the field opened with";

    pickerState->useCurrentLocation();
    ASSERT_TRUE(spinUntil([&] { return search->property("text").toString() == LongAddressHere::kLongAddress; }));
    // Work queued by the change of text gets its turn here, so the position is measured after the
    // field has settled.
    QCoreApplication::processEvents();
    EXPECT_NEAR(firstLetter(), 0, 0.5) << "the current location's address";
    // The rule under test is for a field that is not being typed in. With focus the text would
    // follow its cursor, so the test confirms that nothing gave the field focus.
    EXPECT_FALSE(search->hasActiveFocus());
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

//! A place service that finds two places for any text, knows where each lies and counts the
//! asks for the current location.
class TwoPlaces : public NoPlaces
{
public:
    // The searched text is ignored. Berlin is left without secondary text on purpose of coverage:
    // its entry should be named "Berlin", while the other joins its two parts to "Dam 1,
    // Amsterdam".
    Future<std::vector<location::Prediction>> getPredictions(const QString&) override
    {
        location::Prediction dam;
        dam.description = QStringLiteral("Dam 1, Amsterdam");
        dam.placeId = QStringLiteral("p-dam");
        dam.mainText = QStringLiteral("Dam 1");
        dam.secondaryText = QStringLiteral("Amsterdam");
        location::Prediction berlin;
        berlin.description = QStringLiteral("Berlin");
        berlin.placeId = QStringLiteral("p-berlin");
        return Future<std::vector<location::Prediction>>::ready({dam, berlin});
    }
    // The address for Berlin differs from its prediction, "Berlin, Germany" against "Berlin". The
    // test can therefore tell that the reported address came from this lookup and not from the
    // text of the dropdown entry.
    Future<std::optional<location::PlaceDetails>> getLocationFromPlaceId(const QString& placeId) override
    {
        location::PlaceDetails details;
        details.formattedAddress = placeId == QStringLiteral("p-dam") ? QStringLiteral("Dam 1, Amsterdam")
                                                                       : QStringLiteral("Berlin, Germany");
        details.location = location::LatLng{52.5, 13.4};
        return Future<std::optional<location::PlaceDetails>>::ready(details);
    }
    Future<std::optional<location::ReverseGeocodeEntry>> getCurrentLocation() override
    {
        // Counting before passing on to the base class lets the test tell one request from two,
        // whatever the base class answers.
        ++currentAsks;
        return NoPlaces::getCurrentLocation();
    }
    int currentAsks = 0;
};

// The place picker's dropdown entries are buttons: the current location named by its text,
// each place found by its name and the rest of its address. Each is a Tab stop that Enter,
// Space or the accessible press chooses, as a tap does.
TEST(FieldEditorViews, ThePlaceDropdownsEntriesAreButtonsTheKeyboardChooses)
{
    ScopedTheme theme;
    TwoPlaces places;
    LocationPickerPorts pickerPorts;
    pickerPorts.places = [&places]() -> location::LocationService& { return places; };
    std::vector<QString> reported;
    // The callback writes into reported by reference, so that vector is declared before the engine
    // and the window and outlives both.
    auto* pickerState = new LocationPickerState(
        pickerPorts, {}, [&reported](const LocationSelection& chosen) { reported.push_back(chosen.address); }, 200);
    QQmlEngine engine;
    theme.giveTo(engine);
    std::string error;
    std::unique_ptr<QObject> root = showPlacePicker(engine, pickerState, 360, error);
    ASSERT_TRUE(root) << error;
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    // Key events and active focus need an active window, so the test stops here if the platform
    // does not grant one.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem* content = window->contentItem();
    QAccessibleInterface* search = QAccessible::queryAccessibleInterface(findItem(content, QStringLiteral("locationSearch")));
    EXPECT_EQ(search->text(QAccessible::Name), QStringLiteral("collections.location_picker.search_hint"));

    pickerState->focusGained();
    QQuickItem* current = nullptr;
    // The predicate assigns current as it searches, so the pointer is already set when the wait
    // succeeds. findVisibleItem is used because the entry can exist while the dropdown is still
    // closed.
    ASSERT_TRUE(spinUntil([&] { return (current = findVisibleItem(content, QStringLiteral("locationCurrent"))) != nullptr; }));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(current);
    EXPECT_EQ(node->role(), QAccessible::Button);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("collections.location_picker.current_location"));
    EXPECT_TRUE(node->state().focusable);
    // The press is a direct call, so the count is checked straight after it. The key press below
    // goes through the window and is waited for.
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(places.currentAsks, 1);
    current->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return places.currentAsks == 2; })) << "Enter asks as the press does";

    // TwoPlaces answers any text with the same two places, so "Da" merely has to be a search that
    // is not empty.
    pickerState->textEdited(QStringLiteral("Da"));
    QQuickItem* first = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (first = findVisibleItem(content, QStringLiteral("locationSuggestion0"))) != nullptr; }));
    QQuickItem* second = findVisibleItem(content, QStringLiteral("locationSuggestion1"));
    ASSERT_NE(second, nullptr);
    struct Found
    {
        QQuickItem* item;
        QString name;
    };
    for (const Found& found : {Found{first, QStringLiteral("Dam 1, Amsterdam")}, Found{second, QStringLiteral("Berlin")}}) {
        QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(found.item);
        EXPECT_EQ(entry->role(), QAccessible::Button);
        EXPECT_EQ(entry->text(QAccessible::Name), found.name);
        EXPECT_TRUE(entry->state().focusable);
        // A child here would let a screen reader read the texts drawn inside the entry a second
        // time, after the button's own name.
        EXPECT_EQ(entry->childCount(), 0) << "its drawn texts are not read again";
    }
    first->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Tab);
    // The test stops if Tab has not reached the second entry, since Enter would then choose
    // something else and the address below would mislead.
    ASSERT_EQ(window->activeFocusItem(), second);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !reported.empty(); }));
    // The last reported address is the one from the place lookup, which shows that choosing an
    // entry fetches the place before it reports.
    EXPECT_EQ(reported.back(), QStringLiteral("Berlin, Germany"));
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace field_editor_views_test
} // namespace pellum::test
