// The contact field as QML draws it, over the contact book on a temporary app.sqlite that
// holds the contacts of two simulated phones of the homeserver stand-in (hundreds of
// workspace, phone-book and bridge contacts, a few bridge contacts sharing phone-book
// numbers): the phone book lists each person once, ticking one stores a workspace contact
// with its number and shows its chip, a phone-like search opens the create form with that
// number, the details card renames a contact in every open field, and the narrow sheet
// shows the details page. With PELLUM_CONTACT_SHOTS naming a folder, pictures of the
// picker and the card, light and dark, wide and narrow.
#include "features/collection/field_editors/ContactWidgetState.h"
#include "features/collection/field_editors/FieldEditorPorts.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/contact/data/LocalContactService.h"
#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "services/database/service/WriteQueue.h"
#include "testing/homeserver/bridge/PhoneNetwork.h"
#include "tests/features/collection/EditorFixtures.h"
#include "tests/features/collection/ScopeFixture.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/QuickItems.h"
#include "tests/support/ScopedTheme.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtGui/QAccessibleActionInterface>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

#include <gtest/gtest.h>

#include <functional>

namespace pellum::test {
namespace contact_editors_view_test {

using namespace collection;

// Both fields stand in one window, so a change made through one can be watched in the other. The
// object names "people" and "client" are what the tests search by, and testWidth, texts,
// peopleState and clientState are context properties that show() sets. tr gives back the key
// itself when the table has no text for it. The column is 420 wide in a 1280 window and 460 - 48 =
// 412 in a 460 one.
const char* kContactsQml = R"(
import QtQuick
import Pellum.Ui
import Pellum.Features.Collection
Window {
    property var tr: function (key) { return texts[key] !== undefined ? texts[key] : key }
    width: testWidth
    height: 860
    visible: true
    color: Theme.colors.pageBackground
    Column {
        x: 24
        y: 40
        width: Math.min(420, parent.width - 48)
        spacing: 20
        ContactWidget { objectName: "people"; width: parent.width; editor: peopleState; emptyText: "Empty"; t: tr }
        ContactWidget { objectName: "client"; width: parent.width; editor: clientState; emptyText: "Empty"; t: tr }
    }
}
)";

//! The English texts of the program, by their dotted keys.
QVariantMap englishTexts()
{
    // The path comes from a macro that the build has to define. A table that can't be opened gives
    // an empty map, and the window then shows bare keys.
    QFile file(QStringLiteral(PELLUM_TEXT_TABLE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QVariantMap flat;
    // A std::function rather than a plain lambda, because the walk calls itself for nested
    // objects. {"contact": {"added_by_ai": "x"}} becomes the single entry "contact.added_by_ai" =
    // "x". A leaf that is not a string is stored as an empty text.
    std::function<void(const QJsonObject&, const QString&)> walk = [&](const QJsonObject& object, const QString& prefix) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it->isObject())
                walk(it->toObject(), prefix + it.key() + QLatin1Char('.'));
            else
                flat.insert(prefix + it.key(), it->toString());
        }
    };
    // Malformed JSON parses to a null document whose object() is empty, so it too ends in an empty
    // map.
    walk(QJsonDocument::fromJson(file.readAll()).object(), {});
    return flat;
}

// Wraps a text as an SQL string literal and doubles each single quote, so O'Neil becomes
// 'O''Neil'. The generated names and numbers are pasted into the statement text, where a lone
// quote would end the literal early.
std::string quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Each test gets its own folder, database, contact service and ports. The two widget states are
// made later, by show(), because a test may build its window several times over the same contact
// book.
class ContactEditorsViewTest : public ::testing::Test
{
protected:
    // The order matters: the connection must exist before seed() writes through it, and the
    // service reads the tables only after the rows are there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = std::make_shared<database::Connection>(database::AppDatabase::options(dir.path()));
        seed();
        contact::LocalContactPorts p;
        // The port reads the member at the time of the call and hands out a shared pointer, so the
        // service goes through the same connection the tests query.
        p.connection = [this] { return app; };
        p.workspaceUid = [] { return QStringLiteral("org-1"); };
        p.userId = [] { return QStringLiteral("user-1"); };
        p.inWriteTurn = writes.turnPort();
        book = std::make_unique<contact::LocalContactService>(std::move(p));
        // The rows were written with plain SQL, past the service, so the reload is awaited before
        // any widget asks it for contacts.
        await(book->reload());
        // Both widgets get these ports and so the same book, which is what lets a rename in one
        // field reach the other. The pointer is borrowed; the fixture stays the owner.
        ports.contact.contacts = [this]() -> contact::ContactService* { return book.get(); };
        ports.contact.copyText = [this](const QString& text) { copied << text; };
        ports.contact.showError = [this](const QString& key) { errors << key; };
        peopleField = std::make_shared<MultiContactSchemaField>(editorFieldCommon(QStringLiteral("people")));
        clientField = std::make_shared<ContactSchemaField>(editorFieldCommon(QStringLiteral("client")));
    }
    // Users go before what they use: the widget states reach the book through their ports, and the
    // book reaches the connection through its own. The windows and engines are locals of the test
    // bodies, so they are already gone here.
    void TearDown() override
    {
        people.reset();
        client.reset();
        book.reset();
        app.reset();
    }

    //! Two phones of the stand-in's network: the first's address book is the phone book,
    //! the second's the workspace; the bridge knows 120 contacts of the first phone (every
    //! fourth under the same number as the phone book) and 60 of its own.
    void seed()
    {
        // A fixed time and fixed arguments, because the phone-book test generates the first phone
        // again with the same values to learn the name of its contact 5. Change them in both
        // places or that search looks for somebody else.
        const std::int64_t now = 1765900000000;
        const homeserver::bridge::Phone device = homeserver::bridge::generatePhone({7, 300, 0, 0, {}}, now);
        const homeserver::bridge::Phone team = homeserver::bridge::generatePhone({11, 260, 0, 0, {}}, now);
        for (std::size_t i = 0; i < device.contacts.size(); ++i) {
            const auto& c = device.contacts[i];
            // Row ids start at 1, so contact 0 is pb-1 here and w-1 among the workspace contacts
            // below. The uid prefixes pb-, mx- and w- tell the three sources apart in the tests.
            const std::string id = std::to_string(i + 1);
            exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES (" + id + ", 'pb-" + id
                 + "', 'dev-" + id + "', " + quoted(c.name) + ", '')");
            exec("INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES (" + id + ", 'tel', "
                 + quoted(c.number) + ")");
            // Kept as bare digits so that numbers written differently still compare equal when the
            // merged list is checked.
            phonebookDigits.insert(QString::fromStdString(homeserver::bridge::digitsOf(c.number)));
        }
        int bridgeId = 0;
        // Numbers the bridge contacts from 1 across both loops below. The mxid carries only the
        // digits of the number, while the identifier row keeps it as written.
        const auto bridgeContact = [&](const std::string& name, const std::string& number) {
            const std::string id = std::to_string(++bridgeId);
            exec("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, name, content_hash) VALUES (" + id + ", 'mx-" + id
                 + "', 'wa', '@whatsapp_" + homeserver::bridge::digitsOf(number) + ":pellum.test', " + quoted(name)
                 + ", '')");
            exec("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES (" + id + ", 'tel', "
                 + quoted(number) + ")");
        };
        // Contact 4 keeps its phone-book number and gets " (WhatsApp)" after its name, so only the
        // number can show that it is the same person. Contact 5 keeps its name and gets a 0 after
        // its number, so it counts as someone else although the names match.
        for (std::size_t i = 0; i < 120; ++i) {
            const auto& c = device.contacts[i];
            // Every fourth is the same person under the same number; the rest are written
            // without the plus, which is another digit string only when it differs.
            bridgeContact(c.name + (i % 4 == 0 ? " (WhatsApp)" : ""), i % 4 == 0 ? c.number : c.number + "0");
            // True for i = 0, 4, ... 116, which makes 30 shared contacts.
            if (i % 4 == 0)
                ++sharedWithBook;
        }
        // These people come from the workspace phone. The added 9 keeps their digits different
        // from the workspace numbers they were made from.
        for (std::size_t i = 0; i < 60; ++i)
            bridgeContact(team.contacts[i].name, team.contacts[i].number + "9");
        // 120 + 60 = 180, used with sharedWithBook to work out the length of the merged list.
        bridgeCount = bridgeId;
        for (std::size_t i = 0; i < team.contacts.size(); ++i) {
            const auto& c = team.contacts[i];
            const std::string id = std::to_string(i + 1);
            // Every ninth contact has the source 'ai': i = 0, 9, 27, 36 and 45 are w-1, w-10,
            // w-28, w-37 and w-46, the ones show() puts in the people field beside w-2, a 'user'
            // one. The creator 'user-9' is not the signed-in 'user-1', so a contact stored by a
            // test can be told from a seeded one.
            exec("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, created_by, remote_created_at, "
                 "remote_updated_at, local_updated_at, deleted_locally, source) VALUES (" + id + ", 'w-" + id + "', 'r" + id
                 + "', 'org-1', " + quoted(c.name) + ", 'user-9', 0, 0, 0, 0, " + (i % 9 == 0 ? "'ai'" : "'user'") + ")");
            exec("INSERT INTO supabase_contact_identifiers (contact_id, scheme, value, is_primary) VALUES (" + id
                 + ", 'tel', " + quoted(c.number) + ", 1)");
            // A third of the contacts get a second, non-primary identifier, so lists and cards
            // also meet contacts with more than a number.
            if (i % 3 == 0) {
                std::string mail;
                for (char ch : c.name)
                    mail += ch == ' ' ? '.' : char(std::tolower(static_cast<unsigned char>(ch)));
                exec("INSERT INTO supabase_contact_identifiers (contact_id, scheme, value, is_primary) VALUES (" + id
                     + ", 'mailto', " + quoted(mail + "@example.org") + ", 0)");
            }
        }
    }

    // Waits for each statement, so a contact row is in place before the identifier rows that refer
    // to it.
    void exec(const std::string& sql) { await(app->execute(sql)); }
    database::Rows rows(const std::string& sql) { return await(app->select(sql)); }

    // Builds fresh widget states and a window over them. The caller must let the returned root go
    // before the engine; the tests do so by declaring theme, engine and root in that order. On a
    // QML error the result is null, which the callers catch when they assert the window.
    std::unique_ptr<QObject> show(QQmlEngine& engine, int width)
    {
        // Replaces the state of an earlier pass, whose window and engine were locals of that pass
        // and no longer point to it. The list starts with w-1, which is also the client field's
        // only contact, so both fields show one contact in common.
        people = std::make_unique<ContactWidgetState>(
            peopleField,
            std::make_shared<MultiContactValue>(FieldValue::fresh(peopleField, QStringLiteral("r1")),
                                                std::vector<QString>{QStringLiteral("w-1"), QStringLiteral("w-2"),
                                                                     QStringLiteral("w-10"), QStringLiteral("w-28"),
                                                                     QStringLiteral("w-37"), QStringLiteral("w-46")}),
            [this](FieldValuePtr v) { saved.push_back(std::move(v)); }, QStringLiteral("r1"), false, true, ports.contact,
            QStringLiteral("Unknown User"));
        client = std::make_unique<ContactWidgetState>(
            clientField,
            std::make_shared<ContactValue>(FieldValue::fresh(clientField, QStringLiteral("r1")), QStringLiteral("w-1")),
            [this](FieldValuePtr v) { saved.push_back(std::move(v)); }, QStringLiteral("r1"), false, true, ports.contact,
            QStringLiteral("Unknown User"));
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The context properties are set before the component is created, since its bindings read
        // them at once. The two states are passed as plain pointers and stay owned by the fixture.
        engine.rootContext()->setContextProperty(QStringLiteral("testWidth"), width);
        engine.rootContext()->setContextProperty(QStringLiteral("texts"), englishTexts());
        engine.rootContext()->setContextProperty(QStringLiteral("peopleState"), people.get());
        engine.rootContext()->setContextProperty(QStringLiteral("clientState"), client.get());
        QQmlComponent component(&engine);
        component.setData(kContactsQml, QUrl(QStringLiteral("qrc:/contacts-test.qml")));
        std::unique_ptr<QObject> root(component.create());
        // An EXPECT, because the ASSERT macros return without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(root) << component.errorString().toStdString();
        return root;
    }

    // Does nothing unless the folder is named, so no check may count on the half second of event
    // handling that a picture brings with it.
    void shoot(QQuickWindow* window, const QString& name)
    {
        const QString folder = qEnvironmentVariable("PELLUM_CONTACT_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // Only for the pictures: let the popover's and the card's openings finish.
        QElapsedTimer settle;
        settle.start();
        // Events keep running during the wait, as animations would stand still in a plain sleep.
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    //! The picker state of the open picker of \a field.
    ContactPickerState* openPicker(QQuickWindow* window, const QString& field)
    {
        // The search starts at the named field because both fields have an item called
        // "contactPicker".
        QQuickItem* host = findItem(window->contentItem(), field);
        QQuickItem* picker = host ? findItem(host, QStringLiteral("contactPicker")) : nullptr;
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return nullptr;
        QMetaObject::invokeMethod(picker, "open");
        QQuickItem* content = nullptr;
        // The list is looked for from the window's root, as an open popover need not lie under its
        // field. If it never appears, content stays null, both searches below find nothing and the
        // result is null.
        eventually([&] {
            content = findVisibleItem(window->contentItem(), QStringLiteral("contactPickerList"));
            return content != nullptr;
        });
        // Climbs from the list to the first ancestor that has a pickerState. The QObject parents
        // are tried first and the visual parents after them, because the two chains can differ in
        // Qt Quick.
        QObject* popover = content;
        while (popover && !popover->property("pickerState").isValid())
            popover = popover->parent();
        if (!popover)
            for (QQuickItem* item = content; item; item = item->parentItem())
                if (item->property("pickerState").isValid()) {
                    popover = item;
                    break;
                }
        return popover ? qvariant_cast<ContactPickerState*>(popover->property("pickerState")) : nullptr;
    }

    // Declared first and so destroyed last, after everything that may still hold the database file
    // open.
    QTemporaryDir dir;
    RecordingCore core;
    // Takes core by reference in its initializer, so it has to stay below it.
    database::WriteQueue writes{core};
    std::shared_ptr<database::Connection> app;
    std::unique_ptr<contact::LocalContactService> book;
    FieldEditorPorts ports;
    SchemaFieldPtr peopleField;
    SchemaFieldPtr clientField;
    std::unique_ptr<ContactWidgetState> people;
    std::unique_ptr<ContactWidgetState> client;
    // Both widgets push their saved values here, in the order they arrive.
    std::vector<FieldValuePtr> saved;
    QStringList copied;
    // Text keys as the port receives them, not translated messages.
    QStringList errors;
    QSet<QString> phonebookDigits;
    int sharedWithBook = 0;
    int bridgeCount = 0;
};

// Each contact row reads as it shows (name, AI mark, number) and is not read again by its
// parts; the mark that picks it is a check box (several contacts) or a radio button (one)
// named by the contact, ticked as shown, that the toggle action ticks (a radio button picks
// and closes). A narrow sheet's row is the button that opens the details; the phone book's
// row is the pick itself.
TEST_F(ContactEditorsViewTest, EachContactRowReadsAsItShowsAndItsMarkPicksTheContact)
{
    struct Case
    {
        // The object name of a widget in kContactsQml.
        const char* field;
        int width;
        bool phonebook;
        const char* row;
        QAccessible::Role rowRole;
        QAccessible::Role pickRole;
    };
    // The passes share one contact book. The phone-book case, whose tick stores a new contact,
    // comes last, so the earlier passes see only the seeded ones.
    const Case cases[] = {
        {"people", 1280, false, "contactRow", QAccessible::Button, QAccessible::CheckBox},
        {"client", 1280, false, "contactRow", QAccessible::Button, QAccessible::RadioButton},
        {"people", 460, false, "contactRow", QAccessible::Button, QAccessible::CheckBox},
        {"people", 1280, true, "contactPhonebookRow", QAccessible::CheckBox, QAccessible::CheckBox},
    };
    const QVariantMap texts = englishTexts();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.width) + (c.phonebook ? " phone book" : ""));
        ScopedTheme theme;
        QQmlEngine engine;
        theme.giveTo(engine);
        std::unique_ptr<QObject> root = show(engine, c.width);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        ContactPickerState* picker = openPicker(window, QString::fromLatin1(c.field));
        ASSERT_NE(picker, nullptr);
        if (c.phonebook) {
            // The phone book loads asynchronously, so both conditions are awaited: loading is over
            // and there is something to show.
            picker->enterPhonebook();
            ASSERT_TRUE(eventually([&] { return !picker->loadingPhonebook() && !picker->visibleContacts().empty(); }));
        }
        // Looked up again on each call instead of being kept, since a list may replace its row
        // items when its model changes.
        const auto firstRow = [&] { return findVisibleItem(window->contentItem(), QString::fromLatin1(c.row)); };
        ASSERT_TRUE(eventually([&] { return firstRow() != nullptr; }));
        // The expected reading comes from the state's first row, so the first visible item has to
        // show that same contact.
        const QVariantMap shown = picker->rows().value(0).toMap();
        QStringList parts{shown.value(QStringLiteral("name")).toString()};
        if (shown.value(QStringLiteral("aiAdded")).toBool())
            parts << texts.value(QStringLiteral("contact.added_by_ai")).toString();
        parts << shown.value(QStringLiteral("phone")).toString();
        // Drops empty parts, so a contact without a number reads "Ann" and not "Ann, ".
        parts.removeAll(QString());
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(firstRow());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), c.rowRole);
        EXPECT_EQ(row->text(QAccessible::Name), parts.join(QStringLiteral(", ")));
        EXPECT_TRUE(row->state().focusable);
        for (int i = 0; i < row->childCount(); ++i) {
            EXPECT_NE(row->child(i)->role(), QAccessible::StaticText) << row->child(i)->text(QAccessible::Name).toStdString();
            EXPECT_NE(row->child(i)->role(), QAccessible::Graphic) << row->child(i)->text(QAccessible::Name).toStdString();
        }

        // In the phone book the row is its own pick; elsewhere the mark is an item inside the row.
        // It is fetched anew each time, so the check after the toggle sees the current item.
        const auto pick = [&] {
            QQuickItem* at = firstRow();
            return QAccessible::queryAccessibleInterface(c.phonebook ? at : findItem(at, QStringLiteral("contactRowPick")));
        };
        (c.phonebook ? firstRow() : findItem(firstRow(), QStringLiteral("contactRowPick")))->forceActiveFocus(Qt::TabFocusReason);
        // The focus was given with the Tab reason, as keyboard use would, so the picture can show
        // the focus mark.
        shoot(window, QStringLiteral("contact-pick-in-focus-%1-%2%3")
                          .arg(QString::fromLatin1(c.field)).arg(c.width).arg(c.phonebook ? "-phonebook" : ""));
        ASSERT_TRUE(pick());
        EXPECT_EQ(pick()->role(), c.pickRole);
        if (!c.phonebook)
            EXPECT_EQ(pick()->text(QAccessible::Name), shown.value(QStringLiteral("name")).toString());
        // The state before the toggle is remembered rather than assumed. In the people field the
        // stored contacts lead the list, so the first row is already ticked and the toggle unticks
        // it.
        const bool ticked = shown.value(QStringLiteral("selected")).toBool();
        EXPECT_EQ(bool(pick()->state().checked), ticked);
        pick()->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        // A picked radio button closes the picker and a phone-book tick leaves that mode, so in
        // both cases the outcome is read from the picker, not from a row that may be gone.
        if (c.pickRole == QAccessible::RadioButton) {
            QQuickItem* field = findItem(findItem(window->contentItem(), QString::fromLatin1(c.field)),
                                         QStringLiteral("contactPicker"));
            EXPECT_TRUE(eventually([&] { return !field->property("isOpen").toBool(); })) << "one contact closes the picker";
        } else if (c.phonebook) {
            EXPECT_TRUE(eventually([&] { return !picker->phonebookMode(); })) << "a tick takes the contact in";
        } else {
            EXPECT_TRUE(eventually([&] { return pick() && bool(pick()->state().checked) != ticked; }));
        }
    }
}

// Follows one pick from end to end: the merged list, the search, the stored row, the field's draft
// and finally the saved value with its remote JSON.
TEST_F(ContactEditorsViewTest, ThePhoneBookListsEachPersonOnceAndATickStoresAWorkspaceContact)
{
    ScopedTheme theme;
    QQmlEngine engine;
    theme.giveTo(engine);
    std::unique_ptr<QObject> root = show(engine, 1280);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    shoot(window, QStringLiteral("h87-contact-chips-light"));

    ContactPickerState* picker = openPicker(window, QStringLiteral("people"));
    ASSERT_NE(picker, nullptr);
    // All 260 workspace contacts, with nothing from the phone book or the bridge mixed in.
    EXPECT_EQ(picker->visibleContacts().size(), 260u);
    // The stored contacts lead the list.
    QSet<QString> leading;
    // Collected as a set, because the test fixes which six contacts lead but not their order among
    // themselves.
    for (std::size_t i = 0; i < 6; ++i)
        leading.insert(picker->visibleContacts()[i].contact.uid);
    EXPECT_EQ(leading, (QSet<QString>{QStringLiteral("w-1"), QStringLiteral("w-2"), QStringLiteral("w-10"),
                                      QStringLiteral("w-28"), QStringLiteral("w-37"), QStringLiteral("w-46")}));
    shoot(window, QStringLiteral("h87-contact-picker-wide-light"));

    picker->enterPhonebook();
    ASSERT_TRUE(eventually([&] { return !picker->loadingPhonebook() && !picker->visibleContacts().empty(); }));
    const std::size_t listed = picker->visibleContacts().size();
    // 300 phone-book contacts + 180 bridge contacts - 30 shared ones = 450.
    EXPECT_EQ(listed, std::size_t(300 + bridgeCount - sharedWithBook));
    // No bridge contact listed shares the digits of a phone-book number.
    for (const PickedContact& p : picker->visibleContacts()) {
        // Phone-book entries are skipped, as their digits are in the set by definition.
        if (!p.contact.uid.startsWith(QLatin1String("mx-")))
            continue;
        for (const auto& id : p.contact.identifiers) {
            EXPECT_FALSE(phonebookDigits.contains(contact_text::digits(id.value))) << id.value.toStdString();
        }
    }
    shoot(window, QStringLiteral("h87-contact-phonebook-wide-light"));

    // Searches for the first word of contact 5's name, "Ann" for "Ann Lee". Other contacts may
    // match as well, so the test goes on with whichever one comes first.
    picker->setQuery(QString::fromStdString(homeserver::bridge::generatePhone({7, 300, 0, 0, {}}, 1765900000000)
                                                .contacts[5]
                                                .name)
                         .section(QLatin1Char(' '), 0, 0));
    ASSERT_FALSE(picker->visibleContacts().empty());
    // Contact and number are copied before the tap, because the tap leaves the phone book and
    // changes the visible list.
    const PickedContact ticked = picker->visibleContacts().front();
    const QString number = ticked.contact.identifiers.at(0).value;
    picker->tap(0);
    // Six contacts from show() plus the new one make seven.
    ASSERT_TRUE(eventually([&] { return !picker->phonebookMode() && people->draft().size() == 7; }));
    // Looks the new contact up by its number and leaves out the seeded w- rows, so exactly one
    // result means that the tick stored it once.
    const database::Rows stored = rows(
        "SELECT c.uid, c.org_uid, c.needs_sync, c.created_by, i.value FROM supabase_contacts c "
        "JOIN supabase_contact_identifiers i ON i.contact_id = c.id WHERE i.value = " + quoted(number.toStdString())
        + " AND c.uid NOT LIKE 'w-%'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].at("org_uid").toQString(), QStringLiteral("org-1"));
    EXPECT_EQ(stored[0].at("needs_sync").toInt(), 1);
    EXPECT_EQ(stored[0].at("created_by").toQString(), QStringLiteral("user-1"));
    const QString newUid = stored[0].at("uid").toQString();
    EXPECT_EQ(people->draft().back(), newUid);

    QQuickItem* pickerItem = findItem(findItem(window->contentItem(), QStringLiteral("people")),
                                      QStringLiteral("contactPicker"));
    // The pick has reached only the draft so far. After the picker is dismissed one saved value is
    // expected, with the new contact at its end.
    QMetaObject::invokeMethod(pickerItem, "dismiss");
    ASSERT_TRUE(eventually([&] { return saved.size() == 1; }));
    // The cast to a reference throws if another kind of value was saved, which fails the test
    // instead of reading a wrong type.
    const auto& value = dynamic_cast<const MultiContactValue&>(*saved[0]);
    EXPECT_EQ(value.uids().back(), newUid);
    // A contact list takes nothing from the environment it is written with.
    EXPECT_EQ(value.toRemoteJson(CollectionEnvironment()).dump().find(newUid.toStdString()) != std::string::npos, true)
        << "the record's push carries the contact uid";
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ContactEditorsViewTest, APhoneLikeSearchOpensTheCreateFormWithThatNumber)
{
    // The light and dark passes repeat the same checks, each with a new theme, engine and window.
    for (bool dark : {false, true}) {
        ScopedTheme theme;
        theme.theme.setDark(dark);
        QQmlEngine engine;
        theme.giveTo(engine);
        std::unique_ptr<QObject> root = show(engine, 1280);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        ContactPickerState* picker = openPicker(window, QStringLiteral("client"));
        ASSERT_NE(picker, nullptr);
        // This search serves only the picture; the next query replaces it before the form opens.
        picker->setQuery(QStringLiteral("ann"));
        shoot(window, QStringLiteral("h87-contact-picker-search-%1").arg(dark ? "dark" : "light"));
        picker->setQuery(QStringLiteral("+49 (30) 123-45"));
        picker->openCreateForm();
        QQuickItem* form = nullptr;
        // The lambda also stores the item it finds, so the form can be used once the wait is over.
        ASSERT_TRUE(eventually([&] {
            return (form = findVisibleItem(window->contentItem(), QStringLiteral("contactCreateForm"))) != nullptr;
        }));
        const auto* state = qvariant_cast<ContactEditorState*>(form->property("form"));
        ASSERT_NE(state, nullptr);
        // A query that looks like a number must land in the phone field and leave the name empty.
        // "+49 (30) 123-45" is compared as 493012345, so the form may format it as it likes.
        // value(0) on an empty list gives an empty text, which fails the comparison without a
        // crash.
        EXPECT_TRUE(state->name().isEmpty());
        EXPECT_EQ(contact_text::digits(state->phones().value(0)), QStringLiteral("493012345"));
        shoot(window, QStringLiteral("h87-contact-create-%1").arg(dark ? "dark" : "light"));
    }
}

TEST_F(ContactEditorsViewTest, TheDetailsCardRenamesAContactInEveryOpenField)
{
    // The light pass does the rename and the dark one only takes a picture. Both use the same
    // contact book, so the second card is opened after the name has changed.
    for (bool dark : {false, true}) {
        ScopedTheme theme;
        theme.theme.setDark(dark);
        QQmlEngine engine;
        theme.giveTo(engine);
        std::unique_ptr<QObject> root = show(engine, 1280);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        QQuickItem* chip = findItem(findItem(window->contentItem(), QStringLiteral("people")),
                                    QStringLiteral("contactChipHover"));
        ASSERT_NE(chip, nullptr);
        QObject* hover = qvariant_cast<QObject*>(chip->property("hoverState"));
        ASSERT_NE(hover, nullptr);
        // The card is opened through its hover state, with no mouse movement to simulate.
        QMetaObject::invokeMethod(hover, "show");
        QQuickItem* card = nullptr;
        ASSERT_TRUE(eventually([&] {
            return (card = findVisibleItem(window->contentItem(), QStringLiteral("contactCardIdentity"))) != nullptr;
        }));
        shoot(window, QStringLiteral("h87-contact-card-%1").arg(dark ? "dark" : "light"));
        if (dark)
            continue;
        QQuickItem* edit = findVisibleItem(window->contentItem(), QStringLiteral("contactCardEdit"));
        ASSERT_NE(edit, nullptr);
        QMetaObject::invokeMethod(edit, "clicked");
        QQuickItem* editor = nullptr;
        // Invoking clicked by name may not open the editor. Only when this wait runs out is the
        // press handler, a JavaScript function held by the button, called directly.
        if (!eventually([&] {
                return (editor = findVisibleItem(window->contentItem(), QStringLiteral("contactCardEditor"))) != nullptr;
            })) {
            // The button's press handler is what a click runs.
            QVariant handler = edit->property("pressHandler");
            handler.value<QJSValue>().call();
            ASSERT_TRUE(eventually([&] {
                return (editor = findVisibleItem(window->contentItem(), QStringLiteral("contactCardEditor"))) != nullptr;
            }));
        }
        EXPECT_TRUE(hover->property("pinned").toBool()) << "editing pins the hover card";
        shoot(window, QStringLiteral("h87-contact-card-editing-light"));
        auto* form = qvariant_cast<ContactEditorState*>(editor->property("form"));
        ASSERT_NE(form, nullptr);
        form->setName(QStringLiteral("Renamed In The Card"));
        form->save();
        // The list may still be empty or old while polling; value(0) then gives a default chip and
        // the wait goes on.
        ASSERT_TRUE(eventually([&] { return people->row().chips.value(0).label == QStringLiteral("Renamed In The Card"); }));
        // Checked without another wait: once the people field has the new name, the client field
        // must have it too, as both show w-1 from the same book.
        EXPECT_EQ(client->row().chips.value(0).label, QStringLiteral("Renamed In The Card"));
        // Saving ends the editing, so the card must no longer be pinned.
        EXPECT_FALSE(hover->property("pinned").toBool());
        QQuickItem* chipName = findItem(findItem(window->contentItem(), QStringLiteral("client")),
                                        QStringLiteral("contactChipName"));
        ASSERT_NE(chipName, nullptr);
        // The state is already right here, but the item's text may follow later, so it is polled.
        EXPECT_TRUE(eventually([&] { return chipName->property("text").toString() == QStringLiteral("Renamed In The Card"); }));
    }
}

// At a width of 460 the picker opens as a sheet, and a contact's details come as a page of it. The
// page's edit button becoming visible is the sign that it has opened.
TEST_F(ContactEditorsViewTest, TheNarrowSheetShowsADetailsPage)
{
    for (bool dark : {false, true}) {
        ScopedTheme theme;
        theme.theme.setDark(dark);
        QQmlEngine engine;
        theme.giveTo(engine);
        std::unique_ptr<QObject> root = show(engine, 460);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ASSERT_NE(window, nullptr);
        ContactPickerState* picker = openPicker(window, QStringLiteral("people"));
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->sheet());
        shoot(window, QStringLiteral("h87-contact-sheet-%1").arg(dark ? "dark" : "light"));
        picker->openDetails(0);
        ASSERT_TRUE(eventually([&] {
            return findVisibleItem(window->contentItem(), QStringLiteral("contactDetailsEdit")) != nullptr;
        }));
        shoot(window, QStringLiteral("h87-contact-sheet-details-%1").arg(dark ? "dark" : "light"));
    }
}

} // namespace contact_editors_view_test
} // namespace pellum::test
