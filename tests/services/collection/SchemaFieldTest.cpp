/*
 * Exercises schema fields from JSON to object and back: a field is read, then written out, copied,
 * compared, hashed or asked for a schema. Many expectations compare compact JSON text, so key
 * order, omitted keys and filled-in defaults count as much as the values. The table-driven tests
 * run one loop over their rows and attach a trace or message that names the failing row. Each test
 * builds its own fields, so no state passes between tests. Fields are held through pointers to
 * const, so a change yields a new object and the old one keeps its values.
 */
#include "CollectionFixtures.h"

#include "core/errors/Errors.h"
#include "core/utils/JsonSchema.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/schema_fields/BooleanSchemaField.h"
#include "services/collection/models/schema_fields/ContactSchemaFields.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/OptionsSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::collection;
using pellum::test::fieldJson;
using pellum::test::readField;

namespace {

//! The written form of a field read from \a json, without the times the collection adds.
std::string roundTrip(const Json& json)
{
    // dump() without an indent gives a single line, so an expected text has to match in key order
    // and spacing as well as in content.
    return readField(json)->toJson().dump();
}

Json parse(const char* text)
{
    // Malformed text throws here, so a typo in a literal ends the test with a parse error and not
    // with a puzzling mismatch.
    return Json::parse(text);
}

} // namespace

// What each kind writes as "config" when its stored configuration is absent, holds only
// defaults, or sets every key it knows.
TEST(SchemaFieldConfigTest, ConfigPerKind)
{
    struct Case
    {
        const char* type;
        // Serves as both input and expected output, so its keys must stand in the order the field
        // writes them, not just hold the right values.
        const char* full;       // every key set, as it is written back
        // Expected for a missing configuration and for an empty object alike.
        const char* absentOut;  // written after a read without "config" ("-" for none)
    };
    // A dash as full text skips the third check. The middle column shows which kinds write
    // defaults: a bare boolean field gives {"default":false}, while a bare text field writes no
    // "config" key at all.
    const Case cases[] = {
        {"text", R"({"format":"url:a.com","prefix":"#","suffix":"!"})", "-"},
        {"number", R"({"hasUnit":true,"unitType":"weight","defaultUnit":{"id":"kg","symbol":"kg"},"prefix":"~","suffix":"kg"})",
         R"({"hasUnit":false})"},
        {"price", R"({"hasUnit":false,"prefix":"EUR"})", R"({"hasUnit":false})"},
        {"boolean", R"({"default":true})", R"({"default":false})"},
        {"select", R"({"options":[{"uid":"o1","label":"A","value":"A","color":"red"}]})", R"({"options":[]})"},
        {"multi_select", R"({"options":[{"uid":"o1","label":"A","value":"a","category":"k"}]})", R"({"options":[]})"},
        {"status", R"({"options":[{"uid":"o1","label":"Open","value":"Open"}]})", R"({"options":[]})"},
        {"date", R"({"dateType":"datetime"})", R"({"dateType":"date"})"},
        {"file", R"({"fileType":"image","multiple":true})", R"({"fileType":"other","multiple":false})"},
        {"location", "-", "-"},
        {"contact", "-", "-"},
        {"multi_contact", "-", "-"},
        {"person", "-", "-"},
        {"multi_person", "-", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The dash cannot be confused with a written configuration, because a dumped JSON string
        // would carry quotes.
        auto configOf = [](const Json& written) {
            return written.contains("config") ? written["config"].dump() : std::string("-");
        };
        EXPECT_EQ(configOf(readField(fieldJson(c.type, "F"))->toJson()), c.absentOut);
        // An empty object must count as no settings, so that both ways of storing "nothing set"
        // come out the same.
        EXPECT_EQ(configOf(readField(fieldJson(c.type, "F", 0, Json::object()))->toJson()), c.absentOut);
        if (std::string(c.full) != "-") {
            EXPECT_EQ(configOf(readField(fieldJson(c.type, "F", 0, parse(c.full)))->toJson()), c.full);
        }
    }
}

TEST(SchemaFieldConfigTest, UnknownSettingsFallBackToDefaults)
{
    // Setting names are matched by case: "Datetime" is not "datetime", so the field becomes a
    // plain date and the default is what gets written, not the text that was read.
    EXPECT_EQ(roundTrip(fieldJson("date", "D", 0, parse(R"({"dateType":"Datetime"})"))),
              R"({"uid":"f-date-0","collection":"c-1","index":0,"name":"D","type":"date","config":{"dateType":"date"},"description":null})");
    // The cast is unchecked, so the type in the JSON has to be the one that yields this class. The
    // same holds for the other casts in these tests.
    auto file = std::static_pointer_cast<const FileSchemaField>(readField(fieldJson("file", "F", 0, parse(R"({"fileType":"spreadsheet"})"))));
    EXPECT_EQ(file->fileType(), files::FileType::other);
    // The prefix "email:" is not a known scheme; "mail:" is. The field then has no validation, and
    // as nothing else is set, the whole configuration disappears from the output.
    auto text = std::static_pointer_cast<const TextSchemaField>(readField(fieldJson("text", "T", 0, parse(R"({"format":"email:x"})"))));
    EXPECT_FALSE(text->settings().validation);
    EXPECT_EQ(text->toJson().dump().find("config"), std::string::npos);
}

TEST(SchemaFieldJsonTest, KeyOrderAndIgnoredKeys)
{
    // Index 2 and the description are set so that both show up in the expected text; the null
    // stands in the place of the configuration.
    Json json = fieldJson("text", "Name", 2, nullptr, "Who");
    // Neither this key nor the null "hint" belongs to a text field. Reading must accept them
    // without an error, and writing must not bring them back.
    json["placeholder"] = "type here";
    json["hint"] = nullptr;
    // This one is read but not written: updatedAt() is set below, yet the time is absent from the
    // expected JSON.
    json["updated_at"] = "2024-05-02T07:30:00Z";
    const auto field = readField(json);
    EXPECT_EQ(field->toJson().dump(),
              R"({"uid":"f-text-2","collection":"c-1","index":2,"name":"Name","type":"text","description":"Who"})");
    // The key comes from the name, in lower case: "Name" gives "name".
    EXPECT_EQ(field->key(), QStringLiteral("name"));
    EXPECT_TRUE(field->updatedAt());
}

// The flag counts only as a JSON true. The string "true" and the number 1 are read as not unique
// and raise no error, and a kind that cannot be unique drops the key when it is written, as the
// boolean row shows.
TEST(SchemaFieldJsonTest, UniqueOnlyWhenExactlyTrueAndOnlyForFourKinds)
{
    struct Case
    {
        const char* type;
        const char* config;
        bool unique;
        // The configuration as written back, with a dash when there is none. A text field whose
        // only setting was refused therefore ends at the dash.
        const char* written;
    };
    const Case cases[] = {
        {"number", R"({"unique":true})", true, R"({"hasUnit":false,"unique":true})"},
        {"text", R"({"unique":true})", true, R"({"unique":true})"},
        {"contact", R"({"unique":true})", true, R"({"unique":true})"},
        {"price", R"({"unique":"true"})", false, R"({"hasUnit":false})"},
        {"text", R"({"unique":1})", false, "-"},
        {"boolean", R"({"unique":true})", false, R"({"default":false})"},
        {"location", R"({"unique":true})", false, "-"},
        {"multi_contact", R"({"unique":true})", false, "-"},
    };
    for (const Case& c : cases) {
        // Several rows share a type, so the trace needs the configuration too.
        SCOPED_TRACE(std::string(c.type) + c.config);
        const auto field = readField(fieldJson(c.type, "F", 0, parse(c.config)));
        EXPECT_EQ(field->unique(), c.unique);
        const Json written = field->toJson();
        EXPECT_EQ(written.contains("config") ? written["config"].dump() : "-", c.written);
    }
}

// Every object here has a single defect, so a row that fails to throw points at one missing check.
TEST(SchemaFieldJsonTest, BadJsonFails)
{
    Json missingName = fieldJson("text", "N");
    missingName.erase("name");
    Json badIndex = fieldJson("text", "N");
    badIndex["index"] = "first";
    Json badTime = fieldJson("text", "N");
    badTime["created_at"] = "yesterday";
    // The option has a uid and a label but no "value", which makes the whole field unreadable; it
    // is not skipped as an unknown setting would be.
    Json badConfig = fieldJson("select", "N", 0, parse(R"({"options":[{"uid":"o1","label":"A"}]})"));
    // A configuration must be an object; an array is an error and does not fall back to the
    // defaults.
    Json badConfigType = fieldJson("text", "N", 0, parse("[1]"));
    Json badDescription = fieldJson("text", "N", 0, nullptr, 5);
    for (const Json& json : {missingName, badIndex, badTime, badConfig, badConfigType, badDescription})
        EXPECT_THROW(readField(json), FormatError) << json.dump();
    // An unknown type raises a different error from malformed data, so code that catches only
    // FormatError does not cover it.
    EXPECT_THROW(readField(fieldJson("chart", "N")), ArgumentError);
}

TEST(SchemaFieldJsonTest, ReadWriteReadGivesAnEqualField)
{
    const Json json = fieldJson("status", "Stage", 3, parse(R"({"options":[{"uid":"o1","label":"Open","value":"Open"}]})"), "Deal stage");
    const auto first = readField(json);
    Json written = first->toJson();
    // The written form carries no times, so a creation time is put back before the second read.
    // Its value does not affect the result, because equality leaves times out.
    written["created_at"] = "2024-05-01T07:30:00.000Z";
    // Both pointers are dereferenced to compare contents; the pointers themselves always differ.
    EXPECT_EQ(*first, *readField(written));
}

TEST(SchemaFieldTest, CreateAndDuplicate)
{
    // A created field starts without name, key and update time, and is not unique. The scheme
    // "mail:" without domains is enough to make it an e-mail field.
    const auto created = SchemaField::create(FieldType::text, QStringLiteral("c-9"), 4, ValidationScheme::parse(QStringLiteral("mail:")));
    EXPECT_EQ(created->collection(), QStringLiteral("c-9"));
    EXPECT_EQ(created->index(), 4);
    EXPECT_TRUE(created->key().isEmpty());
    EXPECT_TRUE(created->name().isEmpty());
    EXPECT_FALSE(created->unique());
    EXPECT_FALSE(created->updatedAt());
    EXPECT_TRUE(std::static_pointer_cast<const TextSchemaField>(created)->isEmail());
    // The scheme is for text fields only.
    const auto number = SchemaField::create(FieldType::number, QStringLiteral("c-9"), 0, ValidationScheme::parse(QStringLiteral("mail:")));
    // The scheme passed for the number field leaves no trace: its configuration is the same as for
    // one read without settings.
    EXPECT_EQ(number->toJson()["config"].dump(), R"({"hasUnit":false})");

    const auto source = readField(fieldJson("select", "Tier", 1, parse(R"({"options":[{"uid":"o1","label":"A","value":"A"}],"unique":true})"), "d"));
    // The copy takes its index and name from the arguments and the description and options from
    // the source. Its uid must be new, or both fields would claim the same stored values.
    const auto copy = SchemaField::duplicate(*source, 7, QStringLiteral("Tier 2"));
    EXPECT_NE(copy->uid(), source->uid());
    EXPECT_EQ(copy->index(), 7);
    EXPECT_EQ(copy->name(), QStringLiteral("Tier 2"));
    EXPECT_EQ(copy->description(), source->description());
    // A field read from JSON gets a key from its name, but a duplicate has none even though it has
    // a name.
    EXPECT_TRUE(copy->key().isEmpty());
    EXPECT_EQ(std::static_pointer_cast<const SelectSchemaField>(copy)->options(),
              std::static_pointer_cast<const SelectSchemaField>(source)->options());

    const auto uniqueText = readField(fieldJson("text", "Code", 0, parse(R"({"unique":true})")));
    // Stops the test if the source is not unique, since the next check would then pass without
    // showing that duplicating clears the flag.
    ASSERT_TRUE(uniqueText->unique());
    EXPECT_FALSE(SchemaField::duplicate(*uniqueText, 1, QStringLiteral("Code 2"))->unique());
}

TEST(SchemaFieldTest, WithUnique)
{
    const auto date = readField(fieldJson("date", "When"));
    // Dates cannot be unique, so the call returns the very same object; the raw pointers are
    // compared because equal contents would not prove that.
    EXPECT_EQ(date->withUnique(true).get(), date.get());
    const auto text = readField(fieldJson("text", "Code"));
    // For a supporting kind the result is a separate field, and the flag of the original stays
    // off.
    const auto unique = text->withUnique(true);
    EXPECT_TRUE(unique->unique());
    EXPECT_FALSE(text->unique());
    EXPECT_FALSE(unique->withUnique(false)->unique());
}

TEST(SchemaFieldTest, CopyWithKeepsIdentityAndKey)
{
    const auto field = readField(fieldJson("text", "Name", 0, nullptr, "Who"));
    // The empty optional in second place removes the description "Who"; the other two entries set
    // the name and the index.
    const auto renamed = field->copyWith({QStringLiteral("Full name"), std::optional<QString>(std::nullopt), 3});
    EXPECT_EQ(renamed->uid(), field->uid());
    // Renaming to "Full name" must not derive a new key, so anything that refers to the field as
    // "name" still finds it.
    EXPECT_EQ(renamed->key(), QStringLiteral("name"));
    EXPECT_EQ(renamed->name(), QStringLiteral("Full name"));
    EXPECT_FALSE(renamed->description());
    EXPECT_EQ(renamed->index(), 3);
    EXPECT_EQ(renamed->createdAt(), field->createdAt());

    const auto number = std::static_pointer_cast<const NumberSchemaField>(readField(fieldJson("number", "W", 0, parse(R"({"suffix":"kg","prefix":"~"})"))));
    // For numbers the third argument is the suffix. It is trimmed, so "  lb " is kept as "lb".
    EXPECT_EQ(number->copyWith({}, std::nullopt, QStringLiteral("  lb ")) ->settings().suffix, QStringLiteral("lb"));
    // Text of spaces only trims to nothing and clears the suffix, so "kg" does not remain.
    EXPECT_FALSE(number->copyWith({}, std::nullopt, QStringLiteral("   "))->settings().suffix);
    // The prefix is not among the arguments and has to survive the change of another setting.
    EXPECT_EQ(number->copyWith({}, true, std::nullopt)->settings().prefix, QStringLiteral("~"));
    // Here the third argument is the prefix, not the suffix as for numbers, so the two calls look
    // alike but change different settings.
    const auto price = std::static_pointer_cast<const PriceSchemaField>(readField(fieldJson("price", "P", 0, parse(R"({"prefix":"$"})"))));
    EXPECT_EQ(price->copyWith({}, std::nullopt, QStringLiteral(" EUR"))->settings().prefix, QStringLiteral("EUR"));
    // A null string still counts as a given value and clears the prefix.
    EXPECT_FALSE(price->copyWith({}, std::nullopt, QString())->settings().prefix);
}

TEST(SchemaFieldTest, EqualityAndHashTable)
{
    const Json options = parse(R"({"options":[{"uid":"o1","label":"A","value":"A","color":"red"}]})");
    Json blue = options;
    // Changes nothing but the colour, which is enough to make two option lists differ.
    blue["options"][0]["color"] = "blue";
    struct Case
    {
        Json a;
        Json b;
        // Expected result of both comparisons; equal rows need equal hashes whatever the next
        // member says.
        bool equal;
        // Select and status fields hash the shared values only; multi-select adds its options.
        bool sameHash = false;
    };
    // Differs from a plain text field in its two times only, to show that neither equality nor the
    // hash looks at them.
    Json later = fieldJson("text", "N");
    later["created_at"] = "2025-01-01T00:00:00Z";
    later["updated_at"] = "2025-01-02T00:00:00Z";
    // The first row is the surprising one: "kg" against "lb" still compares equal, so equality
    // must not be used to detect a changed number suffix. Changed options, description, name or
    // uniqueness do make fields differ, and a null description differs from a given one.
    const Case cases[] = {
        {fieldJson("number", "W", 0, parse(R"({"suffix":"kg"})")), fieldJson("number", "W", 0, parse(R"({"suffix":"lb"})")), true},
        {fieldJson("text", "N"), later, true},
        {fieldJson("select", "S", 0, options), fieldJson("select", "S", 0, blue), false, true},
        {fieldJson("multi_select", "S", 0, options), fieldJson("multi_select", "S", 0, blue), false},
        {fieldJson("status", "S", 0, options), fieldJson("status", "S", 0, options), true},
        {fieldJson("text", "N", 0, nullptr, "a"), fieldJson("text", "N", 0, nullptr, "b"), false},
        {fieldJson("text", "N", 0, nullptr, "a"), fieldJson("text", "N", 0, nullptr, nullptr), false},
        {fieldJson("text", "N"), fieldJson("text", "M"), false},
        {fieldJson("text", "N"), fieldJson("text", "N", 0, parse(R"({"unique":true})")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.dump() + " / " + c.b.dump());
        const auto a = readField(c.a);
        const auto b = readField(c.b);
        EXPECT_EQ(*a == *b, c.equal);
        // Equality has to hold in both directions, or lookups would depend on which field stands
        // on the left.
        EXPECT_EQ(*b == *a, c.equal);
        // Equal fields must share a hash, as hashed containers rely on it. The reverse is not
        // required: the select row differs in colour and still hashes the same.
        if (c.equal || c.sameHash)
            EXPECT_EQ(a->hash(), b->hash());
        else
            EXPECT_NE(a->hash(), b->hash());
    }
    // Same uid and settings but another type: different fields.
    Json asStatus = fieldJson("select", "S", 0, options);
    // fieldJson puts the type into the uid, so building a second field as "status" would change
    // the uid too. Overwriting the type afterwards keeps it the only difference.
    asStatus["type"] = "status";
    EXPECT_FALSE(*readField(fieldJson("select", "S", 0, options)) == *readField(asStatus));
    // The text shows the key "name", not the name "Name".
    EXPECT_EQ(readField(fieldJson("text", "Name", 2))->toString(),
              QStringLiteral("SchemaField(uid: f-text-2, collection: c-1, key: name, index: 2)"));
}

// The two record time fields are made from the collection and are not read from its stored fields,
// so their fixed uids, keys and names are pinned here.
TEST(SchemaFieldTest, RecordTimeFields)
{
    test::TestCollectionEnvironment env;
    const Collection collection = Collection::fromJson(parse(R"({"uid":"c-1","organisation":"o","prefix":"P","name":"N",
        "description":"","created_at":"2024-05-01T07:30:00Z"})"));
    // The flag picks the time: false gives the creation time, true the update time.
    const auto created = DateSchemaField::recordTime(collection, false, env.environment());
    const auto updated = DateSchemaField::recordTime(collection, true, env.environment());
    EXPECT_EQ(created->uid(), QStringLiteral("created_time"));
    EXPECT_EQ(created->key(), QStringLiteral("_created_time"));
    EXPECT_EQ(created->name(), QStringLiteral("Created time"));
    EXPECT_EQ(updated->uid(), QStringLiteral("updated_time"));
    EXPECT_EQ(updated->key(), QStringLiteral("_updated_time"));
    EXPECT_EQ(updated->name(), QStringLiteral("Updated time"));
    for (const auto& field : {created, updated}) {
        // Both have index -1, below the 0 at which the stored fields here start, so the index
        // cannot tell them apart; the uid does.
        EXPECT_EQ(field->index(), -1);
        EXPECT_EQ(field->collection(), QStringLiteral("c-1"));
        // The fields have no creation time of their own and take the one of their collection.
        EXPECT_EQ(field->createdAt(), collection.createdAt());
        EXPECT_EQ(field->dateType(), DateType::datetime);
        EXPECT_TRUE(field->isRecordTime());
    }
    // A date field read from JSON must not be taken for a record time.
    EXPECT_FALSE(std::static_pointer_cast<const DateSchemaField>(readField(fieldJson("date", "D")))->isRecordTime());
}

TEST(SchemaFieldTest, LinkAndEmailOutputIsNormalised)
{
    const auto link = std::static_pointer_cast<const TextSchemaField>(readField(fieldJson("text", "Site", 0, parse(R"({"format":"url:"})"))));
    const auto mail = std::static_pointer_cast<const TextSchemaField>(readField(fieldJson("text", "Mail", 0, parse(R"({"format":"mail:"})"))));
    const auto plain = std::static_pointer_cast<const TextSchemaField>(readField(fieldJson("text", "Note")));
    struct Case
    {
        // A borrowed pointer, so the three fields above have to live until the loop is done.
        const TextSchemaField* field;
        // Kept as JSON because a model may answer with something other than text: the number 42 is
        // stored as "42".
        Json output;
        const char* stored;
    };
    const Case cases[] = {
        {link.get(), "example.com/path", "https://example.com/path"},
        {link.get(), "  http://example.com ", "http://example.com"},
        {link.get(), "https://example.com", "https://example.com"},
        // The scheme test is case-sensitive, so a scheme in capitals gets a second one.
        {link.get(), "HTTPS://example.com", "https://HTTPS://example.com"},
        {link.get(), "   ", ""},
        {mail.get(), "  Anna.K@Example.COM ", "anna.k@example.com"},
        {plain.get(), "  as is ", "  as is "},
        {plain.get(), 42, "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.field->normaliseLlmText(c.output), QString::fromUtf8(c.stored)) << c.output.dump();
}

TEST(SchemaFieldTest, FileFieldsHaveNoModelSchema)
{
    const auto file = readField(fieldJson("file", "Docs"));
    // EXPECT_THROW checks the type of an error but not its message, so the text is caught and
    // compared by hand. FAIL() covers the case where nothing is thrown.
    try {
        file->toJsonSchema();
        FAIL() << "no error";
    } catch (const UnimplementedError& e) {
        EXPECT_STREQ(e.what(), "File field schema generation is not supported");
    }
    // The filter form is refused as well, not only the form for values.
    EXPECT_THROW(file->toJsonSchema(true), UnimplementedError);
}
