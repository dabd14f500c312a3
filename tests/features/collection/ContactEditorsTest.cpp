// The contact editors over a fake contact book that can fail: the contact form (blank
// form, phone forms, primaries, schemes, a double Save, a failed store), the details card
// (rows, edit button, AI mark, copy, editing in place), the picker (pinned contacts, query
// kinds, the create form's seed, promotion, the phone book) and the field editor (chips
// and badge, single and several saves, order, unknown uids, redraws).
#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "features/collection/field_editors/ContactDetailsCardState.h"
#include "features/collection/field_editors/ContactEditorState.h"
#include "features/collection/field_editors/ContactPickerState.h"
#include "features/collection/field_editors/ContactText.h"
#include "features/collection/field_editors/ContactWidgetState.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "tests/features/collection/EditorFixtures.h"
#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace pellum::test {
namespace contact_editors_test {

using namespace collection;
using contact::ContactIdentifier;
using contact::PhonebookContact;
using contact::SupabaseContact;

//! The fake book with what the editors need besides: contacts staged by AI work, upserts
//! held until released, a phone book that can fail, and counts of both.
class EditorContacts final : public FakeContactService
{
public:
    // Asks the loaded contacts first and the staged list second, so a uid present in both resolves
    // to the loaded copy. A uid found in neither gives an empty optional, which is how tests get
    // an unknown contact.
    std::optional<SupabaseContact> contactByUid(const QString& uid) const override
    {
        if (auto loaded = ContactService::contactByUid(uid))
            return loaded;
        for (const SupabaseContact& c : staged)
            if (c.uid == uid)
                return c;
        return std::nullopt;
    }
    // Records the request, then either passes it straight to the fake book or parks it. With hold
    // set, the write reaches the base class only after a test completes held, so a test can look
    // at an editor in the middle of a save.
    async::Future<void> upsertSupabaseContact(SupabaseContact contact) override
    {
        // Counting and recording come before the hold check and before the base call, so a write
        // that is still held or that later fails is included in both.
        ++upserts;
        stored.push_back(contact);
        if (!hold)
            return FakeContactService::upsertSupabaseContact(std::move(contact));
        // There is one slot: a second upsert while holding would replace this completer, and the
        // first could then no longer be released through the member.
        held = std::make_shared<async::Completer<void>>();
        async::Future<void> release = held->future();
        // The coroutine takes the book, the contact and the future as parameters instead of
        // captures. The closure is a temporary that is gone after this statement, while parameters
        // are kept in the coroutine's own frame across the wait.
        return [](EditorContacts* self, SupabaseContact c, async::Future<void> wait) -> async::Future<void> {
            co_await wait;
            // The qualified call skips this override, so a released write is neither counted twice
            // nor held again.
            Future<void> storing = self->FakeContactService::upsertSupabaseContact(std::move(c));
            co_await storing;
        }(this, std::move(contact), std::move(release));
    }
    // Counts the read and then fails it or hands it to the fake book. The failure travels inside
    // the returned future instead of being thrown at the caller.
    async::Future<std::vector<PhonebookContact>> phonebookContacts() override
    {
        // Failed reads count as well, so one failed and one successful read give 2.
        ++phonebookReads;
        if (phonebookFails)
            return async::Future<std::vector<PhonebookContact>>::failed(
                std::make_exception_ptr(std::runtime_error("the phone book is locked")));
        return FakeContactService::phonebookContacts();
    }
    // Changes the name of matching workspace contacts in place and reports the change. Staged
    // contacts are not touched, and the report goes out even if no uid matched.
    void rename(const QString& uid, const QString& name)
    {
        for (SupabaseContact& c : workspace)
            if (c.uid == uid)
                c.name = name;
        // The picker keeps its list cached until the book reports, so without this call a new name
        // would stay invisible. Tests also use the report to publish contacts they pushed into
        // workspace directly.
        notifyContactsUpdated();
    }

    // Contacts that can be looked up by uid through this class but are not put into the workspace
    // list.
    std::vector<SupabaseContact> staged;
    // Every contact handed to upsertSupabaseContact, in call order and as the editor built it. An
    // entry here does not mean the write succeeded; workspace tells that.
    std::vector<SupabaseContact> stored;
    int upserts = 0;
    int phonebookReads = 0;
    bool hold = false;
    bool phonebookFails = false;
    // Null until the first upsert made with hold set. Completing it lets that upsert go on to the
    // fake book.
    std::shared_ptr<async::Completer<void>> held;
};

// Builds a workspace contact with fixed organisation and creator, so a test names only what it
// cares about. The creator differs from anything the tests type, which lets the editing test see
// that it was kept.
SupabaseContact person(const QString& uid, const QString& name, std::vector<ContactIdentifier> identifiers = {},
                       const QString& source = QStringLiteral("user"))
{
    SupabaseContact c;
    c.uid = uid;
    c.name = name;
    c.identifiers = std::move(identifiers);
    c.orgUid = QStringLiteral("ws1");
    c.createdBy = QStringLiteral("someone");
    c.source = source;
    return c;
}

// A phone identifier exactly as given: nothing is trimmed and no plus is added, so tests can feed
// raw spellings.
ContactIdentifier tel(const QString& v, bool primary = false)
{
    return {QStringLiteral("tel"), v, primary};
}

// Shared ground for all editor tests: one fake book, ports that write into plain vectors, and
// builders for the states under test. States made in a test body are destroyed before these
// members, so the callbacks that capture the fixture stay valid for them.
class ContactEditorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The port is a function, so an editor asks for the book when it needs it instead of being
        // handed a fixed pointer.
        ports.contacts = [this]() -> contact::ContactService* { return &book; };
        ports.copyText = [this](const QString& text) { copied.push_back(text); };
        ports.showError = [this](const QString& key) { errors.push_back(key); };
        // Uids are predictable: the first contact created in a test is new1, the next new2. Each
        // test has its own fixture, so the count starts at zero again.
        ports.newUid = [this] { return QStringLiteral("new%1").arg(++uids); };
        contactField = std::make_shared<ContactSchemaField>(editorFieldCommon(QStringLiteral("client")));
        multiField = std::make_shared<MultiContactSchemaField>(editorFieldCommon(QStringLiteral("people")));
    }

    // Without arguments this is an empty create form. With a contact it is an edit form, and the
    // name and phone then serve as seeds that the contact overrides.
    std::unique_ptr<ContactEditorState> form(std::optional<PickedContact> editing = std::nullopt,
                                             const QString& name = {}, const QString& phone = {})
    {
        return std::make_unique<ContactEditorState>(ports, std::move(editing), name, phone);
    }

    // Makes a picker whose results land in the fixture: single choices in chosen, each reported
    // multi selection in selections. A test can therefore check that the other channel stayed
    // silent.
    std::unique_ptr<ContactPickerState> picker(bool multi, std::vector<QString> selected = {})
    {
        ContactPickerState::Callbacks callbacks;
        callbacks.onSelected = [this](const SupabaseContact& c) { chosen.push_back(c); };
        callbacks.onSelectionChanged = [this](const std::vector<QString>& uids) { selections.push_back(uids); };
        return std::make_unique<ContactPickerState>(ports, multi, std::move(selected), false,
                                                    QStringLiteral("Unknown User"), std::move(callbacks));
    }

    // Makes a field editor for record r1 over the single or the multi field. The value has to suit
    // the field chosen by multi: one() for single, many() for multi.
    std::unique_ptr<ContactWidgetState> widget(bool multi, FieldValuePtr value, bool singleLine = false,
                                               bool showAll = false, bool editable = true)
    {
        // Stays an empty function when the widget is not editable, so such a widget has no way to
        // save.
        ContactWidgetState::OnChanged keep;
        if (editable)
            keep = [this](FieldValuePtr v) { saved.push_back(std::move(v)); };
        return std::make_unique<ContactWidgetState>(multi ? SchemaFieldPtr(multiField) : SchemaFieldPtr(contactField),
                                                    std::move(value), keep, QStringLiteral("r1"), singleLine, showAll,
                                                    ports, QStringLiteral("Unknown User"));
    }

    // A stored value of the single field. The id is set so that a test can tell a value written
    // anew, which has none, from this one.
    FieldValuePtr one(const QString& uid)
    {
        auto common = FieldValue::fresh(contactField, QStringLiteral("r1"));
        common.id = 7;
        return std::make_shared<ContactValue>(common, uid);
    }
    // The counterpart of one() for the multi field. The uids go in as given, blanks and duplicates
    // included, so that the widget's own tidying can be tested.
    FieldValuePtr many(std::vector<QString> uids)
    {
        auto common = FieldValue::fresh(multiField, QStringLiteral("r1"));
        common.id = 8;
        return std::make_shared<MultiContactValue>(common, std::move(uids));
    }
    // Keeps the list order, so comparisons check the order of rows as well as their content.
    static std::vector<QString> uidsOf(const std::vector<PickedContact>& contacts)
    {
        std::vector<QString> out;
        for (const PickedContact& p : contacts)
            out.push_back(p.contact.uid);
        return out;
    }

    EditorContacts book;
    ContactEditorPorts ports;
    SchemaFieldPtr contactField;
    SchemaFieldPtr multiField;
    std::vector<QString> copied;
    std::vector<QString> errors;
    std::vector<SupabaseContact> chosen;
    // One entry per report, each the complete selection at that moment, so back() is the latest
    // state and size() the number of reports.
    std::vector<std::vector<QString>> selections;
    std::vector<FieldValuePtr> saved;
    int uids = 0;
};

// --- the contact form ---

TEST_F(ContactEditorsTest, ABlankFormCannotSaveAndPressingSaveStoresNothing)
{
    auto f = form();
    // Blank means blank after trimming: the form would otherwise count these spaces as a name and
    // a phone.
    f->setName(QStringLiteral("   "));
    f->setPhone(0, QStringLiteral("  "));
    EXPECT_FALSE(f->canSave());
    // Calls the save directly, past any disabled button, so the form itself has to refuse. The
    // await returning shows that the refusal still finishes the future.
    await(f->saveNow());
    EXPECT_EQ(book.upserts, 0);
    EXPECT_FALSE(f->saving());
}

TEST_F(ContactEditorsTest, PhonesAreStoredWithAPlusInFrontOfBareDigits)
{
    // Bare digits such as 4915112345678 gain a plus. A number that already has one keeps its
    // spelling, inner spaces included, and outer spaces go before the plus is added: "  4930123  "
    // becomes +4930123.
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"4915112345678", "+4915112345678"},
        {"+44 20 7946 0958", "+44 20 7946 0958"},
        {"  4930123  ", "+4930123"},
    };
    for (const auto& c : cases) {
        // A new form per case, since rows and name would carry over. The book is shared, so the
        // stored contact is read from the back.
        auto f = form();
        f->setPhone(0, QString::fromLatin1(c.typed));
        ASSERT_TRUE(f->canSave()) << c.typed;
        await(f->saveNow());
        ASSERT_FALSE(book.stored.empty());
        const SupabaseContact& last = book.stored.back();
        ASSERT_EQ(last.identifiers.size(), 1u) << c.typed;
        EXPECT_EQ(last.identifiers[0], (ContactIdentifier{QStringLiteral("tel"), QString::fromLatin1(c.stored), true}));
        // Without a name the first phone, as typed, names the contact.
        EXPECT_EQ(last.name, QString::fromLatin1(c.typed).trimmed());
    }
}

TEST_F(ContactEditorsTest, TheFirstPhoneIsPrimaryAndAnEMailOnlyWithoutPhones)
{
    // The second phone is bare digits and the address is padded, so one form shows the order, the
    // plus and the trimming together. Phones come before e-mails, and one identifier is primary.
    auto twoPhones = form(std::nullopt, QStringLiteral("Ada"));
    twoPhones->setPhone(0, QStringLiteral("+491111111"));
    twoPhones->addPhone();
    twoPhones->setPhone(1, QStringLiteral("492222222"));
    twoPhones->setEmail(0, QStringLiteral(" ada@example.org "));
    EXPECT_EQ(twoPhones->identifiers(),
              (std::vector<ContactIdentifier>{{QStringLiteral("tel"), QStringLiteral("+491111111"), true},
                                              {QStringLiteral("tel"), QStringLiteral("+492222222"), false},
                                              {QStringLiteral("mailto"), QStringLiteral("ada@example.org"), false}}));

    // With no phone to take the role, the first e-mail becomes primary, and with no name it also
    // names the contact. A single address is enough to save.
    auto onlyMail = form();
    onlyMail->setEmail(0, QStringLiteral("grace@example.org"));
    EXPECT_TRUE(onlyMail->canSave());
    EXPECT_EQ(onlyMail->resolvedName(), QStringLiteral("grace@example.org"));
    EXPECT_EQ(onlyMail->identifiers(),
              (std::vector<ContactIdentifier>{{QStringLiteral("mailto"), QStringLiteral("grace@example.org"), true}}));
}

TEST_F(ContactEditorsTest, EditingKeepsTheContactAndOtherSchemesAndWritesEMailsAsMailto)
{
    // The stored contact mixes the three cases an edit must handle: a phone the form shows, an
    // e-mail under the older scheme name email, and a whatsapp entry the form has no row for.
    SupabaseContact stored = person(QStringLiteral("c1"), QStringLiteral("Ada"),
                                    {tel(QStringLiteral("+4930111"), true),
                                     {QStringLiteral("whatsapp"), QStringLiteral("4930111"), false},
                                     {QStringLiteral("email"), QStringLiteral("ada@example.org"), false}},
                                    QStringLiteral("ai"));
    book.workspace.push_back(stored);
    // The seeds are passed to show that they lose: the name and phone rows come from the contact
    // being edited.
    auto f = form(PickedContact{stored, true}, QStringLiteral("ignored"), QStringLiteral("ignored"));
    EXPECT_EQ(f->name(), QStringLiteral("Ada"));
    EXPECT_EQ(f->phones(), QStringList{QStringLiteral("+4930111")});
    EXPECT_EQ(f->emails(), QStringList{QStringLiteral("ada@example.org")});
    f->setName(QStringLiteral("Ada Lovelace"));
    QSignalSpy savedSpy(f.get(), &ContactEditorState::saved);
    await(f->saveNow());
    ASSERT_EQ(book.stored.size(), 1u);
    const SupabaseContact& written = book.stored.back();
    // Uid, source and creator come from the stored contact, so the edit replaces it and an AI
    // contact stays marked as one after a person has changed it.
    EXPECT_EQ(written.uid, QStringLiteral("c1"));
    EXPECT_EQ(written.source, QStringLiteral("ai"));
    EXPECT_EQ(written.createdBy, QStringLiteral("someone"));
    EXPECT_EQ(written.name, QStringLiteral("Ada Lovelace"));
    // Identifiers are rebuilt as phones, then e-mails under mailto, then the schemes the form does
    // not show. Leaving out the last group would delete the whatsapp entry on each save.
    EXPECT_EQ(written.identifiers,
              (std::vector<ContactIdentifier>{{QStringLiteral("tel"), QStringLiteral("+4930111"), true},
                                              {QStringLiteral("mailto"), QStringLiteral("ada@example.org"), false},
                                              {QStringLiteral("whatsapp"), QStringLiteral("4930111"), false}}));
    ASSERT_EQ(savedSpy.count(), 1);
    // The signal carries the uid that was written, which is how a listener finds the contact in
    // the book.
    EXPECT_EQ(savedSpy.at(0).at(0).toString(), QStringLiteral("c1"));
}

TEST_F(ContactEditorsTest, APhoneBookContactIsSavedAsANewWorkspaceContact)
{
    SupabaseContact fromBook;
    fromBook.uid = QStringLiteral("pb1");
    fromBook.name = QStringLiteral("Lukas");
    // The false flag says the contact is not from the workspace. The form then keeps the name but
    // takes a new uid from the port, so pb1 does not end up as a workspace uid.
    auto f = form(PickedContact{fromBook, false});
    await(f->saveNow());
    ASSERT_EQ(book.stored.size(), 1u);
    EXPECT_EQ(book.stored[0].uid, QStringLiteral("new1"));
    EXPECT_EQ(book.stored[0].source, QStringLiteral("user"));
}

TEST_F(ContactEditorsTest, SavePressedTwiceQuicklyStoresOnce)
{
    // Holding the write keeps the first save unfinished while the second press arrives. Otherwise
    // the first could be done already and nothing would be tested.
    book.hold = true;
    auto f = form(std::nullopt, QStringLiteral("Ada"));
    QSignalSpy savedSpy(f.get(), &ContactEditorState::saved);
    f->save();
    f->save();
    EXPECT_TRUE(f->saving());
    // Checked while the write is still held: the second press was dropped at once, not queued for
    // later.
    EXPECT_EQ(book.upserts, 1);
    book.held->complete();
    // Completing the future is not enough by itself; the form clears its flag when its coroutine
    // resumes, so the test spins until then.
    ASSERT_TRUE(spinUntil([&] { return !f->saving(); }));
    EXPECT_EQ(savedSpy.count(), 1);
    EXPECT_EQ(book.upserts, 1);
}

TEST_F(ContactEditorsTest, AFailedStoreIsShownAndKeepsTheFormForAnotherTry)
{
    // The failure is set in the book, so the form goes through its whole save path and meets the
    // error only when it stores.
    book.storeFailure = std::make_exception_ptr(std::runtime_error("disk full"));
    auto f = form(std::nullopt, QStringLiteral("Ada"), QStringLiteral("4930123456"));
    QSignalSpy savedSpy(f.get(), &ContactEditorState::saved);
    await(f->saveNow());
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("common.error_occurred")});
    // No saved signal on failure, because listeners take it as the sign to close the form.
    EXPECT_EQ(savedSpy.count(), 0);
    EXPECT_FALSE(f->saving());
    EXPECT_EQ(f->name(), QStringLiteral("Ada"));
    // The phone row keeps the typed digits without the plus. The plus belongs to the stored
    // identifier, not to the text the user goes on editing.
    EXPECT_EQ(f->phones(), QStringList{QStringLiteral("4930123456")});

    book.storeFailure = nullptr;
    await(f->saveNow());
    EXPECT_EQ(savedSpy.count(), 1);
    // Two tries leave one contact, so the failed one left nothing behind in the workspace.
    EXPECT_EQ(book.workspace.size(), 1u);
}

TEST_F(ContactEditorsTest, ARowIsRemovedOnlyWhileItsListHoldsTwo)
{
    auto f = form();
    f->setPhone(0, QStringLiteral("111"));
    // The last row cannot be removed, and its text stays too: the call has no effect, it does not
    // clear the row.
    f->removePhone(0);
    EXPECT_EQ(f->phones(), QStringList{QStringLiteral("111")});
    f->addPhone();
    f->setPhone(1, QStringLiteral("222"));
    // Each row carries a key apart from its position. After row 0 is removed the old row 1 moves
    // up with its own key, so a view can tell it is a different row and not the first one with new
    // text.
    const int firstKey = f->phoneRows().at(0).toMap().value(QStringLiteral("key")).toInt();
    f->removePhone(0);
    EXPECT_EQ(f->phones(), QStringList{QStringLiteral("222")});
    EXPECT_NE(f->phoneRows().at(0).toMap().value(QStringLiteral("key")).toInt(), firstKey);
    f->addEmail();
    // The e-mail list starts with one blank row, so adding one gives two.
    EXPECT_EQ(f->emails().size(), 2);
}

// --- the details card ---

TEST_F(ContactEditorsTest, TheCardShowsPhonesAndEMailsTrimmedAndNothingElse)
{
    // Three cases: a scheme the card does not show, values blank after trimming, and a phone with
    // an e-mail. The first two give no rows at all; the last gives trimmed values, with a flag
    // that tells phones from e-mails.
    const struct
    {
        std::vector<ContactIdentifier> identifiers;
        QVariantList rows;
    } cases[] = {
        {{{QStringLiteral("whatsapp"), QStringLiteral("4930111"), true}}, {}},
        {{tel(QStringLiteral("   ")), {QStringLiteral("mailto"), QString(), false}}, {}},
        {{tel(QStringLiteral("  +49 30 111 ")), {QStringLiteral("email"), QStringLiteral(" a@b.c"), false}},
         {QVariantMap{{QStringLiteral("value"), QStringLiteral("+49 30 111")}, {QStringLiteral("phone"), true}},
          QVariantMap{{QStringLiteral("value"), QStringLiteral("a@b.c")}, {QStringLiteral("phone"), false}}}},
    };
    for (const auto& c : cases) {
        ContactDetailsCardState card(ports, {person(QStringLiteral("x"), QStringLiteral("X"), c.identifiers), true},
                                     QStringLiteral("Unknown User"));
        EXPECT_EQ(card.rows(), c.rows);
    }
}

TEST_F(ContactEditorsTest, OnlyWorkspaceContactsCanBeEditedAndOnlyAiOnesCarryTheMark)
{
    ContactDetailsCardState fromBook(ports, {person(QStringLiteral("pb"), QStringLiteral("Lukas")), false},
                                     QStringLiteral("Unknown User"));
    EXPECT_FALSE(fromBook.editable());
    // Asking anyway changes nothing, so the rule holds in the state itself and not only in whether
    // a view offers the button.
    fromBook.setEditing(true);
    EXPECT_FALSE(fromBook.editing());

    // Source ai sets the mark; the next card has the default source user and carries none.
    ContactDetailsCardState ai(ports, {person(QStringLiteral("c1"), QStringLiteral("Ada"), {}, QStringLiteral("ai")), true},
                               QStringLiteral("Unknown User"));
    EXPECT_TRUE(ai.editable());
    EXPECT_TRUE(ai.aiAdded());
    ContactDetailsCardState user(ports, {person(QStringLiteral("c2"), QStringLiteral("Grace")), true},
                                 QStringLiteral("Unknown User"));
    EXPECT_FALSE(user.aiAdded());
}

TEST_F(ContactEditorsTest, TheCardCopiesTrimmedValues)
{
    ContactDetailsCardState card(ports, {person(QStringLiteral("c1"), QStringLiteral("Ada")), true},
                                 QStringLiteral("Unknown User"));
    // Trimmed on copying, whatever the caller passes, so no spaces end up in the clipboard.
    card.copy(QStringLiteral("  +4930111 "));
    EXPECT_EQ(copied, std::vector<QString>{QStringLiteral("+4930111")});
}

TEST_F(ContactEditorsTest, EditingInPlacePinsTheHoverCardUntilTheFormSavesAndTheCardRedraws)
{
    book.workspace.push_back(person(QStringLiteral("c1"), QStringLiteral("Ada")));
    ContactDetailsCardState card(ports, {book.workspace[0], true}, QStringLiteral("Unknown User"));
    // The pin tells the hover card around this one to stay open. It has to be released again, or
    // that card would remain open after the edit.
    QSignalSpy pins(&card, &ContactDetailsCardState::pinnedChanged);
    QSignalSpy redraws(&card, &ContactDetailsCardState::contactChanged);
    card.setEditing(true);
    ASSERT_TRUE(card.editing());
    // The caller owns the form that makeForm returns, so the test puts it into a unique_ptr.
    std::unique_ptr<ContactEditorState> f(card.makeForm());
    f->setName(QStringLiteral("Ada Lovelace"));
    await(f->saveNow());
    EXPECT_FALSE(card.editing());
    // Exactly two changes, true when editing began and false when the form saved. The save ends
    // editing without a call to setEditing(false).
    ASSERT_EQ(pins.count(), 2);
    EXPECT_TRUE(pins.at(0).at(0).toBool());
    EXPECT_FALSE(pins.at(1).at(0).toBool());
    EXPECT_GE(redraws.count(), 1);
    // The card shows the name from the book, not the copy it was given at construction.
    EXPECT_EQ(card.name(), QStringLiteral("Ada Lovelace"));
}

TEST_F(ContactEditorsTest, AContactNoLongerLoadedIsShownAsHandedIn)
{
    // The uid is in neither the workspace nor the staged list, so the lookup fails and the card
    // falls back to the copy it was handed, with the name trimmed.
    ContactDetailsCardState card(ports, {person(QStringLiteral("gone"), QStringLiteral("  Old name ")), true},
                                 QStringLiteral("Unknown User"));
    EXPECT_EQ(card.name(), QStringLiteral("Old name"));
}

// --- the picker ---

TEST_F(ContactEditorsTest, ContactsSelectedAtOpeningStayOnTopWhileThePickerIsOpen)
{
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Anna")), person(QStringLiteral("b"), QStringLiteral("Ben")),
                      person(QStringLiteral("c"), QStringLiteral("Cleo")), person(QStringLiteral("d"), QStringLiteral("Dora"))};
    book.staged = {person(QStringLiteral("s1"), QStringLiteral("Staged one"), {}, QStringLiteral("ai")),
                   person(QStringLiteral("s2"), QStringLiteral("Staged two"), {}, QStringLiteral("ai"))};
    // The selection mixes a workspace contact, two staged ones and a uid nobody knows. The last
    // gets no row, yet it has to survive in the selection.
    auto p = picker(true, {QStringLiteral("c"), QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("gone")});
    // Later pinned uids known only to staging end up before earlier ones.
    EXPECT_EQ(uidsOf(p->visibleContacts()),
              (std::vector<QString>{QStringLiteral("s2"), QStringLiteral("s1"), QStringLiteral("c"), QStringLiteral("a"),
                                    QStringLiteral("b"), QStringLiteral("d")}));
    // Row 2 is c, which is ticked, so the tap removes it.
    p->tap(2);
    ASSERT_TRUE(spinUntil([&] { return !selections.empty(); }));
    // The uid gone is still reported. Dropping what cannot be shown would make the picker delete a
    // contact from the field just because it is not loaded.
    EXPECT_EQ(selections.back(), (std::vector<QString>{QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("gone")}));
    // Now unticked, c keeps its row: the pinned set is fixed at opening, so rows do not jump under
    // the pointer.
    EXPECT_EQ(uidsOf(p->visibleContacts())[2], QStringLiteral("c"));
}

TEST_F(ContactEditorsTest, AQueryMatchesNamesAnywhereAndIdentifierRunsExactly)
{
    // Names are compared without regard to case and anywhere in the text, so ann finds Joanna and
    // ANNIKA. Identifiers are compared as they are written: "151 123" is a run inside "+49 151
    // 12345", while 15112345 is not, because the stored number has a space there.
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Joanna"), {tel(QStringLiteral("+49 151 12345"))}),
                      person(QStringLiteral("b"), QStringLiteral("Ben"), {tel(QStringLiteral("+4915199999"))}),
                      person(QStringLiteral("c"), QStringLiteral("ANNIKA"),
                             {{QStringLiteral("mailto"), QStringLiteral("Annika@Example.org"), true}})};
    auto p = picker(false);
    const struct
    {
        const char* query;
        std::vector<QString> uids;
    } cases[] = {
        {"ann", {QStringLiteral("a"), QStringLiteral("c")}},
        {"  BEN ", {QStringLiteral("b")}},
        {"99999", {QStringLiteral("b")}},
        {"151 123", {QStringLiteral("a")}},
        {"15112345", {}},
        {"example.ORG", {QStringLiteral("c")}},
        {"", {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
    };
    for (const auto& c : cases) {
        // One picker runs through all the queries, so a query must not narrow the result of the
        // one before it. The empty query at the end has to bring back the full list.
        p->setQuery(QString::fromLatin1(c.query));
        EXPECT_EQ(uidsOf(p->visibleContacts()), c.uids) << c.query;
    }
}

TEST_F(ContactEditorsTest, AQueryAlsoSearchesWhatTheBookReportedAfterItWasTyped)
{
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Anna")), person(QStringLiteral("b"), QStringLiteral("Ben"))};
    auto p = picker(false);
    p->setQuery(QStringLiteral("an"));
    EXPECT_EQ(uidsOf(p->visibleContacts()), std::vector<QString>{QStringLiteral("a")});
    // Pushed without a report; the rename on the next line makes the book report, which publishes
    // both changes.
    book.workspace.push_back(person(QStringLiteral("c"), QStringLiteral("Hanna")));
    book.rename(QStringLiteral("b"), QStringLiteral("Benjamin"));
    // The query stays in force over the refreshed list: Hanna contains "an", while Benjamin does
    // not and stays out.
    EXPECT_EQ(uidsOf(p->visibleContacts()), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    // Matches only the new name, so the text searched was rebuilt along with the contacts.
    p->setQuery(QStringLiteral("jam"));
    EXPECT_EQ(uidsOf(p->visibleContacts()), std::vector<QString>{QStringLiteral("b")});
    p->clearSearch();
    EXPECT_EQ(uidsOf(p->visibleContacts()),
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(ContactEditorsTest, TheCreateFormTakesAPhoneLikeSearchAsThePhone)
{
    // A query of digits and phone punctuation seeds the phone if it is long enough: ten digits
    // are, five are not. One letter makes the whole query a name. Either way the other field stays
    // empty.
    const struct
    {
        const char* query;
        const char* name;
        const char* phone;
    } cases[] = {
        {"+49 (30) 123-45", "", "+49 (30) 123-45"},
        {"  0301234567 ", "", "0301234567"},
        {"12345", "12345", ""},
        {"+49 30 12345a", "+49 30 12345a", ""},
        {"Ada Lovelace", "Ada Lovelace", ""},
    };
    for (const auto& c : cases) {
        auto p = picker(false);
        p->setQuery(QString::fromLatin1(c.query));
        p->openCreateForm();
        EXPECT_TRUE(p->creating());
        std::unique_ptr<ContactEditorState> f(p->makeCreateForm());
        EXPECT_EQ(f->name(), QString::fromLatin1(c.name)) << c.query;
        // A phone list with one empty entry is expected for names, since the form keeps one phone
        // row even when nothing seeds it.
        EXPECT_EQ(f->phones(), QStringList{QString::fromLatin1(c.phone)}) << c.query;
        f->cancel();
        EXPECT_FALSE(p->creating());
        // Cancelling brings back the query as typed, outer spaces included, although the phone
        // seed was trimmed.
        EXPECT_EQ(p->query(), QString::fromLatin1(c.query));
    }
}

TEST_F(ContactEditorsTest, AContactCreatedInMultiModeIsSelectedAndTheListComesBack)
{
    // The uid a is selected but not in the book, so the new contact has to be appended to the
    // existing selection rather than to the contacts that can be listed.
    auto p = picker(true, {QStringLiteral("a")});
    p->setQuery(QStringLiteral("Zoe"));
    p->openCreateForm();
    std::unique_ptr<ContactEditorState> f(p->makeCreateForm());
    await(f->saveNow());
    EXPECT_FALSE(p->creating());
    // Cleared after the save; otherwise the list would come back filtered by the text that had
    // found nobody.
    EXPECT_TRUE(p->query().isEmpty());
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0], (std::vector<QString>{QStringLiteral("a"), QStringLiteral("new1")}));
    EXPECT_EQ(book.workspace.back().name, QStringLiteral("Zoe"));
}

TEST_F(ContactEditorsTest, APhoneBookContactWithAWorkspaceContactsDigitsSelectsThatContact)
{
    // Matching goes by digits alone: "+49 30 1234567" and "(49) 30 1234567" both reduce to
    // 49301234567.
    book.workspace = {person(QStringLiteral("w1"), QStringLiteral("Anna Work"), {tel(QStringLiteral("+49 30 1234567"))})};
    book.phonebook = {{QStringLiteral("Anna"), {tel(QStringLiteral("0049-30-1234567"))}, QStringLiteral("pb1"), false},
                      {QStringLiteral("Anna again"), {tel(QStringLiteral("(49) 30 1234567"))}, QStringLiteral("pb2"), false}};
    const SupabaseContact reused =
        await(ContactPickerState::getOrPromote(&book, {person(QStringLiteral("pb2"), QStringLiteral("Anna again"),
                                                              {tel(QStringLiteral("(49) 30 1234567"))}),
                                                       false},
                                               QStringLiteral("unused")));
    // The workspace contact is returned under its own uid and name, and nothing is written, so
    // promoting a known person makes no duplicate.
    EXPECT_EQ(reused.uid, QStringLiteral("w1"));
    EXPECT_EQ(book.upserts, 0);
    // Only equal digit strings count: a leading 00 is another number.
    const SupabaseContact made =
        await(ContactPickerState::getOrPromote(&book, {person(QStringLiteral("pb1"), QStringLiteral("Anna"),
                                                              {tel(QStringLiteral("0049-30-1234567"))}),
                                                       false},
                                               QStringLiteral("fresh")));
    // The digits are 0049301234567 here, which differ from 49301234567, so a contact is made under
    // the uid passed in as the last argument.
    EXPECT_EQ(made.uid, QStringLiteral("fresh"));
    // The number is kept as the phone book spells it: unlike the form, promotion adds no plus and
    // strips no separators.
    EXPECT_EQ(made.identifiers, (std::vector<ContactIdentifier>{tel(QStringLiteral("0049-30-1234567"))}));
    EXPECT_EQ(book.upserts, 1);
}

TEST_F(ContactEditorsTest, TickingAPhoneBookContactInMultiModeReturnsToTheListWithItSelected)
{
    book.phonebook = {{QStringLiteral("Lukas"), {tel(QStringLiteral("+49 170 5550101"))}, QStringLiteral("pb1"), false}};
    auto p = picker(true);
    p->enterPhonebook();
    // Entering starts a read that finishes later, so the test waits for the end of loading and for
    // the row before it taps.
    ASSERT_TRUE(spinUntil([&] { return !p->loadingPhonebook() && p->visibleContacts().size() == 1; }));
    p->setQuery(QStringLiteral("luk"));
    p->tap(0);
    // The tap has to store a workspace contact before it can select it, so the selection arrives
    // later.
    ASSERT_TRUE(spinUntil([&] { return !selections.empty(); }));
    EXPECT_FALSE(p->phonebookMode());
    // The query was typed for the phone book; left in place, it would go on filtering the
    // workspace list.
    EXPECT_TRUE(p->query().isEmpty());
    EXPECT_EQ(selections[0], std::vector<QString>{QStringLiteral("new1")});
    ASSERT_EQ(book.workspace.size(), 1u);
    EXPECT_EQ(book.workspace[0].name, QStringLiteral("Lukas"));
    // The new workspace contact is listed and ticked.
    const QVariantList rows = p->rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].toMap().value(QStringLiteral("selected")).toBool());
}

TEST_F(ContactEditorsTest, ASingleModeChoiceClosesThePickerAndHandsOverTheWorkspaceContact)
{
    book.phonebook = {{QStringLiteral("Lukas"), {tel(QStringLiteral("+49 170 5550101"))}, QStringLiteral("pb1"), false}};
    auto p = picker(false);
    QSignalSpy closing(p.get(), &ContactPickerState::closeRequested);
    p->enterPhonebook();
    ASSERT_TRUE(spinUntil([&] { return p->visibleContacts().size() == 1; }));
    p->tap(0);
    // Checked right after the tap, before spinning: the picker asks to close at once and does not
    // wait for the promotion. The owner must therefore still accept a choice after closing.
    EXPECT_EQ(closing.count(), 1);
    ASSERT_TRUE(spinUntil([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen[0].uid, QStringLiteral("new1"));
    // Single mode reports through onSelected alone, so a multi listener hears nothing.
    EXPECT_TRUE(selections.empty());
}

TEST_F(ContactEditorsTest, WithoutAWorkspaceNothingIsPromotedAndThePhoneBookIsNotOffered)
{
    book.hasWorkspace = false;
    book.phonebook = {{QStringLiteral("Lukas"), {tel(QStringLiteral("+49 170 5550101"))}, QStringLiteral("pb1"), false}};
    auto p = picker(false);
    EXPECT_FALSE(p->canPromote());
    p->enterPhonebook();
    // Entering is refused without a workspace, and the read count shows the phone book was not
    // even asked. A contact picked there would have nowhere to go.
    EXPECT_FALSE(p->phonebookMode());
    EXPECT_EQ(book.phonebookReads, 0);
    // The static function checks for itself too, since it can be called without a picker. The
    // error arrives through the awaited future, and no write was attempted.
    EXPECT_THROW(await(ContactPickerState::getOrPromote(&book, {person(QStringLiteral("pb1"), QStringLiteral("Lukas"),
                                                                       {tel(QStringLiteral("+49 170 5550101"))}),
                                                                false},
                                                        QStringLiteral("x"))),
                 StateError);
    EXPECT_EQ(book.upserts, 0);
}

TEST_F(ContactEditorsTest, AFailedPromotionLeavesTheSelectionAndSaysSo)
{
    book.storeFailure = std::make_exception_ptr(std::runtime_error("disk full"));
    book.phonebook = {{QStringLiteral("Lukas"), {tel(QStringLiteral("+49 170 5550101"))}, QStringLiteral("pb1"), false}};
    auto p = picker(true, {QStringLiteral("a")});
    p->enterPhonebook();
    ASSERT_TRUE(spinUntil([&] { return p->visibleContacts().size() == 1; }));
    p->tap(0);
    // The error text is the sign that the failed attempt is over; checking the selection before
    // that would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0], QStringLiteral("common.error_occurred"));
    EXPECT_TRUE(selections.empty());
    // The old selection is intact: a uid is added only after its contact is stored, so the field
    // cannot end up naming one that does not exist.
    EXPECT_EQ(p->selectedUids(), std::vector<QString>{QStringLiteral("a")});
}

TEST_F(ContactEditorsTest, ThePhoneBookIsReadOnceAndAgainAfterAFailedRead)
{
    book.phonebookFails = true;
    book.phonebook = {{QStringLiteral("Lukas"), {tel(QStringLiteral("+491705550101"))}, QStringLiteral("pb1"), false}};
    auto p = picker(false);
    p->enterPhonebook();
    // A failed read still ends loading, and it leaves an empty list with no error message, unlike
    // a failed store.
    ASSERT_TRUE(spinUntil([&] { return !p->loadingPhonebook(); }));
    EXPECT_TRUE(p->visibleContacts().empty());
    EXPECT_TRUE(errors.empty());
    p->leavePhonebook();
    book.phonebookFails = false;
    // The failed read was not remembered as an empty phone book, so entering again asks the book
    // once more.
    p->enterPhonebook();
    ASSERT_TRUE(spinUntil([&] { return p->visibleContacts().size() == 1; }));
    p->leavePhonebook();
    p->enterPhonebook();
    // Gives a third read time to start if there were going to be one. The total stays at 2: the
    // failed read and the good one, whose result is reused.
    settle();
    EXPECT_EQ(book.phonebookReads, 2);
    EXPECT_EQ(p->visibleContacts().size(), 1u);
}

TEST_F(ContactEditorsTest, TheListFollowsTheContactBookAndStopsListeningWhenDisposed)
{
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Anna"))};
    auto p = picker(false);
    EXPECT_EQ(p->visibleContacts().size(), 1u);
    book.workspace.push_back(person(QStringLiteral("b"), QStringLiteral("Ben")));
    // Cached until the book reports.
    EXPECT_EQ(p->visibleContacts().size(), 1u);
    book.rename(QStringLiteral("a"), QStringLiteral("Anna K"));
    EXPECT_EQ(p->visibleContacts().size(), 2u);
    QSignalSpy changes(p.get(), &ContactPickerState::listChanged);
    // Disposal has to take the callback back from the book, which lives on. The rename below would
    // otherwise reach a picker that is finished.
    p->dispose();
    book.rename(QStringLiteral("a"), QStringLiteral("Anna L"));
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ContactEditorsTest, TheDetailsShowTheFreshestCopyAndEditOnlyWorkspaceContacts)
{
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Anna"), {tel(QStringLiteral("+4930111"))})};
    auto p = picker(false);
    p->openDetails(0);
    ASSERT_TRUE(p->detailsOpen());
    // Renamed while the details are open, so they have to look the contact up again by uid instead
    // of showing the copy taken at opening.
    book.rename(QStringLiteral("a"), QStringLiteral("Anna Neu"));
    EXPECT_EQ(p->details().value(QStringLiteral("name")).toString(), QStringLiteral("Anna Neu"));
    p->setEditingDetails(true);
    EXPECT_TRUE(p->editingDetails());
    // Back goes one level at a time: first out of editing to the details, then from the details to
    // the list.
    p->detailsBack();
    EXPECT_FALSE(p->editingDetails());
    EXPECT_TRUE(p->detailsOpen());
    p->detailsBack();
    EXPECT_FALSE(p->detailsOpen());
}

// --- the field editor ---

TEST_F(ContactEditorsTest, AUidOfWhiteSpaceIsNoContact)
{
    auto w = widget(false, one(QStringLiteral("   ")));
    EXPECT_TRUE(w->empty());
    // Trimming comes before the duplicate check: " a " becomes a, the empty string is dropped, and
    // the second a is then recognised as a repeat.
    auto padded = widget(true, many({QStringLiteral(" a "), QString(), QStringLiteral("a")}));
    EXPECT_EQ(padded->draft(), std::vector<QString>{QStringLiteral("a")});
}

TEST_F(ContactEditorsTest, ChipsOverflowIntoABadgeListingTheHiddenNames)
{
    // The uid is the name in lower case, so the cases below can list plain words.
    for (const char* name : {"Anna", "Ben", "Cleo", "Dora", "Emil"})
        book.workspace.push_back(person(QString::fromLatin1(name).toLower(), QString::fromLatin1(name)));
    // Five contacts show three chips and a badge of +2, but four are all shown, not three with +1.
    // On a single line three contacts become two chips and +1. The tooltip names the hidden ones
    // in field order.
    const struct
    {
        std::vector<QString> uids;
        bool singleLine;
        int chips;
        const char* badge;
        const char* tooltip;
    } cases[] = {
        {{"anna", "ben", "cleo", "dora", "emil"}, false, 3, "+2", "Dora, Emil"},
        {{"anna", "ben", "cleo", "dora"}, false, 4, "", ""},
        {{"anna", "ben", "cleo"}, true, 2, "+1", "Cleo"},
    };
    for (const auto& c : cases) {
        auto w = widget(true, many(c.uids), c.singleLine);
        const ChoiceChipRow row = w->row();
        EXPECT_EQ(row.chips.size(), c.chips);
        EXPECT_EQ(row.badgeText, QString::fromLatin1(c.badge));
        EXPECT_EQ(row.badgeTooltip, QString::fromLatin1(c.tooltip));
    }
}

TEST_F(ContactEditorsTest, AnUnknownUidIsNamedUnknownAndHasNoCard)
{
    auto w = widget(false, one(QStringLiteral("ghost")));
    ASSERT_EQ(w->row().chips.size(), 1);
    EXPECT_EQ(w->row().chips[0].label, QStringLiteral("Unknown User"));
    EXPECT_FALSE(w->known(QStringLiteral("ghost")));
    // A card needs contact data, so none is made and the caller has to expect null. The chip is
    // still there, which keeps the stored uid visible and not silently lost.
    EXPECT_EQ(w->makeCard(QStringLiteral("ghost")), nullptr);
}

TEST_F(ContactEditorsTest, TheSummaryNamesThePhoneAndTheEMail)
{
    // One contact for each form of the summary: a padded phone, an e-mail without a name, both
    // kinds together, and no identifier. A missing name falls back to the e-mail, which then
    // appears twice, and without identifiers the parentheses are left out.
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Anna"), {tel(QStringLiteral(" +4930111 "))}),
                      person(QStringLiteral("b"), QString(), {{QStringLiteral("email"), QStringLiteral("b@x.io"), true}}),
                      person(QStringLiteral("c"), QStringLiteral("Cleo"),
                             {tel(QStringLiteral("+4930222")), {QStringLiteral("mailto"), QStringLiteral("c@x.io"), false}}),
                      person(QStringLiteral("d"), QStringLiteral("Dora"))};
    // The widget holds just a, yet the summary is asked for the others too: it goes by the uid
    // passed in, not by the field's value.
    auto w = widget(false, one(QStringLiteral("a")), false, false, false);
    EXPECT_EQ(w->summaryOf(QStringLiteral("a")), QStringLiteral("Anna (+4930111)"));
    EXPECT_EQ(w->summaryOf(QStringLiteral("b")), QStringLiteral("b@x.io (b@x.io)"));
    EXPECT_EQ(w->summaryOf(QStringLiteral("c")), QStringLiteral("Cleo (+4930222, c@x.io)"));
    EXPECT_EQ(w->summaryOf(QStringLiteral("d")), QStringLiteral("Dora"));
}

TEST_F(ContactEditorsTest, ASingleFieldSavesANewValueOnPickButNotTheStoredContactAgain)
{
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Anna")), person(QStringLiteral("b"), QStringLiteral("Ben"))};
    auto w = widget(false, one(QStringLiteral("a")));
    w->opened();
    std::unique_ptr<ContactPickerState> p(w->makePicker(false));
    // Picks the contact already stored. Settling afterwards gives a late save time to show up
    // before the list is checked for being empty.
    p->tap(0);
    w->closed();
    settle();
    EXPECT_TRUE(saved.empty());

    w->opened();
    p.reset(w->makePicker(false));
    // As the view does: the picker closes before the choice arrives.
    QSignalSpy closing(p.get(), &ContactPickerState::closeRequested);
    QObject::connect(p.get(), &ContactPickerState::closeRequested, w.get(), &ContactWidgetState::closed);
    p->tap(1);
    ASSERT_EQ(closing.count(), 1);
    // The field counts as closed while the choice is still on its way. A save tied to closing
    // would miss the pick here, so a single field saves when the choice arrives.
    EXPECT_FALSE(w->pickerOpen());
    settle();
    ASSERT_EQ(saved.size(), 1u);
    const auto* value = dynamic_cast<const ContactValue*>(saved[0].get());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->text(), QStringLiteral("b"));
    // Always a new value: the stored one's id is not carried over.
    EXPECT_FALSE(value->common().id.has_value());
    EXPECT_EQ(value->entity(), QStringLiteral("r1"));
    EXPECT_EQ(w->draft(), std::vector<QString>{QStringLiteral("b")});
}

TEST_F(ContactEditorsTest, SeveralContactsSaveOnCloseInSelectionOrderOnlyWhenTheSetChanged)
{
    for (const char* uid : {"a", "b", "c"})
        book.workspace.push_back(person(QString::fromLatin1(uid), QString::fromLatin1(uid).toUpper()));
    // Looks the row up for each tap, because contacts selected at opening are listed first and a
    // fixed index would be fragile. Gives -1 for a uid that is not listed.
    const auto visibleRow = [](ContactPickerState& p, const QString& uid) {
        const auto& visible = p.visibleContacts();
        for (std::size_t i = 0; i < visible.size(); ++i)
            if (visible[i].contact.uid == uid)
                return int(i);
        return -1;
    };
    // The field starts as a, b. Tapping a, c, a goes through b, then b c, to b c a: the set has
    // grown, so it is saved in that order. Tapping a, b, b, a ends as b a, the same set in another
    // order, so nothing is saved.
    const struct
    {
        std::vector<QString> taps;
        std::optional<std::vector<QString>> saved;
    } cases[] = {
        {{"c", "c"}, std::nullopt},
        {{"a", "a"}, std::nullopt},
        {{"c"}, std::vector<QString>{"a", "b", "c"}},
        {{"a", "c", "a"}, std::vector<QString>{"b", "c", "a"}},
        {{"a", "b", "b", "a"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The fixture's list is shared by all cases, so the value from the case before has to go.
        saved.clear();
        auto w = widget(true, many({QStringLiteral("a"), QStringLiteral("b")}));
        w->opened();
        std::unique_ptr<ContactPickerState> p(w->makePicker(false));
        for (const QString& uid : c.taps) {
            // Each tap adds or removes one uid, so a changed size shows the tap has arrived.
            // Without the wait the next tap could work on an outdated selection.
            const std::size_t before = w->draft().size();
            p->tap(visibleRow(*p, uid));
            ASSERT_TRUE(spinUntil([&] { return w->draft().size() != before; }));
        }
        // Closing is what saves a multi field. The taps so far changed the draft alone, and the
        // result is checked without further waiting.
        w->closed();
        if (!c.saved) {
            EXPECT_TRUE(saved.empty());
            continue;
        }
        ASSERT_EQ(saved.size(), 1u);
        const auto* value = dynamic_cast<const MultiContactValue*>(saved[0].get());
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->uids(), *c.saved);
        EXPECT_FALSE(value->common().id.has_value());
    }
}

TEST_F(ContactEditorsTest, ARenameElsewhereRedrawsEveryOpenField)
{
    book.workspace = {person(QStringLiteral("a"), QStringLiteral("Anna"))};
    // Two editors of different kinds show the same contact, so a listener that replaced the
    // other's registration in the book would leave one of them with the old name.
    auto first = widget(false, one(QStringLiteral("a")));
    auto second = widget(true, many({QStringLiteral("a")}), true);
    QSignalSpy firstDraws(first.get(), &DraftChoiceState::draftChanged);
    QSignalSpy secondDraws(second.get(), &DraftChoiceState::draftChanged);
    book.rename(QStringLiteral("a"), QStringLiteral("Anna Karenina"));
    // Exactly one redraw each: the change is neither missed nor handled twice.
    EXPECT_EQ(firstDraws.count(), 1);
    EXPECT_EQ(secondDraws.count(), 1);
    EXPECT_EQ(first->row().chips[0].label, QStringLiteral("Anna Karenina"));
    EXPECT_EQ(second->row().chips[0].label, QStringLiteral("Anna Karenina"));
}

// A listener takes its callback back from the book it registered with, not from whatever
// book the program holds by then, and leaves a book that is gone alone: the screens' states
// are torn down after the program's services.
TEST(ContactBookListenerTest, TakesItsCallbackBackFromTheBookItRegisteredWithWhileThatBookLives)
{
    // Held by pointer so that it can be destroyed in the middle of the test while a listener is
    // still registered with it.
    auto first = std::make_unique<FakeContactService>();
    FakeContactService second;
    contact::ContactService* current = first.get();
    int calls = 0;
    const int owner = 0;
    // Writes a contact and tells whether the write finished at once. The calls can then be counted
    // on the next line without spinning an event loop.
    const auto stored = [](contact::ContactService& book, const char* uid) {
        SupabaseContact contact;
        contact.uid = QString::fromLatin1(uid);
        return book.upsertSupabaseContact(std::move(contact)).isReady();
    };
    auto listener = std::make_unique<ContactBookListener>([&current] { return current; }, "listener-test:", &owner,
                                                          [&calls] { ++calls; });
    ASSERT_TRUE(stored(*first, "c1"));
    EXPECT_EQ(calls, 1);

    current = &second; // the program rebuilt its book
    // The lookup already returns the second book at this point. A listener that asked it again
    // would try to leave the wrong book and stay registered with the first, and the next write
    // would raise calls to 2.
    listener.reset();
    ASSERT_TRUE(stored(*first, "c2"));
    EXPECT_EQ(calls, 1) << "the first book still called a listener that is gone";

    current = first.get();
    auto outliving = std::make_unique<ContactBookListener>([&current] { return current; }, "listener-test:", &owner,
                                                           [&calls] { ++calls; });
    // The order is the point: the book goes first and the listener afterwards, so the listener
    // must notice that its book has ended before it tries to reach it.
    first.reset();
    current = nullptr;
    outliving->dispose(); // the book is gone: nothing to reach, nothing to fail
    // Destroying after dispose() has to be harmless as well, since the callback must be given back
    // at most once.
    outliving.reset();
    // The second book works normally and has had no listener registered with it, so the count
    // stays where it was.
    ASSERT_TRUE(stored(second, "c3"));
    EXPECT_EQ(calls, 1);
}

} // namespace contact_editors_test
} // namespace pellum::test
