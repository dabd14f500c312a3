#include "core/errors/Errors.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/extraction/models/AiRecordChange.h"
#include "tests/services/extraction/CommitTestSupport.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using namespace extraction;
using collection::FieldValuePtr;

//! One proposed value as the backend keeps it inside a change's record object.
Json entryOf(const FieldValuePtr& value, const collection::CollectionEnvironment& environment)
{
    Json entry = Json::object();
    entry["field"] = value->fieldUid().toStdString();
    entry["entity"] = value->entity().toStdString();
    entry["created_at"] = "2024-02-01T10:00:00.000Z";
    entry["value"] = value->toRemoteJson(environment);
    return entry;
}

Json changeRow(Json values, Json chats = Json::array(), Json base = nullptr)
{
    Json row = Json::object();
    row["id"] = 42;
    row["uid"] = "ch-1";
    row["organisation"] = "org-1";
    row["collection"] = "leads";
    row["run"] = "run-1";
    row["conversation"] = nullptr;
    row["record_uid"] = "r1";
    row["record"] = {{"collection_record_field_values", std::move(values)}, {"chats", std::move(chats)}, {"note", "kept"}};
    row["base_values"] = std::move(base);
    row["status"] = "pending";
    row["created_by"] = "u1";
    row["created_at"] = "2024-02-01T10:00:00.000Z";
    row["updated_at"] = "2024-02-01T10:05:00.000Z";
    return row;
}

Json chatJson(const char* room, const char* event)
{
    return chatOf(room, event).toJson();
}

class AiRecordChangeTest : public ::testing::Test
{
protected:
    CommitCollection c;
    //! The changes' values are texts, contacts and people, which take nothing from it.
    const collection::CollectionEnvironment plain;
};

TEST_F(AiRecordChangeTest, ARowWithoutOptionalKeysReadsWithDefaultsAndWritesSeventeenKeysWithNulls)
{
    Json row = Json::parse(R"({"uid":"ch-1","organisation":"org-1","collection":"leads","record_uid":"r1",
                               "id":"9007199254740993","record":null,"created_at":"2024-02-01T10:00:00Z"})");
    const AiRecordChange change = AiRecordChange::fromJson(row);
    EXPECT_EQ(change.id(), 9007199254740993LL);
    EXPECT_EQ(change.status(), AiRecordChangeStatus::pending);
    EXPECT_FALSE(change.autoAccepted());
    EXPECT_TRUE(change.record().is_object());
    EXPECT_TRUE(change.record().empty());
    EXPECT_EQ(change.baseValues(), nullptr);
    EXPECT_TRUE(change.valuesIn(c.collection()).empty());
    EXPECT_TRUE(change.chats().empty());
    EXPECT_TRUE(change.roomIds().isEmpty());

    const Json sent = change.toRemoteJson();
    std::vector<std::string> keys;
    for (auto it = sent.begin(); it != sent.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"uid", "organisation", "collection", "run", "conversation", "record_uid",
                                              "record", "base_values", "base_updated_at", "report", "status",
                                              "auto_accepted", "error", "reviewed_at", "reviewed_by", "created_by",
                                              "updated_by"}));
    EXPECT_TRUE(sent["reviewed_at"].is_null());
    EXPECT_TRUE(sent["base_values"].is_null());
    EXPECT_EQ(sent["status"], "pending");
    EXPECT_EQ(sent["record"], Json::object());

    row["status"] = "approved";
    EXPECT_EQ(AiRecordChange::fromJson(row).status(), AiRecordChangeStatus::pending);
    row["status"] = "rejected";
    row["reviewed_at"] = "2024-02-02T08:00:00.250Z";
    const AiRecordChange rejected = AiRecordChange::fromJson(row);
    EXPECT_EQ(rejected.status(), AiRecordChangeStatus::rejected);
    EXPECT_EQ(rejected.toRemoteJson()["reviewed_at"], "2024-02-02T08:00:00.250Z");
    EXPECT_EQ(toString(rejected.status()), "AiRecordChangeStatus.rejected");
}

TEST_F(AiRecordChangeTest, RowsThatCannotBeReadFailWithAFormatError)
{
    const Json good = changeRow(Json::array());
    ASSERT_NO_THROW(AiRecordChange::fromJson(good));
    struct Case
    {
        const char* key;
        Json value;
    };
    const std::vector<Case> cases = {
        {"uid", nullptr},           {"organisation", 5},        {"collection", nullptr},
        {"record_uid", Json::array()}, {"created_at", nullptr},  {"created_at", "yesterday"},
        {"updated_at", "soon"},     {"id", "x"},                {"record", Json::array()},
        {"base_values", "{}"},      {"base_updated_at", 17},
    };
    for (const Case& bad : cases) {
        Json row = good;
        if (bad.value.is_null() && std::string(bad.key) != "record")
            row.erase(bad.key);
        else
            row[bad.key] = bad.value;
        EXPECT_THROW(AiRecordChange::fromJson(row), FormatError) << bad.key << " = " << bad.value.dump();
    }
    EXPECT_THROW(AiRecordChange::fromJson(Json::array()), FormatError);
}

TEST_F(AiRecordChangeTest, ApplyingKeepsTheRecordsOrderReplacesInPlaceAndAppendsNewFieldsAndChats)
{
    const auto a = c.text("r1", "Ada");
    const auto b = c.text("r1", "Berlin", "f-city");
    const collection::Record record = c.record("r1", {a, b}, {chatOf("!room:x", "$1")});
    const auto bNew = c.text("r1", "Bonn", "f-city");
    const auto contact = c.contact("r1", "k1");
    const AiRecordChange change = AiRecordChange::fromJson(
        changeRow(Json::array({entryOf(bNew, plain), entryOf(contact, plain)}),
                  Json::array({chatJson("!room:x", "$1"), chatJson("!room:x", "$2"), chatJson("!room:x", "$2")})));

    const collection::Record applied = change.applyTo(record, c.collection());
    ASSERT_EQ(applied.values().size(), 3u);
    EXPECT_EQ(*applied.values()[0], *a);
    EXPECT_EQ(*applied.values()[1], *bNew);
    EXPECT_EQ(*applied.values()[2], *contact);
    ASSERT_EQ(applied.chats().size(), 2u);
    EXPECT_EQ(applied.chats()[1].eventId, "$2");
    EXPECT_EQ(applied.uid(), record.uid());
    EXPECT_EQ(applied.data().seqNo, record.data().seqNo);
    EXPECT_EQ(applied.data().updatedAt, record.data().updatedAt);
    EXPECT_FALSE(applied.data().pendingReview);
    EXPECT_FALSE(applied.data().dirtyFields);
    EXPECT_EQ(change.roomIds(), QSet<QString>{QStringLiteral("!room:x")});

    // A field the collection no longer has is skipped; a later value for a field wins.
    Json gone = entryOf(bNew, plain);
    gone["field"] = "f-removed";
    const auto bLater = c.text("r1", "Bremen", "f-city");
    const AiRecordChange twice =
        AiRecordChange::fromJson(changeRow(Json::array({entryOf(bNew, plain), gone, entryOf(bLater, plain)})));
    EXPECT_EQ(twice.valuesIn(c.collection()).size(), 2u);
    const collection::Record replaced = twice.applyTo(record, c.collection());
    ASSERT_EQ(replaced.values().size(), 2u);
    EXPECT_EQ(*replaced.values()[1], *bLater);
}

TEST_F(AiRecordChangeTest, BrokenProposalsFailTheReadsThatNeedThem)
{
    Json row = changeRow(Json::array());
    row["record"]["collection_record_field_values"] = "not a list";
    row["record"]["chats"] = Json::array({"not an object", {{"room_id", 5}}, {{"room_id", "!ok:x"}}});
    const AiRecordChange change = AiRecordChange::fromJson(row);
    EXPECT_THROW(change.valuesIn(c.collection()), FormatError);
    EXPECT_THROW(change.chats(), FormatError);
    EXPECT_EQ(change.roomIds(), QSet<QString>{QStringLiteral("!ok:x")}) << "never fails, skips what it cannot read";

    Json entry = entryOf(c.text("r1", "Ada"), plain);
    entry.erase("created_at");
    const AiRecordChange missing = AiRecordChange::fromJson(changeRow(Json::array({entry})));
    EXPECT_THROW(missing.changesAgainst(c.collection(), c.record("r1", {}), plain), FormatError);
    const AiRecordChange notObject = AiRecordChange::fromJson(changeRow(Json::array({"text"})));
    EXPECT_THROW(notObject.valuesIn(c.collection()), FormatError);
}

TEST_F(AiRecordChangeTest, ComparisonWithoutBaseValuesShowsNoDraftState)
{
    const auto proposed = c.text("r1", "Bonn", "f-city");
    const AiRecordChange change = AiRecordChange::fromJson(changeRow(Json::array({entryOf(proposed, plain)})));
    const auto rows = change.changesAgainst(c.collection(), c.record("r1", {c.text("r1", "Berlin", "f-city")}), plain);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].field->uid(), "f-city");
    EXPECT_EQ(*rows[0].proposed, *proposed);
    EXPECT_FALSE(rows[0].before);
    EXPECT_FALSE(rows[0].changedSinceDraft);
    EXPECT_FALSE(rows[0].current);
    EXPECT_FALSE(change.isStaleAgainst(c.record("r1", {}), plain));
}

TEST_F(AiRecordChangeTest, ABaseOfNothingAgainstARecordThatNowHoldsTheFieldIsAChange)
{
    const auto proposed = c.text("r1", "Bonn", "f-city");
    const auto now = c.text("r1", "Köln", "f-city");
    const AiRecordChange change =
        AiRecordChange::fromJson(changeRow(Json::array({entryOf(proposed, plain)}), Json::array(), {{"f-city", nullptr}}));
    const collection::Record record = c.record("r1", {now});
    const auto rows = change.changesAgainst(c.collection(), record, plain);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].changedSinceDraft);
    ASSERT_TRUE(rows[0].current);
    EXPECT_EQ(*rows[0].current, *now);
    EXPECT_FALSE(rows[0].before);
    EXPECT_TRUE(change.isStaleAgainst(record, plain));
    EXPECT_FALSE(change.isStaleAgainst(c.record("r1", {}), plain)) << "still empty, as at drafting";
}

TEST_F(AiRecordChangeTest, ABaseValueIsComparedDeeplyKeyOrderIgnoredListOrderKept)
{
    const auto held = c.people("r1", {QStringLiteral("k1"), QStringLiteral("k2")});
    Json reordered = Json::object();
    const Json remote = held->toRemoteJson(plain);
    for (auto it = remote.rbegin(); it != remote.rend(); ++it)
        reordered[it.key()] = it.value();
    ASSERT_NE(reordered.dump(), remote.dump());
    const auto proposed = c.people("r1", {QStringLiteral("k3")});
    const AiRecordChange same =
        AiRecordChange::fromJson(changeRow(Json::array({entryOf(proposed, plain)}), Json::array(),
                                           {{"f-people", reordered}}));
    const collection::Record record = c.record("r1", {held});
    EXPECT_FALSE(same.isStaleAgainst(record, plain));
    const auto rows = same.changesAgainst(c.collection(), record, plain);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].changedSinceDraft);
    ASSERT_TRUE(rows[0].before);
    EXPECT_EQ(*rows[0].before, *held);

    Json swapped = remote;
    for (auto& element : swapped.items())
        if (element.value().is_array())
            std::reverse(element.value().begin(), element.value().end());
    const AiRecordChange moved =
        AiRecordChange::fromJson(changeRow(Json::array({entryOf(proposed, plain)}), Json::array(),
                                           {{"f-people", swapped}}));
    EXPECT_TRUE(moved.isStaleAgainst(record, plain));
}

TEST(JsonDeepEqualsTest, ComparesAsTheBackendDoes)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {R"({"a":1,"b":[1,2]})", R"({"b":[1,2],"a":1})", true},
        {R"({"a":1})", R"({"a":1.0})", true},
        {R"([1,2])", R"([2,1])", false},
        {R"({"a":null})", R"({})", false},
        {R"(null)", R"(0)", false},
        {R"({"a":{"x":"1"}})", R"({"a":{"x":1}})", false},
        {R"({"a":1,"b":2})", R"({"a":1})", false},
        {R"(true)", R"(1)", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(jsonDeepEquals(Json::parse(test.a), Json::parse(test.b)), test.equal) << test.a << " vs " << test.b;
}

TEST_F(AiRecordChangeTest, EditedCopiesLeaveTheSharedRecordObjectAlone)
{
    const auto name = c.text("r1", "Ada");
    const auto city = c.text("r1", "Bonn", "f-city");
    const Json base = {{"f-name", nullptr}, {"f-city", c.text("r1", "Berlin", "f-city")->toRemoteJson(plain)}};
    const AiRecordChange change =
        AiRecordChange::fromJson(changeRow(Json::array({entryOf(name, plain), entryOf(city, plain)}), Json::array(), base));
    const Json before = change.record();

    const auto withoutName = change.without(QStringLiteral("f-name"));
    ASSERT_TRUE(withoutName);
    EXPECT_EQ(withoutName->record()["collection_record_field_values"].size(), 1u);
    EXPECT_EQ(withoutName->record()["note"], "kept");
    EXPECT_EQ(*withoutName->baseValues(), Json({{"f-city", base["f-city"]}}));
    EXPECT_EQ(*withoutName, change) << "uid, id, status and update time are kept";
    EXPECT_FALSE(withoutName->without(QStringLiteral("f-city"))) << "no value would be left";

    const auto renamed = c.text("r1", "Ava");
    const AiRecordChange edited = change.withValue(*renamed, plain);
    EXPECT_EQ(edited.record()["collection_record_field_values"][0]["value"], renamed->toRemoteJson(plain));
    EXPECT_EQ(edited.record()["collection_record_field_values"][0]["entity"], "r1");
    EXPECT_EQ(*edited.baseValues(), base);
    const AiRecordChange untouched = change.withValue(*c.contact("r1", "k9"), plain);
    EXPECT_EQ(untouched.record(), change.record());
    EXPECT_EQ(change.record(), before);
    EXPECT_EQ(*change.baseValues(), base);

    const AiRecordChange noBase =
        AiRecordChange::fromJson(changeRow(Json::array({entryOf(name, plain), entryOf(city, plain)})));
    EXPECT_EQ(noBase.without(QStringLiteral("f-name"))->baseValues(), nullptr);
}

TEST_F(AiRecordChangeTest, StampsReviewOwnershipAndIdentity)
{
    AiRecordChange change = AiRecordChange::fromJson(changeRow(Json::array()));
    change.setCreated(QStringLiteral("u2"));
    EXPECT_EQ(change.updatedBy(), "u2");
    EXPECT_EQ(change.createdBy(), "u1") << "the creator stays the backend's";
    change.setCreated(QStringLiteral("u3"));
    EXPECT_EQ(change.updatedBy(), "u2");

    const AiRecordChange pushed = change;
    change.setUpdated(std::nullopt, atSecond(1800000000));
    EXPECT_FALSE(change.id());
    EXPECT_EQ(change.updatedAt(), atSecond(1800000000));
    EXPECT_EQ(change.updatedBy(), "u2");
    change.setUpdated(QStringLiteral("u4"), atSecond(1800000001));
    EXPECT_EQ(change.updatedBy(), "u4");
    EXPECT_NE(change, pushed);
    EXPECT_EQ(pushed, AiRecordChange::fromJson(changeRow(Json::array())));
    EXPECT_EQ(pushed.hash(), AiRecordChange::fromJson(changeRow(Json::array())).hash());
    EXPECT_EQ(pushed.toString(), "AiRecordChange(uid: ch-1, record: r1, status: pending)");

    EXPECT_TRUE(pushed.isUnreviewedBy(QStringLiteral("u1")));
    EXPECT_FALSE(pushed.isUnreviewedBy(QStringLiteral("u2")));
    EXPECT_FALSE(pushed.isUnreviewedBy(std::nullopt));
    AiRecordChange failed = pushed;
    failed.setStatus(AiRecordChangeStatus::failed);
    EXPECT_TRUE(failed.isUnreviewedBy(QStringLiteral("u1")));
    failed.setStatus(AiRecordChangeStatus::saved);
    EXPECT_FALSE(failed.isUnreviewedBy(QStringLiteral("u1")));
}

} // namespace
} // namespace pellum::test
