// The contact book's local tables read back as contacts: identifiers in row order, a
// contact without identifiers kept, the WhatsApp fields, and the workspace filter.
#include "services/chat/data/repository/LocalContactBook.h"

#include "services/database/AppDatabase.h"
#include "tests/services/chat/ChatQueryFixture.h"
#include "tests/support/AsyncTestUtils.h"

using namespace pellum;
using namespace pellum::test;

namespace {

// Runs LocalContactBook over the fixture's database. Each test inserts its rows with SQL and reads
// them back through the book, so renaming a column breaks the inserts here as well as the queries
// behind the book.
class LocalContactBookTest : public ChatQueryTest
{
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the next line takes its connection from app.
        ChatQueryTest::SetUp();
        book = std::make_unique<chat::LocalContactBook>(app->connection());
    }
    std::unique_ptr<chat::LocalContactBook> book;
};

TEST_F(LocalContactBookTest, PhonebookContactsComeWithTheirIdentifiersInRowOrder)
{
    // The second row has a NULL name and gets no identifier below, so it stands for both an
    // unnamed contact and one that an inner join would drop.
    exec("INSERT INTO phonebook_contacts (id, uid, device_id, name, content_hash) VALUES "
         "(1, 'p1', 'd1', 'Anna', ''), (2, 'p2', 'd2', NULL, '')");
    // Two tel rows with an email between them: grouping by scheme or sorting by value would both
    // give another order than the expected one.
    exec("INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES "
         "(1, 'tel', '+49 170 1'), (1, 'email', 'anna@x.org'), (1, 'tel', '0170 2')");
    const auto contacts = await(book->phonebookContacts());
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].kind, chat::ContactKind::phonebook);
    EXPECT_EQ(contacts[0].uid, QStringLiteral("p1"));
    EXPECT_EQ(contacts[0].name, QStringLiteral("Anna"));
    EXPECT_EQ(contacts[0].identifiers,
              (QList<chat::ContactIdentifier>{{QStringLiteral("tel"), QStringLiteral("+49 170 1")},
                                              {QStringLiteral("email"), QStringLiteral("anna@x.org")},
                                              {QStringLiteral("tel"), QStringLiteral("0170 2")}}));
    EXPECT_EQ(contacts[1].uid, QStringLiteral("p2"));
    // A NULL name is read as an empty optional, not as an empty string.
    EXPECT_FALSE(contacts[1].name.has_value());
    EXPECT_TRUE(contacts[1].identifiers.isEmpty());
}

TEST_F(LocalContactBookTest, WhatsAppContactsCarryTheirMatrixIdAndDirectRoom)
{
    exec("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, name, dm_room_id, content_hash) VALUES "
         "(1, 'w1', 'br', '@wa_1:hs', 'Bo', '!dm:hs', ''), (2, 'w2', 'br', '@wa_2:hs', 'Cy', NULL, '')");
    // The second contact has a number but no direct room, so a missing room must neither drop the
    // contact nor its identifiers.
    exec("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES (1, 'tel', '+1 555'), (2, 'tel', '+1 666')");
    const auto contacts = await(book->whatsAppContacts());
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].kind, chat::ContactKind::whatsApp);
    EXPECT_EQ(contacts[0].mxid, QStringLiteral("@wa_1:hs"));
    EXPECT_EQ(contacts[0].dmRoomId, QStringLiteral("!dm:hs"));
    EXPECT_FALSE(contacts[1].dmRoomId.has_value());
    EXPECT_EQ(contacts[1].identifiers.size(), 1);
}

TEST_F(LocalContactBookTest, WorkspaceContactsAreThoseOfTheWorkspaceNotDeletedHere)
{
    // One row fails each condition: Eve belongs to org-2, and Fay is in org-1 but has
    // deleted_locally = 1. Asking for org-1 therefore leaves Dee alone.
    exec("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, created_by, remote_created_at, "
         "remote_updated_at, local_updated_at, deleted_locally) VALUES "
         "(1, 's1', 'r1', 'org-1', 'Dee', '', 0, 0, 0, 0), (2, 's2', 'r2', 'org-2', 'Eve', '', 0, 0, 0, 0), "
         "(3, 's3', 'r3', 'org-1', 'Fay', '', 0, 0, 0, 1)");
    exec("INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value) VALUES (1, 1, 'tel', '+1 777')");
    const auto contacts = await(book->workspaceContacts(QStringLiteral("org-1")));
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_EQ(contacts[0].kind, chat::ContactKind::workspace);
    EXPECT_EQ(contacts[0].uid, QStringLiteral("s1"));
    EXPECT_EQ(contacts[0].identifiers.size(), 1);
    // Pasted into the SQL text, this value would close the string and make the condition true for
    // every row. Bound, it is compared as a whole and equals no org_uid.
    EXPECT_TRUE(await(book->workspaceContacts(QStringLiteral("' OR 1=1 --"))).empty()) << "the uid is a bound value";
}

} // namespace
