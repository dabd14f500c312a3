/*
 * Checks how a record is read from backend JSON, changed, and turned back into what is pushed.
 * Most tests start from the same sample JSON, resolve its fields through the fixture's lookup, and
 * then edit either the JSON before reading or the record after it. What gets pushed depends on two
 * things the tests vary: whether the record has a seq_no, and which keys its dirty set holds. The
 * last two groups cover the chat entries of a record and the replies to push and review calls.
 */
#include "CollectionFixtures.h"
#include "GoldenFile.h"

#include "core/errors/Errors.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <map>

using namespace pellum;
using namespace pellum::collection;

namespace {

// Knows exactly two text fields, f1 and f2. The sample record has one value for each, so a test
// that needs an unknown or additional field has to name another uid.
class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FieldKeyCache keys;
        for (const char* uid : {"f1", "f2"}) {
            Json json = test::fieldJson("text", uid);
            // The uid is written into the JSON so that the field's own uid and its key in the map
            // agree; lookup() searches by that key.
            json["uid"] = uid;
            fields[uid] = SchemaField::fromJson(json, keys);
        }
    }

    Record::FieldLookup lookup() const
    {
        // The function captures this, so it must not be used after the fixture is gone. An unknown
        // uid throws instead of returning null, and reading a record with such a value depends on
        // that being handled.
        return [this](const QString& uid) -> SchemaFieldPtr {
            const auto it = fields.find(uid.toStdString());
            if (it == fields.end())
                throw StateError("Field not found: " + uid.toStdString());
            return it->second;
        };
    }

    Json recordJson() const
    {
        // A fresh object is parsed on each call, so a test may erase or overwrite keys freely.
        // There is a seq_no, which makes the record count as held by the backend, and no reviewed
        // key, which reads as reviewed.
        return Json::parse(R"({
            "uid": "r1", "id": "11", "seq_no": 4, "reference": "DL-1", "organisation": "org-1", "collection": "c-1",
            "created_at": "2024-05-01T07:30:00.000Z", "updated_at": null, "created_by": "u1", "updated_by": null,
            "deleted_on": null, "run": "run-1", "conversation": null,
            "chats": [{"room_id": "!a", "event_id": "$e", "team_member_uid": "u1", "created_at": "2024-05-01T07:30:00Z"}],
            "collection_record_field_values": [
              {"id": 1, "entity": "r1", "field": "f1", "created_at": "2024-05-01T07:30:00Z", "value": {"field": "f1", "string": "one"}},
              {"id": 2, "entity": "r1", "field": "f2", "created_at": "2024-05-01T07:30:00Z", "value": {"field": "f2", "string": "two"}}
            ]})");
    }

    std::map<std::string, SchemaFieldPtr> fields;
    //! The records' values are texts, which take nothing from their environment.
    const CollectionEnvironment plain;
};

// Lists what a push would carry under the names the dirty set uses: field uids first, then
// __reference and __chats. Callers compare whole lists, so this order is part of the expectation.
QStringList pushedKeys(const Record& record, const CollectionEnvironment& environment)
{
    QStringList keys;
    for (const auto& value : record.pushValues(environment))
        keys << QString::fromStdString(value["field"].get<std::string>());
    // Presence of the key is what counts here: a part that is not to be sent is left out of the
    // head altogether.
    const Json head = record.toPushJson();
    if (head.contains("reference"))
        keys << QStringLiteral("__reference");
    if (head.contains("chats"))
        keys << QStringLiteral("__chats");
    return keys;
}

} // namespace

TEST_F(RecordTest, ReadsTheBackendRecord)
{
    const Record r = Record::fromJson(recordJson(), lookup());
    // The backend sends the id as the text "11"; it is read as a number.
    EXPECT_EQ(r.data().id, 11);
    EXPECT_EQ(r.data().seqNo, 4);
    EXPECT_TRUE(r.data().reviewed);
    EXPECT_EQ(r.values().size(), 2u);
    EXPECT_EQ(r.chats().size(), 1u);
    EXPECT_TRUE(r.isOnServer());
    // The sample without a reviewed key was read as reviewed above, so only an explicit false
    // makes a draft.
    Json draft = recordJson();
    draft["reviewed"] = false;
    EXPECT_FALSE(Record::fromJson(draft, lookup()).data().reviewed);
    // One required key is removed at a time from a new copy, so a failure points to that key
    // alone.
    for (const char* key : {"uid", "organisation", "collection", "created_at"}) {
        Json bad = recordJson();
        bad.erase(key);
        EXPECT_THROW(Record::fromJson(bad, lookup()), FormatError) << key;
    }
}

TEST_F(RecordTest, AValueOfAnUnknownFieldIsSkippedAndTheRecordKept)
{
    Json json = recordJson();
    // Only the field of the outer entry changes. The lookup throws for "gone", which costs the
    // record this one value and leaves f1 in place.
    json["collection_record_field_values"][1]["field"] = "gone";
    const Record r = Record::fromJson(json, lookup());
    ASSERT_EQ(r.values().size(), 1u);
    EXPECT_EQ(r.values()[0]->fieldUid(), QStringLiteral("f1"));
}

TEST_F(RecordTest, SendRuleTable)
{
    // The dirty set has three states: no value means changes are not tracked, an empty set means
    // nothing changed, and a filled set names the changed keys.
    struct Case
    {
        bool seqNo;
        std::optional<QSet<QString>> dirty;
        QStringList pushed;
    };
    // Without a seq_no everything is sent, even though only f1 is dirty. With one, an untracked
    // record also sends everything, an empty set sends nothing, and f1 with __chats sends just
    // these two, leaving out f2 and the reference.
    const Case cases[] = {
        {false, QSet<QString>{QStringLiteral("f1")}, {"f1", "f2", "__reference", "__chats"}},
        {true, std::nullopt, {"f1", "f2", "__reference", "__chats"}},
        {true, QSet<QString>{}, {}},
        {true, QSet<QString>{QStringLiteral("f1"), QStringLiteral("__chats")}, {"f1", "__chats"}},
    };
    for (const Case& c : cases) {
        Json json = recordJson();
        // Removing seq_no is what turns the record into one the backend does not hold yet; the id
        // stays and makes no difference to isOnServer.
        if (!c.seqNo)
            json.erase("seq_no");
        Record r = Record::fromJson(json, lookup());
        r.setDirtyFields(c.dirty);
        EXPECT_EQ(pushedKeys(r, plain), c.pushed) << c.pushed.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(r.isOnServer(), c.seqNo);
    }
}

TEST_F(RecordTest, AClearedFieldIsPushedAsNullOnlyWhenTracked)
{
    Json json = recordJson();
    // Index 1 is the entry of f2, so the record is left with the value of f1 alone.
    json["collection_record_field_values"].erase(1);
    Record r = Record::fromJson(json, lookup());
    // f2 was cleared: its uid is dirty but the record holds no value for it.
    r.setDirtyFields(QSet<QString>{QStringLiteral("f2"), QStringLiteral("f1"), QStringLiteral("__reference")});
    // Three keys are dirty but two entries come out, since __reference belongs to the head and not
    // to the values. The held value f1 comes first and the null for f2 follows, whatever the order
    // in the set.
    const Json values = r.pushValues(plain);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]["field"], "f1");
    EXPECT_EQ(values[0]["value"]["string"], "one");
    // Comparing the dumped text also pins the order of the keys, and that value is an explicit
    // null and not left out.
    EXPECT_EQ(values[1].dump(), R"({"field":"f2","value":null})");
    // Untracked changes or a record the backend does not hold yet: nothing to clear.
    r.setDirtyFields(std::nullopt);
    EXPECT_EQ(r.pushValues(plain).size(), 1u);
    json.erase("seq_no");
    Record fresh = Record::fromJson(json, lookup());
    // f2 is dirty and has no value here too, but without a seq_no only f1 is sent, with no null
    // for f2.
    fresh.setDirtyFields(QSet<QString>{QStringLiteral("f2")});
    EXPECT_EQ(fresh.pushValues(plain).size(), 1u);
}

TEST_F(RecordTest, FindsItsCollectionAndMembers)
{
    test::TestCollectionEnvironment env;
    // The uid has to be c-1, the collection named in the sample JSON, or the lookup by name below
    // would fail.
    env.change([](CollectionEnvironment& changed) {
        changed.collections = [] {
            Collection::Make make;
            make.uid = QStringLiteral("c-1");
            make.name = QStringLiteral("Deals");
            make.organisation = QStringLiteral("org-1");
            return std::vector<Collection>{Collection::make(make)};
        };
    });
    env.useFakes();
    const CollectionEnvironment& environment = env.environment();
    Record r = Record::fromJson(recordJson(), lookup());
    EXPECT_EQ(r.collection(environment).name(), QStringLiteral("Deals"));
    ASSERT_TRUE(r.createdBy(environment));
    EXPECT_EQ(r.createdBy(environment)->users.fullName, QStringLiteral("Ben Ito"));
    // The sample has a null updated_by, so there is no member to look up.
    EXPECT_FALSE(r.updatedBy(environment));
    // A missing member and a missing collection are treated differently: the unknown user gives an
    // empty result, the unknown collection throws.
    Record::Make other = r.data();
    other.collection = QStringLiteral("c-9");
    other.updatedByUid = QStringLiteral("nobody");
    const Record elsewhere = Record::make(other);
    EXPECT_FALSE(elsewhere.updatedBy(environment));
    // The exception is caught by hand because its text, with the uid in it, is checked as well.
    try {
        elsewhere.collection(environment);
        ADD_FAILURE() << "no failure";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "Collection with uid c-9 not found.");
    }
}

TEST_F(RecordTest, PushPayloadGolden)
{
    const Record r = Record::fromJson(recordJson(), lookup());
    // Puts the three parts of a push side by side under their parameter names. p_expect_exists
    // comes from isOnServer and is true here, as the sample has seq_no 4.
    Json payload = Json::object();
    payload["p_record"] = r.toPushJson();
    payload["p_values"] = r.pushValues(plain);
    payload["p_expect_exists"] = r.isOnServer();
    test::expectGolden("record_push.json", payload);
}

TEST_F(RecordTest, SetUpdatedStampsOnlyChangedValuesOnCopies)
{
    const Record stored = Record::fromJson(recordJson(), lookup());
    Record::Make edit = stored.data();
    // The run is changed and the id dropped to see which of the two setUpdated takes back from the
    // stored record: the run returns to run-1, the id stays empty.
    edit.run = QStringLiteral("other-run");
    edit.id.reset();
    // The copied Make holds the same value objects as the stored record, so stamping one in place
    // would show up in both.
    const FieldValuePtr shared = stored.values()[1];
    // The new object keeps the common part of the old one and differs only in its text, which
    // makes it a changed value and not an added one.
    edit.values[0] = std::make_shared<TextFieldValue>(stored.values()[0]->common(), QStringLiteral("changed"));
    FieldValue::Common added = shared->common();
    added.field = fields.at("f1");
    // A third field is built here because f3 is not among the fixture's fields. Its value has no
    // counterpart in the stored record.
    Json extra = test::fieldJson("text", "f3");
    extra["uid"] = "f3";
    FieldKeyCache keys;
    added.field = SchemaField::fromJson(extra, keys);
    edit.values.push_back(std::make_shared<TextFieldValue>(added, QStringLiteral("new")));
    edit.uid = stored.uid();
    edit.organisationId = stored.organisationId();
    Record edited = Record::make(edit);

    edited.setUpdated(stored, QStringLiteral("editor"));
    EXPECT_FALSE(edited.data().id);
    EXPECT_EQ(edited.data().run, QStringLiteral("run-1"));
    EXPECT_EQ(edited.data().updatedByUid, QStringLiteral("editor"));
    ASSERT_TRUE(edited.data().updatedAt);
    // The changed value gets the same instant as the record. The untouched second value and the
    // newly added third one get none.
    EXPECT_EQ(edited.values()[0]->updatedAt(), edited.data().updatedAt);
    EXPECT_FALSE(edited.values()[1]->updatedAt());
    EXPECT_FALSE(edited.values()[2]->updatedAt());
    // The stored record still holds its own, unstamped value objects.
    EXPECT_FALSE(stored.values()[0]->updatedAt());
    EXPECT_FALSE(shared->updatedAt());
}

TEST_F(RecordTest, AsDeletedKeysOnId)
{
    Record withId = Record::fromJson(recordJson(), lookup());
    withId.setDirtyFields(QSet<QString>{QStringLiteral("f1")});
    const Record deleted = withId.asDeleted();
    // The id is dropped and the dirty set emptied, so no field, reference or chat is pushed; the
    // deletion travels in the head as deleted_on.
    EXPECT_FALSE(deleted.data().id);
    ASSERT_TRUE(deleted.data().deletedOn);
    EXPECT_EQ(deleted.data().dirtyFields, QSet<QString>());
    EXPECT_EQ(pushedKeys(deleted, plain), QStringList());
    EXPECT_FALSE(deleted.toPushJson()["deleted_on"].is_null());
    // Deleted again, the first time stays and without an id the dirty set is kept.
    Record again = deleted;
    // The copy has no id any more, which is the case where asDeleted leaves the dirty set alone.
    again.setDirtyFields(QSet<QString>{QStringLiteral("f2")});
    const Record twice = again.asDeleted();
    EXPECT_EQ(twice.data().deletedOn, deleted.data().deletedOn);
    EXPECT_EQ(twice.data().dirtyFields, QSet<QString>{QStringLiteral("f2")});
}

TEST_F(RecordTest, EqualityIgnoresOnlyLocalRev)
{
    const Record a = Record::fromJson(recordJson(), lookup());
    Record b = Record::fromJson(recordJson(), lookup());
    // The revision differs between a and b, yet they must be equal and so must share a hash.
    b.setLocalRev(5);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    Record c = b;
    // c still has revision 5 as well, but the dirty set is what makes it unequal to a.
    c.setDirtyFields(QSet<QString>{QStringLiteral("f1")});
    EXPECT_FALSE(a == c);
    Record d = a;
    // The sample already has the creator u1, and naming someone else must leave the record equal
    // to a.
    d.setCreated(QStringLiteral("someone"));
    EXPECT_TRUE(a == d);
    EXPECT_EQ(a.toString(), QStringLiteral("Record(id: 11, seqNo: 4, uid: r1, collection: c-1, orgUid: org-1)"));
}

TEST_F(RecordTest, MakingNeedsAWorkspace)
{
    Record::Make make;
    make.collection = QStringLiteral("c-1");
    // A collection alone is not enough; the organisation has to be given before a record can be
    // made.
    EXPECT_THROW(Record::make(make), ArgumentError);
    make.organisationId = QStringLiteral("org-9");
    const Record r = Record::make(make);
    // No uid was given, so make has generated a random one.
    EXPECT_EQ(QUuid::fromString(r.uid()).version(), QUuid::Random);
    EXPECT_FALSE(r.isOnServer());
}

TEST(RecordChatTest, WritesNullUpdatedAt)
{
    // 09:30 at an offset of +02:00 is written back as 07:30 in UTC with milliseconds. The missing
    // updated_at becomes an explicit null.
    const RecordChat chat = RecordChat::fromJson(
        Json::parse(R"({"room_id":"!a","event_id":"$e","team_member_uid":"u1","created_at":"2024-05-01T09:30:00+02:00"})"));
    EXPECT_EQ(chat.toJson().dump(),
              R"({"room_id":"!a","event_id":"$e","team_member_uid":"u1","created_at":"2024-05-01T07:30:00.000Z","updated_at":null})");
    EXPECT_THROW(RecordChat::fromJson(Json::parse(R"({"room_id":"!a"})")), FormatError);
}

TEST(RecordResultTest, PushAndReviewReplies)
{
    const auto pushed = RecordPushResult::fromJson(Json::parse(R"({"uid":"r1","outcome":"updated","record":{"uid":"r1"}})"));
    EXPECT_EQ(pushed.outcome, RecordPushOutcome::updated);
    ASSERT_TRUE(pushed.record);
    EXPECT_EQ(toString(pushed.outcome), QStringLiteral("RecordPushOutcome.updated"));
    // A null record is accepted in a reply and leaves the member empty, while a numeric uid or the
    // outcome "lost" ends in a FormatError.
    EXPECT_FALSE(RecordPushResult::fromJson(Json::parse(R"({"uid":"r1","outcome":"gone","record":null})")).record);
    EXPECT_THROW(RecordPushResult::fromJson(Json::parse(R"({"uid":1,"outcome":"gone"})")), FormatError);
    EXPECT_THROW(RecordPushResult::fromJson(Json::parse(R"({"uid":"r1","outcome":"lost"})")), FormatError);
    const auto review = RecordReviewResult::fromJson(Json::parse(R"({"uid":"r1","outcome":"already","record":null})"));
    EXPECT_EQ(review.outcome, RecordReviewOutcome::already);
    EXPECT_EQ(toString(review.outcome), QStringLiteral("RecordReviewOutcome.already"));
}
