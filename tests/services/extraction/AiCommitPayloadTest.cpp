/*
 * Turns drafted records into the payload of one commit and checks what is sent, merged, held back
 * or dropped. Create drafts become records; edit drafts are compared with their target record and
 * become updates. The fixture passes each set of drafts to the builder together with fake contact
 * staging and an update filter, and a refill target can narrow the outcome further. Contacts must
 * be staged before the payload is built, since the builder looks them up then. The last parts
 * cover the copies made after file upload, the JSON lists and the required environment.
 */
#include "services/extraction/models/AiCommitPayload.h"
#include "tests/services/extraction/CommitTestSupport.h"
#include "tests/services/extraction/ExtractionTestSupport.h"
#include "tests/support/RequiredPortCases.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using namespace extraction;
using collection::Record;

// Holds the three things a build depends on. They are new for each test, so contacts staged in one
// do not reach another.
class AiCommitPayloadTest : public ::testing::Test
{
protected:
    // Without a refill this is an ordinary commit. With one, only the records and fields it lists
    // may change.
    AiCommitPayload build(const std::vector<ExtractionDraftedRecord>& drafts, const ExtractionRefillTarget* refill = nullptr)
    {
        return AiCommitPayload::build(drafts, staging, filter, refill);
    }

    CommitCollection c;
    FakeContactStaging staging;
    PlainUpdateFilter filter;
};

// Two drafts may edit the same record in one commit. They must merge into one update whose base is
// what the first draft saw, or a change made in between would be hidden.
TEST_F(AiCommitPayloadTest, TwoEditsOfOneRecordGiveOneUpdate)
{
    // The city runs Berlin, then Bonn in the first draft, Bremen in the moved record and Köln in
    // the second draft. The update sends Köln with Berlin as its base; Bonn and Bremen both
    // disappear.
    const Record target = c.record("r1", {c.text("r1", "Ada"), c.text("r1", "Berlin", "f-city")}, {chatOf("!a:x", "$0")});
    const Record first = c.record("r1", {c.text("r1", "Bonn", "f-city")}, {chatOf("!a:x", "$1"), chatOf("!a:x", "$0")});
    // The record moved between the reads: the first draft's base value and time win.
    Record movedTarget = c.record("r1", {c.text("r1", "Ada"), c.text("r1", "Bremen", "f-city")}, {chatOf("!a:x", "$0")});
    {
        // A record is changed by copying its data, altering the copy and making a new record from
        // it. The later time must not become the base time of the update.
        Record::Make later = movedTarget.data();
        later.updatedAt = utils::Instant(std::chrono::seconds(1700009999));
        movedTarget = Record::make(std::move(later));
    }
    // Names message $1 again with another time, and adds $2. The first draft also named $0, which
    // the target links already, so three distinct messages leave two to send.
    const Record second = c.record("r1", {c.text("r1", "Ava"), c.text("r1", "Köln", "f-city")},
                                   {chatOf("!a:x", "$1", 1700000200), chatOf("!b:x", "$2")});
    const AiCommitPayload payload =
        build({editDraft(c, first, target), editDraft(c, second, movedTarget)});

    ASSERT_EQ(payload.updates().size(), 1u);
    EXPECT_TRUE(payload.records().empty());
    const AiCommitUpdate& update = payload.updates()[0];
    ASSERT_EQ(update.values.size(), 2u);
    EXPECT_EQ(update.values[0]->fieldUid(), "f-city") << "the later value keeps the earlier one's place";
    EXPECT_EQ(*update.values[0], *c.text("r1", "Köln", "f-city"));
    EXPECT_EQ(*update.values[1], *c.text("r1", "Ava"));
    // Base values are kept in their remote JSON form under the field uid, so they are compared
    // with the converted value and not with the value object.
    EXPECT_EQ((*update.baseValues)["f-city"], c.text("r1", "Berlin", "f-city")->toRemoteJson(filter.environment()));
    EXPECT_EQ((*update.baseValues)["f-name"], c.text("r1", "Ada")->toRemoteJson(filter.environment()));
    EXPECT_EQ(update.baseUpdatedAt, target.data().updatedAt);
    ASSERT_EQ(update.chats.size(), 2u) << "linked once per message; one the record already links is not sent";
    EXPECT_EQ(update.chats[0].eventId, "$1");
    EXPECT_EQ(update.chats[0].createdAt, chatOf("!a:x", "$1").createdAt) << "the first chat for a message wins";
    EXPECT_EQ(update.chats[1].eventId, "$2");
}

// A new chat link is enough to update a draft nobody has reviewed, but not to touch a reviewed
// record. Once a value changes, the link travels along in either case.
TEST_F(AiCommitPayloadTest, ChatsAloneUpdateOnlyAnUnreviewedDraft)
{
    struct Case
    {
        const char* name;
        // Describes the target record; the draft's own review state plays no part in the table.
        bool reviewed;
        bool sameValues;
        bool newChat;
        bool updates;
    };
    const std::vector<Case> cases = {
        {"equal values, no new message", false, true, false, false},
        {"equal values, new message, unreviewed draft", false, true, true, true},
        {"equal values, new message, reviewed record", true, true, true, false},
        {"changed value, new message, reviewed record", true, false, true, true},
    };
    for (const Case& test : cases) {
        const Record target = c.record("r1", {c.text("r1", "Ada")}, {chatOf("!a:x", "$0")}, test.reviewed);
        // Without a new chat the draft repeats $0, which the target already links, so it has
        // nothing to add.
        const Record draft = c.record("r1", {c.text("r1", test.sameValues ? "Ada" : "Ava")},
                                      {test.newChat ? chatOf("!a:x", "$9") : chatOf("!a:x", "$0")});
        const AiCommitPayload payload = build({editDraft(c, draft, target)});
        // Stops the test on a wrong count, as the lines below index the first update.
        ASSERT_EQ(payload.updates().size(), test.updates ? 1u : 0u) << test.name;
        if (test.updates && test.newChat) {
            EXPECT_EQ(payload.updates()[0].chats.size(), 1u) << test.name;
        }
        EXPECT_EQ(payload.isEmpty(), !test.updates) << test.name;
    }
}

// A change of a person field is not sent but listed under leftUnchanged, so that it can be
// reported. Other changes in the same draft still go through.
TEST_F(AiCommitPayloadTest, PersonFieldsAreLeftUnchangedAndReported)
{
    const Record target = c.record("r1", {c.owner("r1", "u1")});
    const Record draft = c.record("r1", {c.owner("r1", "u2")});
    const Record other = c.record("r2", {c.owner("r2", "u1")});
    // The same draft of r1 is passed twice to show that its field is reported once. As the owner
    // is all it changes, r1 gets no update; r2 gets one for its text, and its owner joins the
    // report.
    const AiCommitPayload payload = build({editDraft(c, draft, target), editDraft(c, draft, target),
                                           editDraft(c, c.record("r2", {c.owner("r2", "u3"), c.text("r2", "Bo")}), other)});
    ASSERT_EQ(payload.updates().size(), 1u);
    EXPECT_EQ(payload.updates()[0].record.uid(), "r2");
    EXPECT_EQ(payload.updates()[0].values.size(), 1u);
    ASSERT_EQ(payload.leftUnchanged().size(), 2u);
    EXPECT_EQ(payload.leftUnchanged()[0].first, "r1");
    ASSERT_EQ(payload.leftUnchanged()[0].second.size(), 1u) << "each field once";
    EXPECT_EQ(payload.leftUnchanged()[0].second[0]->uid(), "f-owner");
    EXPECT_EQ(payload.leftUnchanged()[1].first, "r2");
}

// A refill may only fill the listed fields of the listed records. Everything else in the drafts is
// dropped without an error.
TEST_F(AiCommitPayloadTest, ARefillCreatesNothingAndSkipsRecordsThatNoLongerNeedIt)
{
    ListedRefill refill;
    refill.records = {QStringLiteral("r1")};
    refill.fields = {QStringLiteral("f-city")};
    // Unreviewed on purpose: in an ordinary commit a chat alone would update such a record, so the
    // last draft below shows that a refill is stricter.
    const Record needs = c.record("r1", {c.text("r1", "Ada")}, {}, false);
    const Record done = c.record("r2", {c.text("r2", "Bo"), c.text("r2", "Bonn", "f-city")});
    // Of the four drafts, the new record and r2, which is not listed, fall away. The first edit of
    // r1 keeps Ulm and loses Ava. The last one brings only message $6, which is not added either,
    // leaving one value and one chat.
    const AiCommitPayload payload = build(
        {createDraft(c, c.record("n1", {c.text("n1", "New")})),
         editDraft(c, c.record("r1", {c.text("r1", "Ava"), c.text("r1", "Ulm", "f-city")}, {chatOf("!a:x", "$5")}), needs),
         editDraft(c, c.record("r2", {c.text("r2", "Köln", "f-city")}), done),
         editDraft(c, c.record("r1", {}, {chatOf("!a:x", "$6")}), needs)},
        &refill);
    EXPECT_TRUE(payload.records().empty());
    ASSERT_EQ(payload.updates().size(), 1u);
    EXPECT_EQ(payload.updates()[0].record.uid(), "r1");
    ASSERT_EQ(payload.updates()[0].values.size(), 1u) << "only the fields the refill fills";
    EXPECT_EQ(payload.updates()[0].values[0]->fieldUid(), "f-city");
    EXPECT_EQ(payload.updates()[0].chats.size(), 1u) << "chats alone never make a refill update";

    // A refill that lists nothing allows nothing, unlike a missing refill, which sets no limits.
    ListedRefill nobody;
    EXPECT_TRUE(build({createDraft(c, c.record("n1", {})), editDraft(c, c.record("r1", {c.text("r1", "X")}), needs)},
                      &nobody)
                    .isEmpty());
}

// Several drafts can name a contact that is not stored yet. It is sent a single time and tied to
// the first record that names it.
TEST_F(AiCommitPayloadTest, StagedContactsAreSentOnceWithTheirFirstRecord)
{
    staging.stage(QStringLiteral("k-new"), QStringLiteral("Nia"));
    const Record first = c.record("n1", {c.contact("n1", "k-new")});
    // Names one contact that was never staged and one that the first draft already brought.
    // Neither adds to the contacts to send, but both count as named.
    const Record second = c.record("n2", {c.people("n2", {QStringLiteral("k-stored"), QStringLiteral("k-new")})});
    const Record target = c.record("r1", {c.text("r1", "Ada")});
    const AiCommitPayload payload = build({createDraft(c, first), createDraft(c, second),
                                           editDraft(c, c.record("r1", {c.contact("r1", "k-stored")}), target)});
    ASSERT_EQ(payload.contacts().size(), 1u);
    EXPECT_EQ(payload.contactUids(), QStringList{"k-new"});
    EXPECT_EQ(payload.contacts()[0].originRecord, "n1");
    EXPECT_EQ(payload.namedContactUids(), (QSet<QString>{"k-new", "k-stored"}));
    EXPECT_EQ(payload.contactsJson()[0]["origin_record"], "n1");

    // A contact named only by an update's value takes the updated record as its origin.
    staging.stage(QStringLiteral("k-edit"), QStringLiteral("Eda"));
    const AiCommitPayload edit = build({editDraft(c, c.record("r1", {c.contact("r1", "k-edit")}), target)});
    ASSERT_EQ(edit.contacts().size(), 1u);
    EXPECT_EQ(edit.contacts()[0].originRecord, "r1");

    // Contacts do not make a commit by themselves: with no records and no updates the payload
    // counts as empty.
    const AiCommitPayload onlyContacts(std::vector<Record>{}, {}, payload.contacts(), {}, filter.sharedEnvironment());
    EXPECT_TRUE(onlyContacts.isEmpty());
}

// New files are those a created record holds and those an edit adds to its target. A file the
// target already had must not be uploaded again.
TEST_F(AiCommitPayloadTest, FilesCountOnceAndCopiesKeepWhatTheyShould)
{
    const Record target = c.record("r1", {c.files("r1", {QStringLiteral("org-1/leads/r1/a.png")}), c.text("r1", "Ada")});
    const Record created = c.record("n1", {c.files("n1", {QStringLiteral("org-1/leads/n1/b.png")})});
    // Gives b.png from the created record, then c.png from the edit; a.png is on the target
    // already. Records come before updates in the list.
    const AiCommitPayload payload = build(
        {createDraft(c, created),
         editDraft(c,
                   c.record("r1", {c.files("r1", {QStringLiteral("org-1/leads/r1/a.png"), QStringLiteral("org-1/leads/r1/c.png")}),
                                   c.text("r1", "Ava")}),
                   target)});
    std::vector<QString> paths;
    for (const auto& file : payload.newFiles())
        paths.push_back(file.path);
    EXPECT_EQ(paths, (std::vector<QString>{"org-1/leads/n1/b.png", "org-1/leads/r1/c.png"}));

    const AiCommitUpdate& update = payload.updates()[0];
    // Narrowing the values must narrow the base values with them: the name leaves both, while the
    // base time stays as it was.
    const AiCommitUpdate repeat = update.withValues({c.files("r1", {QStringLiteral("org-1/leads/r1/a.png")})});
    EXPECT_TRUE(repeat.addedFiles().empty()) << "the record's own files are not new";
    EXPECT_EQ(*repeat.baseValues, Json({{"f-files", (*update.baseValues)["f-files"]}})) << "only the kept fields";
    EXPECT_EQ(repeat.baseUpdatedAt, update.baseUpdatedAt);

    // Both lists are replaced by what is passed, so the empty first list removes the created
    // record. What was left unchanged carries over.
    const AiCommitPayload uploaded = payload.withUploaded({}, {repeat});
    EXPECT_TRUE(uploaded.records().empty());
    EXPECT_EQ(uploaded.updates().size(), 1u);
    EXPECT_EQ(uploaded.leftUnchanged().size(), payload.leftUnchanged().size());
}

// Compares the complete JSON of the three lists, so a renamed, added or missing key shows up even
// where no other test looks.
TEST_F(AiCommitPayloadTest, TheRequestListsMatchTheirGoldenFiles)
{
    staging.stage(QStringLiteral("k-new"), QStringLiteral("Nia"));
    // The reference is set on a copy of the data, which is then made into a record. The second
    // record has none, so the file covers both forms.
    Record::Make created = c.record("n1", {c.text("n1", "Ada"), c.contact("n1", "k-new"),
                                           c.files("n1", {QStringLiteral("org-1/leads/n1/card.png")})},
                                    {chatOf("!a:x", "$1")}, false, std::nullopt)
                               .data();
    created.reference = QStringLiteral("LD-12");
    // k-old was not staged, so it appears as a value here but not among the contacts.
    const Record unreferenced = c.record("n2", {c.people("n2", {QStringLiteral("k-old"), QStringLiteral("k-new")})});
    const Record target = c.record("r1", {c.text("r1", "Berlin", "f-city")}, {chatOf("!a:x", "$0")}, false);
    // The edit changes a city that had a value and adds a name that had none, which puts both
    // kinds of base value into the file.
    const AiCommitPayload payload = build(
        {createDraft(c, Record::make(std::move(created))), createDraft(c, unreferenced),
         editDraft(c, c.record("r1", {c.text("r1", "Bonn", "f-city"), c.text("r1", "Cy")}, {chatOf("!b:x", "$7")}),
                   target)});
    Json lists = Json::object();
    lists["p_records"] = payload.recordsJson();
    lists["p_updates"] = payload.updatesJson();
    lists["p_contacts"] = payload.contactsJson();
    EXPECT_EQ(lists, golden("commit_lists.json", lists));
}

// The environment is needed to convert values to JSON, so a null one has to fail at construction,
// with a message that names it, instead of later at the first conversion.
TEST(AiCommitPayloadEnvironment, APayloadWithoutTheCollectionEnvironmentIsNotBuilt)
{
    expectEachFailsNamingItsPorts({{[] { AiCommitPayload({}, {}, {}, {}, nullptr); },
                                    "AiCommitPayload needs the collection environment"}});
}

} // namespace
} // namespace pellum::test
