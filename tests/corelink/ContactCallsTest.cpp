// Phone numbers, the phone-book callback and contact sync against the stand-in core.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreApiImpl.h"
#include "corelink/NativeCoreException.h"
#include "corelink/codec/WireReader.h"
#include "corelink/contact/PhonebookReader.h"
#include "tests/corelink/ContactTables.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/corelink/ModuleControl.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>

namespace pellum::test {
namespace {

using namespace corelink;
using namespace corelink::contact;

//! A device contact store that tests open and fill.
class FakeContactStore : public DeviceContactStore
{
public:
    // Stands for access to the contacts. While it is false the reader reports an absent phone book
    // and does not call readAll().
    bool isInitialized() const override { return granted; }
    // Counts the read before choosing its outcome, so failed reads count too. A set `failure` wins
    // over `contacts`, and both outcomes are futures that are already complete.
    Future<std::vector<DeviceContact>> readAll() override
    {
        ++reads;
        if (failure)
            return Future<std::vector<DeviceContact>>::failed(std::make_exception_ptr(StateError(*failure)));
        return Future<std::vector<DeviceContact>>::ready(contacts);
    }

    // Closed at first: a test that wants contacts has to open the store itself.
    bool granted = false;
    std::optional<std::string> failure;
    std::vector<DeviceContact> contacts;
    int reads = 0;
};

class ContactCallsTest : public StandInTest
{
protected:
    // The order matters. The base class makes the database file, the tables must be in it before a
    // sync uses them, and the puller is registered on a started core. Awaiting the registration
    // ensures that the handle can be read on the next line.
    void SetUp() override
    {
        StandInTest::SetUp();
        exec(contact_tables::kContactTables);
        startCore();
        await(api().registerPhonebookPuller(reader.puller()));
        handle = ModuleControl::phonebookPuller();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with an
        // unusable handle.
        ASSERT_GT(handle, 0);
    }

    // Calls the registered puller as the core would, with empty input, and polls until its output
    // arrives. The output opens with a status byte, 0 for success and 1 for an error. On a timeout
    // the failure is recorded and empty bytes come back, so callers check for empty before they
    // index.
    Bytes pullOnce() const
    {
        const auto callId = control.invokeCallback(handle, {});
        std::optional<Bytes> output;
        EXPECT_TRUE(spinUntil([&] { return (output = control.callbackOutput(callId)).has_value(); }));
        return output.value_or(Bytes{});
    }

    void exec(const std::string& sql) const { contact_tables::runSql(appDb, sql); }
    std::vector<std::string> rows(const std::string& sql) const { return contact_tables::sqlRows(appDb, sql); }

    // Declared before `reader`, which is built on it, so that it is also destroyed after it.
    FakeContactStore store;
    PhonebookReader reader{store};
    int64_t handle = 0;
};

TEST_F(ContactCallsTest, PhoneNumbersNormaliseToE164)
{
    struct Case
    {
        std::string phone;
        std::string region;
        std::optional<std::string> e164;
    };
    // A number with a "+" keeps its own country whatever the region: the first row is British
    // although read in "US". A national number loses its leading 0 and gains the region's code, so
    // 020 7946 0958 in GB becomes +442079460958. In DE, 0049 is the international prefix, which
    // gives the same result as 030 1234567. Input that is no valid number gives an empty optional,
    // not an exception.
    const std::vector<Case> cases = {
        {"+44 20 7946 0958", "US", "+442079460958"},
        {"020 7946 0958", "GB", "+442079460958"},
        {"(202) 555-0143", "US", "+12025550143"},
        {"(202) 123-4567", "US", std::nullopt}, // no exchange begins with 1
        {"(650) 253-0000", "US", "+16502530000"},
        {"030 1234567", "DE", "+49301234567"},
        {"0049 30 1234567", "DE", "+49301234567"},
        {"06 12 34 56 78", "FR", "+33612345678"},
        {"12", "GB", std::nullopt},
        {"not a number", "GB", std::nullopt},
        {"020 7946 0958", "ZZ", std::nullopt}, // no such region, no country prefix
        {"", "GB", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(api().normalisePhoneE164(c.phone, c.region), c.e164) << c.phone << " / " << c.region;
}

TEST_F(ContactCallsTest, BeforeContactAccessThePhoneBookIsAbsent)
{
    // The first 0 says that the callback succeeded, the second that there is no phone book. No
    // contact count follows.
    EXPECT_EQ(pullOnce(), (Bytes{0, 0}));
    EXPECT_EQ(store.reads, 0);
    // Absent means unavailable: the sync changes nothing.
    EXPECT_FALSE(await(api().syncContacts("org-1", "GB")));
}

TEST_F(ContactCallsTest, DeviceContactsAreSentInTheirWireForm)
{
    store.granted = true;
    // Between them the two contacts take both branches of the fields: with and without identifier,
    // name, numbers and e-mails.
    store.contacts = {{std::nullopt, std::string("  \t"), {}, {"a@b.example"}},
                      {std::string("c7"), std::string("  Ann Lee "), {{"020 7946 0958", "+442079460958"}}, {}}};
    // Spells out the layout by hand: a presence flag, the number of contacts, then for each its
    // identifier, optional name, numbers with their optional E.164 form, and e-mails. A missing
    // identifier is sent as an empty string, not as an absent optional, and "  Ann Lee " is sent
    // trimmed.
    const auto expected = encoded([](WireWriter& w) {
        w.writeBool(true);
        w.writeI32(2);
        w.writeString(""); // no identifier
        w.writeBool(false); // a name of blanks is no name
        w.writeI32(0);
        w.writeStringList({"a@b.example"});
        w.writeString("c7");
        w.writeOptionalString("Ann Lee");
        w.writeI32(1);
        w.writeString("020 7946 0958");
        w.writeOptionalString("+442079460958");
        // An empty e-mail list: a bare count of 0, the same four bytes that writeStringList({})
        // gives.
        w.writeI32(0);
    });
    auto output = pullOnce();
    ASSERT_FALSE(output.empty());
    // The status byte is checked on its own and cut off, because `expected` holds only the
    // payload.
    EXPECT_EQ(output[0], 0);
    EXPECT_EQ(Bytes(output.begin() + 1, output.end()), expected);
}

TEST_F(ContactCallsTest, AFailedReadGoesBackAsAnErrorOutput)
{
    store.granted = true;
    store.failure = "address book locked";
    // Has to exist before the pull, or the line logged by the failed read would be missed.
    LogCapture logs;
    const auto output = pullOnce();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output[0], 1);
    WireReader r(std::span<const uint8_t>(output).subspan(1));
    // rfind from position 0 is a test for a prefix. The message ends at a blank line, and what
    // comes after it is left open.
    EXPECT_EQ(r.readString().rfind("address book locked\n\n", 0), 0u);
    const auto lines = logs.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral("ContactService: phone book read failed"));
    })) << lines.join(QLatin1Char('\n')).toStdString();

    // Turns the outcome into text, so that a sync that wrongly succeeds shows up as "no failure"
    // in the comparison.
    const auto failure = [&] {
        try {
            await(api().syncContacts("org-1", "GB"));
        } catch (const NativeCoreException& e) {
            return std::string(e.message());
        }
        return std::string("no failure");
    }();
    // Only the part before the blank line reaches the caller, behind a prefix that names the
    // failed step.
    EXPECT_EQ(failure, "phonebook_read_failed: address book locked");
}

TEST_F(ContactCallsTest, SyncAnswersWhetherTheContactsChanged)
{
    store.granted = true;
    store.contacts = {{std::string("c1"), std::string("Ann"), {{"020 7946 0958", std::nullopt}}, {}}};
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    // The device gave no E.164 form, so the sync worked it out from the region GB.
    EXPECT_EQ(ModuleControl::syncedContacts("org-1"), std::vector<std::string>{"c1|Ann|+442079460958"});
    EXPECT_FALSE(await(api().syncContacts("org-1", "GB")));
    EXPECT_FALSE(await(api().syncContacts("org-2", "GB"))) << "the phone book is the device's, not a workspace's";
    store.contacts.push_back({std::string("c2"), std::nullopt, {}, {"b@c.example"}});
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    // One read per sync so far, including the two that changed nothing: the phone book is read
    // afresh and not cached. The next call comes after this check and is not counted.
    EXPECT_EQ(store.reads, 4);
    EXPECT_THROW(await(api().syncContacts("", "GB")), NativeCoreException);
}

TEST_F(ContactCallsTest, ThePhoneBookIsWrittenIntoItsTablesAndFollowsTheDevice)
{
    store.granted = true;
    // The two spellings of Ann's e-mail are equal once trimmed and must give one row. c3 has no
    // name, number or e-mail and still gets a contact row.
    store.contacts = {{std::string("c1"), std::string("Ann"), {{"020 7946 0958", std::nullopt}, {"not a number", std::nullopt}},
                       {" ann@example.org ", "ann@example.org"}},
                      {std::string("c2"), std::string("Ben"), {{"07911 123456", std::string("+447911123456")}}, {}},
                      {std::string("c3"), std::nullopt, {}, {}}};
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    const auto contacts = rows("SELECT device_id, name FROM phonebook_contacts ORDER BY id");
    EXPECT_EQ(contacts, (std::vector<std::string>{"c1|Ann", "c2|Ben", "c3|-"}));
    EXPECT_EQ(rows("SELECT c.device_id, i.scheme, i.value FROM phonebook_contact_identifiers i "
                   "JOIN phonebook_contacts c ON c.id = i.contact_id ORDER BY i.id"),
              (std::vector<std::string>{"c1|tel|+442079460958", "c1|tel|not a number", "c1|email|ann@example.org",
                                        "c2|tel|+447911123456"}))
        << "numbers in E.164 read in the region, one that reads as none as written, e-mails once";
    // Sorted by device id, so that c1 and c2 stay at places 0 and 1 in both snapshots although c4
    // takes the place of c3.
    const auto uids = rows("SELECT device_id, uid FROM phonebook_contacts ORDER BY device_id");

    // Ben changes his name, c3 goes, c4 comes; the others keep their uids.
    store.contacts = {store.contacts[0], {std::string("c2"), std::string("Ben Lee"), {{"07911 123456", std::nullopt}}, {}},
                      {std::string("c4"), std::string("Cy"), {}, {"cy@example.org"}}};
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    EXPECT_EQ(rows("SELECT device_id, name FROM phonebook_contacts ORDER BY device_id"),
              (std::vector<std::string>{"c1|Ann", "c2|Ben Lee", "c4|Cy"}));
    const auto after = rows("SELECT device_id, uid FROM phonebook_contacts ORDER BY device_id");
    EXPECT_EQ(after[0], uids[0]);
    EXPECT_EQ(after[1], uids[1]) << "the uid stays with the device id";
    // The identifier table declares no foreign key, so SQLite removes nothing by itself. An
    // identifier left without its contact would be counted here.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM phonebook_contact_identifiers WHERE contact_id NOT IN "
                   "(SELECT id FROM phonebook_contacts)"),
              std::vector<std::string>{"0"});

    // No phone book (the device's store became unavailable): the tables stay.
    store.granted = false;
    EXPECT_FALSE(await(api().syncContacts("org-1", "GB")));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM phonebook_contacts"), std::vector<std::string>{"3"});
    // An empty phone book empties them.
    store.granted = true;
    // The phone book is present but holds nothing: a presence byte of 1 and a count of 0, where
    // the closed store gave a presence byte of 0. That difference decides between emptying the
    // tables and leaving them.
    store.contacts.clear();
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM phonebook_contacts"), std::vector<std::string>{"0"});
}

TEST_F(ContactCallsTest, ThePeopleOfPortalRoomsBecomeBridgeContacts)
{
    // The bridge is tied to its rooms by the bot: two rooms name it in bot_id, '!plain:hs' has
    // NULL. Besides Anna and Ben the rows hold people who must not become contacts: the user's own
    // '@me', the bot marked as a service member, someone who has left, and a member of the room
    // without a bridge.
    exec(R"SQL(
INSERT INTO chat_bridges (id, network, bridge_bot) VALUES ('wa-1', 'whatsapp', '@whatsappbot:hs');
INSERT INTO chat_rooms (room_id, type, bot_id) VALUES ('!dm-anna:hs', 'direct', '@whatsappbot:hs'),
  ('!group:hs', 'group', '@whatsappbot:hs'), ('!plain:hs', 'group', NULL);
INSERT INTO chat_room_members (room_id, user_id, membership, name, service_member) VALUES
  ('!group:hs', '@whatsapp_447700900123:hs', 'join', 'Anna', 0),
  ('!dm-anna:hs', '@whatsapp_447700900123:hs', 'join', NULL, 0),
  ('!group:hs', '@whatsapp_442079460958:hs', 'join', 'Ben', 0),
  ('!group:hs', '@me:hs', 'join', 'Me', 0),
  ('!group:hs', '@whatsappbot:hs', 'join', 'WhatsApp bridge bot', 1),
  ('!group:hs', '@whatsapp_left:hs', 'leave', 'Gone', 0),
  ('!plain:hs', '@someone:hs', 'join', 'Not bridged', 0);
INSERT INTO chat_room_member_identifiers (room_id, user_id, scheme, value) VALUES
  ('!group:hs', '@whatsapp_447700900123:hs', 'tel', '+447700900123'),
  ('!dm-anna:hs', '@whatsapp_447700900123:hs', 'tel', '+447700900123'),
  ('!group:hs', '@whatsapp_442079460958:hs', 'tel', '020 7946 0958');
)SQL");
    // The device store is still closed here, so the change comes from the rooms alone: an absent
    // phone book does not stop this half of the sync.
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    // Anna is in two rooms but becomes one contact. Her name comes from the group, since the
    // direct room has none, and the direct room is noted as hers. Ben has no direct room, hence
    // "-".
    EXPECT_EQ(rows("SELECT bridge_id, mxid, name, dm_room_id FROM matrix_contacts ORDER BY mxid"),
              (std::vector<std::string>{"wa-1|@whatsapp_442079460958:hs|Ben|-",
                                        "wa-1|@whatsapp_447700900123:hs|Anna|!dm-anna:hs"}));
    // Each person has a phone number and a network identifier made of the digits seen in the user
    // id. Ben's number was stored as 020 7946 0958 and comes out in E.164, read in GB.
    EXPECT_EQ(rows("SELECT c.name, i.scheme, i.value FROM matrix_contact_identifiers i "
                   "JOIN matrix_contacts c ON c.id = i.contact_id ORDER BY c.name, i.id"),
              (std::vector<std::string>{"Anna|tel|+447700900123", "Anna|whatsapp|447700900123",
                                        "Ben|tel|+442079460958", "Ben|whatsapp|442079460958"}));
    EXPECT_FALSE(await(api().syncContacts("org-1", "GB"))) << "nothing changed";

    // Ben's identifier row stays behind; losing the membership is enough to remove the contact.
    exec("DELETE FROM chat_room_members WHERE user_id = '@whatsapp_442079460958:hs'");
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    EXPECT_EQ(rows("SELECT name FROM matrix_contacts"), std::vector<std::string>{"Anna"});
}

TEST_F(ContactCallsTest, AFailedWriteIsACoreErrorAndLeavesTheTables)
{
    store.granted = true;
    store.contacts = {{std::string("c1"), std::string("Ann"), {}, {}}};
    EXPECT_TRUE(await(api().syncContacts("org-1", "GB")));
    // The sync needs this table and fails without it. The phone book is emptied as well, so a sync
    // that kept part of its work would have deleted Ann.
    exec("DROP TABLE chat_room_member_identifiers");
    store.contacts.clear();
    EXPECT_THROW(await(api().syncContacts("org-1", "GB")), NativeCoreException);
    EXPECT_EQ(rows("SELECT name FROM phonebook_contacts"), std::vector<std::string>{"Ann"}) << "rolled back whole";
}

TEST_F(ContactCallsTest, ANewPullerReleasesTheOldHandle)
{
    // Declared before `second`, which is built on it, so that it outlives it.
    FakeContactStore other;
    PhonebookReader second{other};
    EXPECT_EQ(core->impl().callbacks().liveCallbacks(), 1u);
    await(api().registerPhonebookPuller(second.puller()));
    EXPECT_NE(ModuleControl::phonebookPuller(), handle);
    // The count would be 2 if the old callback were kept. It is polled because the release may
    // come after the registration has been answered.
    EXPECT_TRUE(spinUntil([&] { return core->impl().callbacks().liveCallbacks() == 1u; }));
}

TEST_F(ContactCallsTest, AResetEndsASyncThatWaitsForATurnTheProgramNeverGaveBack)
{
    store.granted = true;
    // The program went away holding its turn: the sync that comes next can never write.
    const int64_t kept = await(api().dbWriteQueueAcquire());
    EXPECT_GT(kept, 0);
    Future<bool> waiting = api().syncContacts("org-1", "GB");
    // The read shows that the sync is under way before the reset begins; otherwise the reset might
    // come before there was anything to cancel.
    ASSERT_TRUE(spinUntil([&] { return store.reads == 1; }));
    // Runs on a thread of its own, so that a reset that blocks can be noticed after ten seconds
    // and does not hang the test.
    auto reset = std::async(std::launch::async, [this] { control.reset(); });
    if (reset.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the reset waits for the sync's turn";
        // The destructor of a future from std::async waits for its thread, so a plain return would
        // hang here. _Exit ends the process without running destructors.
        std::_Exit(1); // the reset thread cannot be joined
    }
    ASSERT_TRUE(spinUntil([&] { return waiting.isReady(); })) << "the cancelled sync never answered";
    EXPECT_TRUE(waiting.hasError()) << "the sync wrote without a turn";
    EXPECT_TRUE(rows("SELECT name FROM phonebook_contacts").empty());
}

} // namespace
} // namespace pellum::test
