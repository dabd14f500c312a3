// The drafting lookups over the collection service and a SQLite store in a temporary
// folder: scopes, workspaces, slices of event ids, and the batch resolver on them, with
// both lookups that may fail failing for want of a workspace.
#include "DraftLookupsStore.h"
#include "FakeRecordLookups.h"
#include "ResolverFixtures.h"

#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/dorvik/drafting/AttachmentResolver.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"
#include "services/dorvik/drafting/LocationResolver.h"

#include "tests/services/contact/FakeContactService.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace draft_lookups_store_test {

using collection::Record;
using collection::RecordChat;
using pellum::test::await;

// Both the default creator of a flat and the user the lookups are asked for, so an unreviewed flat
// counts as the user's own draft unless a test names another creator.
const QString kMe = QStringLiteral("user-me");

std::vector<std::string> uidsOf(const std::vector<Record>& records)
{
    std::vector<std::string> uids;
    for (const Record& record : records)
        uids.push_back(record.uid().toStdString());
    return uids;
}

// Each line starts with a line break, so the list begins below the assertion message it is
// appended to.
std::string linesOf(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += "\n" + line;
    return out;
}

class DraftLookupsStoreTest : public DraftLookupsStore
{
protected:
    // The given values follow the title that flatData has already set, and their order is kept.
    // The record is stored in the fixture's list and a copy is returned; writing it to the
    // database is a separate call to store.
    Record flat(const std::string& uid, std::int64_t changedAt, std::vector<RecordChat> chats = {},
                std::vector<collection::FieldValuePtr> values = {}, bool reviewed = true,
                const QString& creator = kMe)
    {
        Record::Make make = flatData(uid, changedAt);
        make.chats = std::move(chats);
        for (collection::FieldValuePtr& value : values)
            make.values.push_back(std::move(value));
        make.reviewed = reviewed;
        make.createdByUid = creator;
        return keep(Record::make(std::move(make)));
    }
    // The entity is the uid of the record that holds the value, so callers pass the same uid here
    // as to flat.
    collection::FieldValuePtr landlord(const std::string& entity, const std::string& uid)
    {
        return std::make_shared<collection::ContactValue>(
            collection::FieldValue::fresh(field("landlord"), QString::fromStdString(entity)), QString::fromStdString(uid));
    }
    collection::FieldValuePtr viewers(const std::string& entity, std::vector<QString> uids)
    {
        return std::make_shared<collection::MultiContactValue>(
            collection::FieldValue::fresh(field("viewers"), QString::fromStdString(entity)), std::move(uids));
    }
};

TEST_F(DraftLookupsStoreTest, ReferencedContactUidsInValueOrder)
{
    // Viewers are put before the landlord although the collection declares them the other way
    // round, and c-b stands before c-a. The expected c-b, c-a, c-z can thus come neither from the
    // field order nor from sorting.
    const Record record =
        flat("rec-1", 1, {}, {viewers("rec-1", {QStringLiteral("c-b"), QStringLiteral("c-a")}), landlord("rec-1", "c-z")},
             true);
    EXPECT_EQ(lookups().referencedContactUids(record),
              (std::vector<QString>{QStringLiteral("c-b"), QStringLiteral("c-a"), QStringLiteral("c-z")}));
    // A record with just a title refers to no contact.
    EXPECT_TRUE(lookups().referencedContactUids(flat("rec-2", 2)).empty());
}

TEST_F(DraftLookupsStoreTest, ContactsAreLookedUpInTheScopeAndTheWorkspaceNewestFirst)
{
    // The change times run from 10 to 70 and decide the expected order. Rosa is the landlord on
    // some records and one of two viewers on another, so both kinds of contact field have to be
    // searched.
    store(flat("reviewed-old", 10, {}, {landlord("reviewed-old", "c-rosa")}));
    store(flat("reviewed-new", 30, {}, {viewers("reviewed-new", {QStringLiteral("c-x"), QStringLiteral("c-rosa")})}));
    store(flat("my-draft", 20, {}, {landlord("my-draft", "c-rosa")}, false));
    // Newer than the user's own draft, so it would come first if drafts of other people were let
    // in.
    store(flat("their-draft", 40, {}, {landlord("their-draft", "c-rosa")}, false, QStringLiteral("user-other")));
    store(flat("other-contact", 50, {}, {landlord("other-contact", "c-ben")}));
    // Deleted and newer than the other records of org-1 with Rosa, so it would lead the results if
    // deletion were ignored.
    Record::Make gone = flatData("gone", 60);
    gone.values = {landlord("gone", "c-rosa")};
    gone.deletedOn = pellum::test::at(61);
    store(keep(Record::make(std::move(gone))));
    // Holds the same contact in another workspace: hidden while org-1 is selected, and the one
    // match once org-2 is.
    Record::Make elsewhere = flatData("other-workspace", 70);
    elsewhere.organisationId = QStringLiteral("org-2");
    elsewhere.values = {landlord("other-workspace", "c-rosa")};
    store(keep(Record::make(std::move(elsewhere))));

    struct Case
    {
        const char* name;
        std::vector<QString> contacts;
        int limit;
        std::optional<QString> user;
        std::vector<std::string> expected;
    };
    // For "mine", Rosa is on reviewed-new (30), my-draft (20) and reviewed-old (10). Without a
    // user the draft drops out. A limit of 2 cuts the oldest, so it applies after sorting. With
    // c-ben and c-x, a record needs just one of the two: other-contact (50) has the first and
    // reviewed-new (30) the second. An empty contact list matches nothing rather than everything.
    for (const Case& c : std::vector<Case>{
             {"mine", {QStringLiteral("c-rosa")}, 10, kMe, {"reviewed-new", "my-draft", "reviewed-old"}},
             {"nobody signed in", {QStringLiteral("c-rosa")}, 10, std::nullopt, {"reviewed-new", "reviewed-old"}},
             {"limit", {QStringLiteral("c-rosa")}, 2, kMe, {"reviewed-new", "my-draft"}},
             {"two contacts", {QStringLiteral("c-ben"), QStringLiteral("c-x")}, 10, kMe,
              {"other-contact", "reviewed-new"}},
             {"none", {}, 10, kMe, {}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(uidsOf(await(lookups().recordsLinkedToContacts(QStringLiteral("flats"), c.contacts, c.limit,
                                                                 WithMine{c.user}))),
                  c.expected);
    }
    // The same contact asked for in another collection finds none of the flats.
    EXPECT_TRUE(await(lookups().recordsLinkedToContacts(QStringLiteral("other"), {QStringLiteral("c-rosa")}, 10,
                                                        WithMine{kMe}))
                    .empty());
    // The workspace is changed on the running service, so the same query now answers for org-2.
    selectWorkspace(QStringLiteral("org-2"));
    EXPECT_EQ(uidsOf(await(lookups().recordsLinkedToContacts(QStringLiteral("flats"), {QStringLiteral("c-rosa")}, 10,
                                                             WithMine{kMe}))),
              (std::vector<std::string>{"other-workspace"}));
}

TEST_F(DraftLookupsStoreTest, EventsAreLookedUpInTheirRoomEachRecordOnce)
{
    // 120 ids are asked in three slices; the record on two of them comes once.
    std::vector<QString> ids;
    // The number is padded to three digits, giving $event-000 to $event-119, so the ids written
    // out below match.
    for (int i = 0; i < 120; ++i)
        ids.push_back(QStringLiteral("$event-%1").arg(i, 3, 10, QLatin1Char('0')));
    // Linked to the first and the last id asked for, which fall into different slices; without
    // removing duplicates across slices it would be returned twice.
    store(flat("early", 1, {chatOf("!a", "$event-000"), chatOf("!a", "$event-119")}));
    store(flat("late", 2, {chatOf("!a", "$event-077")}));
    // Its event id is among those asked for but its room is not, so the id alone must not be
    // enough.
    store(flat("other-room", 3, {chatOf("!b", "$event-001")}));
    store(flat("their-draft", 4, {chatOf("!a", "$event-002")}, {}, false, QStringLiteral("user-other")));
    store(flat("my-draft", 5, {chatOf("!a", "$event-003")}, {}, false));

    const auto found = uidsOf(await(lookups().recordsLinkedToEvents(QStringLiteral("flats"), ids, QStringLiteral("!a"),
                                                                    WithMine{kMe})));
    // The order follows the ids asked for: early by 000, my-draft by 003, late by 077. Their
    // change times are 1, 5 and 2, so this is sorted by time in neither direction, unlike the
    // lookup by contact.
    EXPECT_EQ(found, (std::vector<std::string>{"early", "my-draft", "late"}));
    EXPECT_EQ(uidsOf(await(lookups().recordsLinkedToEvents(QStringLiteral("flats"), ids, QStringLiteral("!a"),
                                                           WithMine{std::nullopt}))),
              (std::vector<std::string>{"early", "late"}));
    // No ids means no records, even though the room has some.
    EXPECT_TRUE(
        await(lookups().recordsLinkedToEvents(QStringLiteral("flats"), {}, QStringLiteral("!a"), WithMine{kMe})).empty());
}

TEST_F(DraftLookupsStoreTest, WithoutAWorkspaceBothLookupsFailTheirAnswers)
{
    // Having no workspace must come out as an error and not as an empty list, so that a caller can
    // tell a failed lookup from one that found nothing.
    selectWorkspace(std::nullopt);
    EXPECT_THROW(await(lookups().recordsLinkedToContacts(QStringLiteral("flats"), {QStringLiteral("c-rosa")}, 5,
                                                         WithMine{kMe})),
                 StateError);
    EXPECT_THROW(await(lookups().recordsLinkedToEvents(QStringLiteral("flats"), {QStringLiteral("$e")},
                                                       QStringLiteral("!a"), WithMine{kMe})),
                 StateError);
}

//! The batch resolver over the store's lookups, a contact book knowing Rosa's phone and a
//! phrase search that finds the first room's offer.
class DraftBatchOverStoreTest : public DraftLookupsStoreTest
{
protected:
    void SetUp() override
    {
        // Has to run first, because resolverDeps hands out the lookups it creates.
        DraftLookupsStoreTest::SetUp();
        if (HasFatalFailure())
            return;
        // Rosa is entered twice: the contact service knows her by phone for the resolver, and the
        // workspace list lets the collection model find her by uid.
        contacts->addPhone(QStringLiteral("c-rosa"), QStringLiteral("Rosa"), QStringLiteral("+12025550111"));
        addWorkspaceContact(QStringLiteral("c-rosa"), QStringLiteral("Rosa"));
        DraftBatchResolver::Deps deps = resolverDeps();
        deps.contacts.contacts = contacts;
        deps.contacts.cards = [](const chat::ChatEvent&) -> chat::ContactCards { return std::nullopt; };
        deps.records = std::make_shared<FakeRecordLookups>();
        // Answers one exact phrase and nothing else. The hit points at the offer in room !a, which
        // is how a forward of that text can be traced back to its original.
        deps.phraseSearch = [](QString phrase, QString) {
            std::vector<chat::PhraseHit> hits;
            if (phrase == QStringLiteral("Two rooms on Elm street, 900 a month"))
                hits.push_back({phrase, QStringLiteral("$offer-elm-street-01"), QStringLiteral("!a")});
            return Future<std::vector<chat::PhraseHit>>::ready(hits);
        };
        resolver = std::make_unique<DraftBatchResolver>(std::move(deps));
        // The first and third messages have the same text in different rooms, making the third a
        // word for word copy; the second is unrelated and belongs to another chat.
        messages = draftMessages({
            EventSpec("$offer-elm-street-01", "Two rooms on Elm street, 900 a month").inRoom("!a"),
            EventSpec("$offer-oak-road-0002", "Flat on Oak road, 700 a month").inRoom("!b"),
            EventSpec("$forward-elm-st-0003", "Two rooms on Elm street, 900 a month").inRoom("!c"),
        });
        // The forwarded flag is set by copying each event's fields and building the event again
        // under its old id. The finished list replaces the messages, so this must come before a
        // test asks for a context.
        std::vector<RoomMessagePtr> list;
        for (const auto& [id, message] : messages.entries()) {
            chat::ChatEvent::Fields fields = message->event()->fields();
            fields.isForwarded = id == "$forward-elm-st-0003";
            list.push_back(std::make_shared<DorvikRoomMessageExtended>(std::make_shared<chat::ChatEvent>(fields), id));
        }
        messages = DraftMessages(list);
    }

    // Built anew for each call, with copies of the messages but with the fixture's shared staging
    // area.
    DraftBatchContext context()
    {
        DraftBatchContext made;
        made.messages = messages;
        made.staging = staging();
        made.organisationUid = QStringLiteral("org-1");
        made.me = kMe;
        return made;
    }

    DraftRequest draft(std::vector<std::string> ids, Json fields)
    {
        return DraftRequest{1, flats(), std::nullopt, std::move(ids), std::move(fields), std::nullopt, {}, 0};
    }

    std::shared_ptr<pellum::test::FakeContactService> contacts = std::make_shared<pellum::test::FakeContactService>();
    DraftMessages messages;
    std::unique_ptr<DraftBatchResolver> resolver;
};

TEST_F(DraftBatchOverStoreTest, AStoredRecordOfAnotherChatHoldsTheSameContactAndAStoredOriginalTakesAForward)
{
    // Rosa is already the landlord here, in room !b. The second record is the user's own
    // unreviewed draft on the offer in room !a and has no contact.
    store(flat("rec-oak", 10, {chatOf("!b", "$offer-oak-road-0002")}, {landlord("rec-oak", "c-rosa")}));
    store(flat("rec-elm", 20, {chatOf("!a", "$offer-elm-street-01")}, {}, false));

    // The landlord is given as the sender of the offer in !a. That sender comes out as c-rosa, who
    // is already on rec-oak from room !b, so the draft is held instead of making a second record
    // for her.
    const auto held = await(resolver->resolve(
        {draft({"$offer-elm-street-01"},
               Json::parse(R"({"title":"Elm street","landlord":{"sender":"$offer-elm-street-01"}})"))},
        context()));
    ASSERT_EQ(held.size(), 1u);
    // Fatal, because the reason is dereferenced next; the problems and notes are printed if a
    // record was made after all.
    ASSERT_FALSE(held[0].record) << linesOf(held[0].problems) << linesOf(held[0].notes);
    EXPECT_EQ(held[0].reason->rfind("Held, not saved: its contact is already on a record of Flats from another chat:",
                                    0),
              0u)
        << *held[0].reason;
    // The closing bracket is left out of the search because marks may follow the uid.
    EXPECT_NE(held[0].reason->find("[record rec-oak"), std::string::npos) << *held[0].reason;

    // The message from !c is a forward with the text of the first offer. The phrase search leads
    // to $offer-elm-street-01, the lookup by event leads from there to rec-elm, and the draft ends
    // on that record; the title "Elm again" is not saved.
    const auto forwarded =
        await(resolver->resolve({draft({"$forward-elm-st-0003"}, Json::parse(R"({"title":"Elm again"})"))}, context()));
    ASSERT_TRUE(forwarded[0].record) << forwarded[0].reason.value_or("");
    EXPECT_EQ(forwarded[0].record->uid(), QStringLiteral("rec-elm")) << "the draft stored with the first room's offer";
    EXPECT_EQ(forwarded[0].notes,
              (std::vector<std::string>{"linked to rec-elm: every message it names was forwarded word for word from "
                                        "one already on it, so nothing else was saved"}));
}

TEST_F(DraftBatchOverStoreTest, FailedLookupsAreLoggedAndCountAsNothingFound)
{
    store(flat("rec-oak", 10, {chatOf("!b", "$offer-oak-road-0002")}, {landlord("rec-oak", "c-rosa")}));
    store(flat("rec-elm", 20, {chatOf("!a", "$offer-elm-street-01")}, {}, false));
    // Both records are stored by now, so only the missing workspace keeps them from being found.
    // The context still names org-1, which limits the failure to the lookups that go through the
    // service.
    selectWorkspace(std::nullopt);
    // Started before resolving so that both messages are caught.
    pellum::test::LogCapture log;

    // One batch reaches both lookups: the first draft has a contact to look for and the second is
    // a forward whose original is looked for. One failure must not stop the other draft.
    const auto outcomes = await(resolver->resolve(
        {draft({"$offer-elm-street-01"},
               Json::parse(R"({"title":"Elm street","landlord":{"sender":"$offer-elm-street-01"}})")),
         draft({"$forward-elm-st-0003"}, Json::parse(R"({"title":"Elm again"})"))},
        context()));
    ASSERT_EQ(outcomes.size(), 2u);
    // The same draft is held when the lookup works; with the lookup failing it goes through as a
    // record.
    ASSERT_TRUE(outcomes[0].record) << outcomes[0].reason.value_or("") << ": no record with the same contact was found";
    ASSERT_TRUE(outcomes[1].record) << outcomes[1].reason.value_or("");
    EXPECT_FALSE(outcomes[1].request.existing) << "no earlier copy was found, so it is a new record";
    // One message is expected for each lookup. The captured lines are printed if the count
    // differs.
    EXPECT_EQ(log.count(QStringLiteral("DraftBatchResolver: looking for records with the same contact failed")), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("DraftBatchResolver: looking for an earlier copy of forwarded messages failed")),
              1);
}

} // namespace draft_lookups_store_test
} // namespace pellum::dorvik::test
