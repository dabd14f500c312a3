/*
 * Pins the JSON schemas that fields generate for values and for filters. The golden test builds
 * variants of each kind, collects the field's JSON and both schemas into one object per kind, and
 * compares that with a golden named after the kind. The other tests look at behaviour a stored
 * text cannot show: they run sample texts through a generated schema and check which are accepted.
 * toJsonSchema(false) is the value form and toJsonSchema(true) the filter form throughout.
 */
#include "CollectionFixtures.h"
#include "GoldenFile.h"

#include "core/errors/Errors.h"
#include "core/utils/JsonSchema.h"
#include "services/collection/models/FieldType.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::collection;
using pellum::test::fieldJson;
using pellum::test::readField;

namespace {

// One input of a golden. The name becomes a key of the output, so it has to be unique within its
// kind, or the later variant overwrites the earlier one.
struct Variant
{
    const char* name;
    Json config;
    // JSON and not a string, so that null can stand for a field without description.
    Json description;
};

//! One golden per kind: for each variant the field's JSON and its two schemas.
Json kindGolden(const std::string& type, const std::vector<Variant>& variants)
{
    Json out = Json::object();
    for (const Variant& v : variants) {
        // Name and index are the same for each variant, so entries of one golden differ only
        // through configuration and description.
        const auto field = readField(fieldJson(type, "Deal Value", 1, v.config, v.description));
        Json entry = Json::object();
        entry["field"] = field->toJson();
        for (const bool invert : {false, true}) {
            const char* form = invert ? "filter" : "value";
            // A kind without schemas, such as "file", gets the error text as its entry. Without
            // the catch the first such variant would end the test before anything is compared.
            try {
                entry[form] = field->toJsonSchema(invert).toJson();
            } catch (const UnimplementedError& e) {
                entry[form] = std::string("error: ") + e.what();
            }
        }
        out[v.name] = std::move(entry);
    }
    return out;
}

// The first option has a colour and the second has none, so both shapes appear in the goldens.
const Json kOptions = Json::parse(R"({"options":[{"uid":"o-1","label":"Open","value":"Open","color":"blue"},
    {"uid":"o-2","label":"Won","value":"Won"}]})");

std::vector<Variant> basic(Json config = nullptr)
{
    // The pair differs in the description alone, which shows where it ends up in the schemas.
    return {{"plain", config, nullptr}, {"described", config, "What the deal is worth"}};
}

} // namespace

TEST(SchemaGoldenTest, EveryKindValueAndFilterSchemas)
{
    // Some variants are edge cases on purpose: "reg:(" holds an unclosed group and is no valid
    // pattern, the blank affixes consist of spaces only, and "no_options" leaves a choice field
    // with nothing to choose from.
    const std::pair<const char*, std::vector<Variant>> kinds[] = {
        {"text",
         {{"plain", nullptr, nullptr},
          {"described", nullptr, "What the deal is worth"},
          {"affixes", Json::parse(R"({"prefix":"#","suffix":"!"})"), nullptr},
          {"email", Json::parse(R"({"format":"mail:"})"), nullptr},
          {"email_domains", Json::parse(R"({"format":"mail:shop.de|shop.at"})"), "Work address"},
          {"url_domains", Json::parse(R"({"format":"url:a.com|b.org"})"), nullptr},
          {"reg", Json::parse(R"({"format":"reg:^[0-9]{4}$"})"), nullptr},
          {"reg_invalid", Json::parse(R"({"format":"reg:("})"), nullptr}}},
        {"number",
         {{"plain", nullptr, nullptr},
          {"described", nullptr, "What the deal is worth"},
          {"affixes", Json::parse(R"({"prefix":"~","suffix":"kg"})"), "Weight"},
          {"blank_affixes", Json::parse(R"({"prefix":"  ","suffix":"   "})"), nullptr}}},
        {"price",
         {{"plain", nullptr, nullptr},
          {"described", nullptr, "What the deal is worth"},
          {"affixes", Json::parse(R"({"prefix":"$","suffix":"net"})"), "Price"},
          {"blank_affixes", Json::parse(R"({"prefix":"  ","suffix":" "})"), nullptr}}},
        {"boolean", basic()},
        {"select", {{"plain", kOptions, nullptr}, {"described", kOptions, "Stage"}, {"no_options", nullptr, nullptr}}},
        {"multi_select", {{"plain", kOptions, nullptr}, {"described", kOptions, "Tags"}, {"no_options", nullptr, nullptr}}},
        {"status", {{"plain", kOptions, nullptr}, {"described", kOptions, "Stage"}, {"no_options", nullptr, nullptr}}},
        {"date",
         {{"plain", nullptr, nullptr},
          {"described", nullptr, "When it closed"},
          {"datetime", Json::parse(R"({"dateType":"datetime"})"), nullptr},
          {"datetime_described", Json::parse(R"({"dateType":"datetime"})"), "When it closed"}}},
        {"location", basic()},
        {"file", basic(Json::parse(R"({"fileType":"image","multiple":true})"))},
        {"contact", basic()},
        {"multi_contact", basic()},
        {"person", basic()},
        {"multi_person", basic()},
    };
    for (const auto& [type, variants] : kinds) {
        SCOPED_TRACE(type);
        // The type is part of the file name, "schema_text.json" for text, so a new kind in the
        // table needs a golden of its own.
        test::expectGolden(std::string("schema_") + type + ".json", kindGolden(type, variants));
    }
}

namespace {

// Finds a property by a linear search. The schema must have properties, as they are dereferenced
// unchecked; an unknown name throws, so a renamed property fails the test clearly.
const utils::JsonSchema& property(const utils::JsonSchema& schema, const std::string& name)
{
    for (const auto& [key, value] : *schema.properties()) {
        if (key == name)
            return value;
    }
    throw std::out_of_range(name);
}

bool accepts(const utils::JsonSchema& schema, const char* text)
{
    // validate() returns the problems found, so an empty result means the text was accepted.
    return schema.validate(Json(text), "x").empty();
}

} // namespace

TEST(SchemaGoldenTest, DatetimeBoundsAndValues)
{
    const auto field = readField(fieldJson("date", "Closed", 0, Json::parse(R"({"dateType":"datetime"})")));
    const utils::JsonSchema filter = field->toJsonSchema(true);
    const utils::JsonSchema value = field->toJsonSchema(false);
    // A filter bound may be a bare date, stop at the minutes or use "T" as separator. The value
    // schema refuses all three, as it wants a space and full seconds.
    for (const char* bound : {"2024-05-01", "2024-05-01 09:30", "2024-05-01T09:30:15"}) {
        EXPECT_TRUE(accepts(property(filter, "start"), bound)) << bound;
        EXPECT_TRUE(accepts(property(filter, "end"), bound)) << bound;
        EXPECT_FALSE(accepts(value, bound)) << bound;
    }
    EXPECT_TRUE(accepts(value, "2024-05-01 09:30:15"));
    // In order: an hour of one digit, an hour without minutes, slashes with the day first, and a
    // trailing line break. The last one shows that the whole text must match, since "$" in some
    // regex engines also matches before a final line break.
    for (const char* bad : {"2024-05-01 9:30", "2024-05-01T09", "01/05/2024", "2024-05-01 09:30:15\n"})
        EXPECT_FALSE(accepts(property(filter, "start"), bad)) << bad;
}

TEST(SchemaGoldenTest, CurrencyCodePattern)
{
    const auto field = readField(fieldJson("price", "Price", 0, Json::parse(R"({"prefix":"$"})")));
    // The schema is a temporary that ends with this statement, so the property is copied; a
    // reference to it could dangle.
    const utils::JsonSchema currency = property(field->toJsonSchema(), "currency");
    EXPECT_TRUE(accepts(currency, "USD"));
    EXPECT_FALSE(accepts(currency, "usd"));
    // The prefix "$" configured above does not loosen the pattern: a code with a symbol in it is
    // refused, as is one in lower case.
    EXPECT_FALSE(accepts(currency, "US$"));
}

TEST(SchemaGoldenTest, EmailValuesAreCheckedWithTheLocalEquivalent)
{
    const auto field = readField(fieldJson("text", "Mail", 0, Json::parse(R"({"format":"mail:"})")));
    const utils::JsonSchema value = field->toJsonSchema();
    // In the C++ literal each backslash is doubled. Regex engines do not all read a hyphen after a
    // class like \w the same way, so the text is pinned here and its effect is checked separately
    // below.
    EXPECT_EQ(*value.pattern(), "^[\\w-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}$");
    // Covers a dot and a hyphen before the "@"; the ending "com" lies within the two to four
    // characters the pattern allows.
    EXPECT_TRUE(accepts(value, "anna.k-l@example.com"));
    EXPECT_FALSE(accepts(value, "anna at example.com"));
}
