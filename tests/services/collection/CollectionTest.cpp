/*
 * Checks how collections, media policies and view preferences are read from JSON, changed by
 * copying and written back. Tests start from one small collection object, put a config or a broken
 * value into it, parse it with fromJson and look at the getters, the written text or the error.
 * Expected JSON is often compared as dumped text, so the order of keys and the absence of unset
 * ones count as part of the result. The tests share no mutable state and can run in any order.
 */
#include "CollectionFixtures.h"
#include "GoldenFile.h"

#include "core/errors/Errors.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionViewPreference.h"
#include "services/collection/models/MediaPolicy.h"

#include <gtest/gtest.h>

#include <QtCore/QUuid>

using namespace pellum;
using namespace pellum::collection;

namespace {

// A null config leaves the "config" key out altogether instead of writing it as null, so calling
// this without an argument tests a collection that has none. The id is given as the string "17",
// which the tests expect back as the number 17.
Json collectionJson(Json config = nullptr)
{
    Json out = Json::parse(R"({"uid":"c-1","id":"17","organisation":"org-1","prefix":"DL","name":"Deals","icon":null,
        "description":"A deal.","created_at":"2024-05-01T07:30:00.000Z","updated_at":null})");
    if (!config.is_null())
        out["config"] = std::move(config);
    return out;
}

// Tests rely on the uid the shared fixture builds from type and index: a date field with index 1
// gets "f-date-1", which is what "primary_field" must name.
Json field(const std::string& type, const std::string& name, int index)
{
    return test::fieldJson(type, name, index);
}

} // namespace

TEST(CollectionTest, WithoutConfig)
{
    const Collection c = Collection::fromJson(collectionJson());
    EXPECT_TRUE(c.fields().empty());
    EXPECT_TRUE(c.shareFormat().isEmpty());
    EXPECT_FALSE(c.primaryFieldUid());
    EXPECT_TRUE(c.media().isDefault());
    EXPECT_EQ(c.id(), 17);
    // The id and both times are read but not written. An unset primary field and a default media
    // policy are left out of config, while share_format and fields are written even when empty.
    EXPECT_EQ(c.toJson().dump(),
              R"({"uid":"c-1","organisation":"org-1","prefix":"DL","name":"Deals","icon":null,"description":"A deal.",)"
              R"("config":{"share_format":"","fields":[]}})");
}

TEST(CollectionTest, FieldsAreReadInIndexOrderWithKeysInThatOrder)
{
    Json config = Json::object();
    // Listed with indexes 2, 0, 1, so reading must sort before it makes keys. The number field
    // comes first and takes "name", the date gets "due", and the text field, whose name is then
    // taken, becomes "name_2".
    config["fields"] = Json::array({field("text", "Name", 2), field("number", "Name", 0), field("date", "Due", 1)});
    const Collection c = Collection::fromJson(collectionJson(config));
    ASSERT_EQ(c.fields().size(), 3u);
    EXPECT_EQ(c.fields()[0]->index(), 0);
    EXPECT_EQ(c.fields()[0]->key(), QStringLiteral("name"));
    EXPECT_EQ(c.fields()[1]->key(), QStringLiteral("due"));
    EXPECT_EQ(c.fields()[2]->key(), QStringLiteral("name_2"));
}

// The sort must be stable. With both indexes at 1, "first" stays ahead and keeps the plain key.
// The other gets "name_1", so the suffix is not a running count of duplicates: the second "Name"
// in the test above got 2.
TEST(CollectionTest, EqualIndexesKeepTheirListOrder)
{
    Json a = field("text", "Name", 1);
    a["uid"] = "first";
    Json b = field("text", "Name", 1);
    b["uid"] = "second";
    Json config = Json::object();
    config["fields"] = Json::array({a, b});
    const Collection c = Collection::fromJson(collectionJson(config));
    EXPECT_EQ(c.fields()[0]->uid(), QStringLiteral("first"));
    EXPECT_EQ(c.fields()[0]->key(), QStringLiteral("name"));
    EXPECT_EQ(c.fields()[1]->key(), QStringLiteral("name_1"));
}

TEST(CollectionTest, ShuffledFixtureWithAnUnknownKindRoundTrips)
{
    // Starts as a valid text field and only then changes its type, so the unknown kind is the one
    // unusual thing about it. Such a field must be kept with its own config, not rejected or
    // dropped.
    Json chart = field("text", "Revenue chart", 1);
    chart["type"] = "chart";
    chart["config"] = Json::parse(R"({"series":["amount"],"style":"bar"})");
    Json config = Json::object();
    config["share_format"] = "{name}";
    config["primary_field"] = "f-text-0";
    config["media"] = Json::parse(R"({"image":false})");
    config["fields"] = Json::array({field("price", "Amount", 3), chart, field("text", "Name", 0), field("date", "Closed", 2)});

    const Collection c = Collection::fromJson(collectionJson(config));
    // Four fields go in, but the chart is held apart in unknownFields. The known ones sort to Name
    // (0), Closed (2), Amount (3), so position 1 is "closed" although its index is 2.
    ASSERT_EQ(c.fields().size(), 3u);
    EXPECT_EQ(c.fields()[1]->key(), QStringLiteral("closed"));
    ASSERT_EQ(c.unknownFields().size(), 1u);
    EXPECT_FALSE(c.media().image);
    EXPECT_TRUE(c.media().audio);
    EXPECT_TRUE(c.media().pdf);
    test::expectGolden("collection_roundtrip.json", c.toJson());

    // Written back and read again, nothing is lost or changed.
    const Collection again = Collection::fromJson([&] {
        // toJson leaves these two out, so they are put back before reading again. Without the id
        // the equality check below would fail, because a missing id differs from 17. It is a
        // number here and a string in the fixture, and both forms must give the same id.
        Json j = c.toJson();
        j["created_at"] = "2024-05-01T07:30:00.000Z";
        j["id"] = 17;
        return j;
    }());
    EXPECT_TRUE(again == c);
    EXPECT_EQ(again.toJson().dump(), c.toJson().dump());
}

TEST(CollectionTest, FieldTimesAreWrittenInUtcWithMilliseconds)
{
    Json a = field("text", "Name", 0);
    // 09:30 at +02:00 is 07:30 in UTC, and the missing fraction is filled up to ".000". The second
    // time carries microseconds, and those six digits must survive instead of being cut to three.
    a["created_at"] = "2024-05-01T09:30:00+02:00";
    a["updated_at"] = "2024-05-02T07:30:00.123456Z";
    Json config = Json::object();
    config["fields"] = Json::array({a});
    const Json written = Collection::fromJson(collectionJson(config)).toJson()["config"]["fields"][0];
    EXPECT_EQ(written["created_at"], "2024-05-01T07:30:00.000Z");
    EXPECT_EQ(written["updated_at"], "2024-05-02T07:30:00.123456Z");
}

// One bad part makes the whole read throw FormatError, however deep it sits; no partly filled
// collection comes back.
TEST(CollectionTest, BadJsonFailsWholly)
{
    std::vector<Json> bad;
    bad.push_back(Json::parse(R"({"uid":5})"));
    Json noName = collectionJson();
    noName.erase("name");
    bad.push_back(noName);
    Json badTime = collectionJson();
    badTime["created_at"] = "2024-05-01 noon";
    bad.push_back(badTime);
    Json fieldsNotList = collectionJson(Json::parse(R"({"fields":{"a":1}})"));
    bad.push_back(fieldsNotList);
    Json fieldNotObject = collectionJson(Json::parse(R"({"fields":[1]})"));
    bad.push_back(fieldNotObject);
    // A field with no type at all is an error, unlike a field whose type is merely unknown, which
    // is kept.
    Json noType = field("text", "Name", 0);
    noType.erase("type");
    Json config = Json::object();
    config["fields"] = Json::array({noType});
    bad.push_back(collectionJson(config));
    Json badMedia = collectionJson(Json::parse(R"({"media":{"image":"no"}})"));
    bad.push_back(badMedia);
    for (const Json& json : bad)
        EXPECT_THROW(Collection::fromJson(json), FormatError) << json.dump();
}

TEST(CollectionTest, MakeNeedsAWorkspace)
{
    Collection::Make make;
    make.name = QStringLiteral("Deals");
    // Written as try and catch because the message text is checked too, which EXPECT_THROW alone
    // does not do. FAIL ends the test if make returns normally.
    try {
        Collection::make(make);
        FAIL() << "no error";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "A collection needs the workspace it belongs to");
    }
    make.organisation = QStringLiteral("given");
    const Collection c = Collection::make(make);
    EXPECT_EQ(c.organisation(), QStringLiteral("given"));
    EXPECT_EQ(QUuid::fromString(c.uid()).version(), QUuid::Random);
    EXPECT_TRUE(c.media().isDefault());
}

TEST(CollectionTest, CopyWithTellsPrimaryFieldNotGivenFromNone)
{
    Json config = Json::object();
    config["primary_field"] = "f-text-0";
    config["fields"] = Json::array({field("text", "Name", 0)});
    Json json = collectionJson(config);
    json["icon"] = "star";
    const Collection c = Collection::fromJson(json);
    // Taken before either copy is made, so the new updatedAt can be equal to it but not earlier.
    // The fixture's own updated_at is null, so a value there must come from copyWith.
    const auto before = utils::nowInstant();

    Collection::Changes describe;
    describe.description = QStringLiteral("Other");
    const Collection kept = c.copyWith(describe);
    EXPECT_EQ(kept.primaryFieldUid(), QStringLiteral("f-text-0"));
    EXPECT_EQ(kept.icon(), QStringLiteral("star"));
    ASSERT_TRUE(kept.updatedAt());
    EXPECT_GE(*kept.updatedAt(), before);
    EXPECT_EQ(kept.createdAt(), c.createdAt());
    EXPECT_EQ(kept.id(), c.id());

    Collection::Changes clear;
    // Assigning an empty optional counts as a given value of "none" and clears the primary field.
    // In the first copy the member was left untouched, which keeps "f-text-0".
    clear.primaryField = std::optional<QString>();
    const Collection cleared = c.copyWith(clear);
    EXPECT_FALSE(cleared.primaryFieldUid());
    EXPECT_EQ(cleared.icon(), QStringLiteral("star"));
    ASSERT_TRUE(cleared.updatedAt());
    EXPECT_GE(*cleared.updatedAt(), before);
    EXPECT_EQ(cleared.toJson()["config"].dump().find("primary_field"), std::string::npos);
}

TEST(CollectionTest, PrimaryField)
{
    Json config = Json::object();
    config["primary_field"] = "f-date-1";
    config["fields"] = Json::array({field("text", "Name", 0), field("date", "Due", 1)});
    const Collection c = Collection::fromJson(collectionJson(config));
    ASSERT_TRUE(c.primaryField());
    EXPECT_EQ(c.primaryField()->key(), QStringLiteral("due"));
    // A uid that matches no field gives no primary field instead of an error, the same result as a
    // collection without config.
    config["primary_field"] = "missing";
    EXPECT_FALSE(Collection::fromJson(collectionJson(config)).primaryField());
    EXPECT_FALSE(Collection::fromJson(collectionJson()).primaryField());
}

TEST(CollectionTest, SkipWhen)
{
    // The marker must start its line, after optional spaces, and match in case. In the first row
    // the third line counts, its text is trimmed, and the later "second" is ignored. A marker with
    // nothing after it still gives a set result, not nullopt.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"A deal.\nAdd when: won\n  Skip when: internal transfers  \nSkip when: second", "internal transfers"},
        {"A deal.\nskip when: x", std::nullopt},
        {"A deal. Skip when: x", std::nullopt},
        {"A deal.\nSkip when:", ""},
        {"", std::nullopt},
    };
    for (const auto& [description, expected] : cases) {
        Json json = collectionJson();
        json["description"] = description;
        const auto skip = Collection::fromJson(json).skipWhen();
        EXPECT_EQ(skip, expected ? std::optional(QString::fromUtf8(*expected)) : std::nullopt) << description;
    }
}

TEST(CollectionTest, EqualityAndHashTable)
{
    Json config = Json::object();
    config["fields"] = Json::array({field("text", "Name", 0)});
    const Json base = collectionJson(config);
    // Works on a fresh copy of base each time, so a case differs from c only in what its lambda
    // changes.
    auto changed = [&](auto change) {
        Json j = base;
        change(j);
        return Collection::fromJson(j);
    };
    const Collection c = Collection::fromJson(base);
    struct Case
    {
        const char* what;
        Collection other;
        bool equal;
    };
    const Case cases[] = {
        {"times", changed([](Json& j) { j["created_at"] = "2020-01-01T00:00:00Z"; j["updated_at"] = "2021-01-01T00:00:00Z"; }), true},
        {"id", changed([](Json& j) { j["id"] = 18; }), false},
        {"no id", changed([](Json& j) { j.erase("id"); }), false},
        {"name", changed([](Json& j) { j["name"] = "Other"; }), false},
        {"icon", changed([](Json& j) { j["icon"] = "star"; }), false},
        {"share format", changed([](Json& j) { j["config"]["share_format"] = "x"; }), false},
        {"media", changed([](Json& j) { j["config"]["media"] = Json::parse(R"({"pdf":false})"); }), false},
        {"field name", changed([](Json& j) { j["config"]["fields"][0]["name"] = "Title"; }), false},
        {"no fields", changed([](Json& j) { j["config"]["fields"] = Json::array(); }), false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c == k.other, k.equal) << k.what;
        EXPECT_EQ(k.other == c, k.equal) << k.what;
        // Equal collections must share a hash. Unequal ones could collide in principle, but these
        // samples are expected to differ, so dropping a member such as the name from the hash
        // shows up here.
        if (k.equal)
            EXPECT_EQ(c.hash(), k.other.hash()) << k.what;
        else
            EXPECT_NE(c.hash(), k.other.hash()) << k.what;
    }
    EXPECT_TRUE(c.matchesUid(QStringLiteral("c-1")));
    EXPECT_FALSE(c.matchesUid(QStringLiteral("c-2")));
    EXPECT_EQ(c.toString(), QStringLiteral("Collection(id: 17, uid: c-1, prefix: DL, name: Deals)"));
}

TEST(MediaPolicyTest, ReadWriteUnionCopy)
{
    const Json partial = Json::parse(R"({"image":false,"audio":null})");
    const MediaPolicy p = MediaPolicy::fromJson(&partial);
    // A null entry and a missing one both count as allowed, so only image is off. The extra
    // parentheses keep the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(p, (MediaPolicy{false, true, true}));
    EXPECT_EQ(p.toJson().dump(), R"({"image":false,"audio":true,"pdf":true})");
    // The argument is a pointer, so an absent key (nullptr) and a key holding JSON null can both
    // be passed. Either gives the default policy.
    EXPECT_TRUE(MediaPolicy::fromJson(nullptr).isDefault());
    const Json null = nullptr;
    EXPECT_TRUE(MediaPolicy::fromJson(&null).isDefault());

    const MediaPolicy images{true, false, false};
    const MediaPolicy pdfs{false, false, true};
    // The union allows a kind if either side does: image from the first, pdf from the second,
    // audio from neither.
    EXPECT_EQ(images.unite(pdfs), (MediaPolicy{true, false, true}));
    EXPECT_EQ(images.copyWith(true, std::nullopt, std::nullopt), (MediaPolicy{true, true, false}));
    EXPECT_EQ(p.toString(), QStringLiteral("MediaPolicy(image: false, audio: true, pdf: true)"));
    EXPECT_EQ(qHash(images), qHash(MediaPolicy{true, false, false}));
    EXPECT_NE(qHash(images), qHash(pdfs));
}

TEST(CollectionViewPreferenceTest, OnlySetEntriesAreWritten)
{
    CollectionViewPreference p;
    p.layout = QStringLiteral("gallery");
    EXPECT_EQ(p.toJson().dump(), R"({"layout":"gallery"})");
    // nullopt keeps what p had, so the layout stays "gallery" and only the hidden table columns
    // are added.
    const auto copy = p.copyWith(std::nullopt, std::nullopt, QStringList{QStringLiteral("chats")});
    EXPECT_EQ(copy.toJson().dump(), R"({"layout":"gallery","tableHidden":["chats"]})");
    // The input names galleryVisible before layout, but writing uses a fixed order with layout
    // first.
    const auto read = CollectionViewPreference::fromJson(Json::parse(R"({"galleryVisible":["recordId","f1"],"layout":"table"})"));
    EXPECT_EQ(read.toJson().dump(), R"({"layout":"table","galleryVisible":["recordId","f1"]})");
    EXPECT_EQ(CollectionViewPreference().toJson().dump(), "{}");
    // List entries must be strings; a number inside the list fails the read instead of being
    // skipped.
    EXPECT_THROW(CollectionViewPreference::fromJson(Json::parse(R"({"tableHidden":[1]})")), FormatError);
}
