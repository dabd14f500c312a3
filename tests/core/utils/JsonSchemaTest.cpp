/*
 * Checks a JSON schema class that writes itself as JSON, validates values against itself and mends
 * arguments sent as text. Validation returns a list of messages, each starting with the path of
 * the value at fault, and an empty list means the value fits. The repair helpers are tried alone
 * first, then through decodeStringified, whose result is meant to go on to validate. Many checks
 * compare dumped text, so the order of keys counts as well as their values.
 */
#include "core/errors/Errors.h"
#include "core/utils/JsonSchema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::utils;
using Json = JsonSchema::Json;
using Type = JsonParameterType;
using F = JsonSchema::Fields;
using A = JsonSchema::ArrayFields;

namespace {

JsonSchema str(JsonSchema::Fields f) { return JsonSchema(Type::String, std::move(f)); }
JsonSchema str() { return JsonSchema(Type::String); }

// Undeclared keys are refused unless `additional` is true, which lets the tests compare a closed
// and an open object.
JsonSchema object(std::vector<JsonSchemaProperty> properties, bool additional = false)
{
    return JsonSchema(Type::Object, F().withAdditionalProperties(additional).withProperties(std::move(properties)));
}

//! records: [ { fields: { title } } ], the shape the record-drafting tools send.
JsonSchema recordsSchema()
{
    // The title sits two levels down, inside an array item, which gives the tests a path such as
    // records[].fields. The plain text "note" beside it shows that text resembling JSON stays text
    // where a string is declared.
    auto fields = object({{"title", str()}});
    auto record = object({{"fields", fields}});
    return object({{"records", JsonSchema::array(record, A().withMinItems(1))}, {"note", str()}});
}

} // namespace

TEST(JsonSchema, WritesKeysInProviderOrder)
{
    const JsonSchema schema(
        Type::Object,
        F().withDescription("Tool parameters")
            .withProperties({
                {"name", str(F().withDescription("Name").withRequired().withEnum({"a", "b"}).withPattern("^[a-z]+$").withMinLength(1))},
                {"tags", JsonSchema::array(str(), A().withDescription("Tags").withMinItems(1).withMaxItems(3))},
                {"count", JsonSchema(Type::Integer, F().withRequired())},
                {"on", JsonSchema(Type::Boolean, F().withEnum({true}))},
            }));
    // The required flag is set on a child but written by its parent, as the list ["name","count"];
    // "count" itself shows just its type. The enum given to the boolean does not appear in the
    // output.
    const std::string expected =
        R"({"type":"object","description":"Tool parameters","required":["name","count"],"properties":{)"
        R"("name":{"type":"string","description":"Name","enum":["a","b"],"pattern":"^[a-z]+$","minLength":1},)"
        R"("tags":{"type":"array","description":"Tags","minItems":1,"maxItems":3,"items":{"type":"string"}},)"
        R"("count":{"type":"integer"},"on":{"type":"boolean"}},"additionalProperties":false})";
    EXPECT_EQ(schema.toJson().dump(), expected);
}

TEST(JsonSchema, ObjectWithoutPropertiesWritesEmptyPropertiesAndNoRequired)
{
    EXPECT_EQ(JsonSchema(Type::Object).toJson().dump(),
              R"({"type":"object","properties":{},"additionalProperties":false})");
}

TEST(JsonSchema, ArrayRefusesBooleanAndArrayItems)
{
    for (const auto& items : {JsonSchema(Type::Boolean), JsonSchema::array(str())}) {
        // FAIL() leaves the test at once, so reaching it means the constructor accepted the items.
        // It throws nothing, so the catch below sees just the ArgumentError.
        try {
            (void)JsonSchema::array(items);
            FAIL() << "accepted items of kind " << toString(items.type());
        } catch (const ArgumentError& e) {
            EXPECT_STREQ(e.what(), "Array itemType must be string, integer, number, or object");
        }
    }
    EXPECT_NO_THROW((void)JsonSchema::array(JsonSchema(Type::Number)));
    // An array needs an item schema, which this constructor has no way to take, so
    // JsonSchema::array() is the way to make one.
    EXPECT_THROW(JsonSchema(Type::Array), ArgumentError);
}

TEST(JsonSchema, CopyWithChangesOnlyDescriptionAndRequired)
{
    const auto base = str(F().withDescription("a").withMinLength(2));
    const auto copy = base.copyWith("b", true);
    EXPECT_EQ(copy.description(), "b");
    EXPECT_TRUE(copy.required());
    EXPECT_EQ(copy.minLength(), 2);
    EXPECT_EQ(base.description(), "a");
    EXPECT_FALSE(base.required());
    EXPECT_EQ(toString(Type::Integer), "JsonParameterType.integer");
}

struct ValidationCase
{
    const char* name;
    JsonSchema schema;
    Json value;
    std::vector<std::string> messages;
};

TEST(JsonSchema, ValidationMessagesPerPath)
{
    const auto ab = object({{"a", str(F().withRequired())}, {"b", str()}});
    const auto abOpen = object({{"a", str(F().withRequired())}, {"b", str()}}, true);
    const auto integer = JsonSchema(Type::Integer);
    const auto integerEnum = JsonSchema(Type::Integer, F().withEnum({1, 2}));
    const auto numberEnum = JsonSchema(Type::Number, F().withEnum({1, 2.5}));
    // Breaks three rules at once for "Ab1": it is not in the enum, has an upper-case letter and a
    // digit, and is 3 long instead of 5. Each rule adds its own message, in that order.
    const auto text = str(F().withEnum({"alpha", "beta"}).withPattern("^[a-z]+$").withMinLength(5));
    // Null passes everywhere, even for a required key, while a missing key does not. Numbers are
    // judged by value: 3.0 is an integer, 2.0 matches the enum entry 2, and NaN is refused.
    // Patterns match anywhere unless anchored, and "$" does not accept a trailing newline. The
    // emoji is four bytes but two UTF-16 units, so it is shorter than 3.
    const ValidationCase cases[] = {
        {"missing required", ab, Json::parse(R"({"b":"x"})"), {"arguments: required property \"a\" is missing"}},
        {"null counts as present", ab, Json::parse(R"({"a":null,"b":"x"})"), {}},
        {"null value anywhere", integer, nullptr, {}},
        {"extra key", ab, Json::parse(R"({"a":"x","x":1})"),
         {"arguments: property \"x\" is not allowed here. Allowed here: a, b"}},
        {"extra key allowed", abOpen, Json::parse(R"({"a":"x","x":1})"), {}},
        {"nested path", ab, Json::parse(R"({"a":5})"), {"arguments.a: expected text value, got integer"}},
        {"object as text", ab, "{\"a\":\"x\"}",
         {"arguments: expected an object, got text. Send the object itself, not JSON written out as text"}},
        {"object of wrong type", ab, Json::array(), {"arguments: expected an object, got array"}},
        {"min items 1", JsonSchema::array(str(), A().withMinItems(1)), Json::array(),
         {"arguments: array length 0, should at least have 1 value"}},
        {"min items 2", JsonSchema::array(str(), A().withMinItems(2)), Json::array({"x"}),
         {"arguments: array length 1, should at least have 2 values"}},
        {"max items", JsonSchema::array(str(), A().withMaxItems(1)), Json::array({"x", "y"}),
         {"arguments: array length 2 cannot have more than 1 values"}},
        {"element paths", JsonSchema::array(integer), Json::parse(R"([1,"two",3.5])"),
         {"arguments[1]: expected integer value, got text",
          "arguments[2]: expected integer value, got numeric with decimal value"}},
        {"list as text", JsonSchema::array(str()), "[\"x\"]",
         {"arguments: expected a list, got text. Send the list itself, not JSON written out as text"}},
        {"list of wrong type", JsonSchema::array(str()), 3, {"arguments: expected array, got integer"}},
        {"boolean", JsonSchema(Type::Boolean), "yes", {"arguments: expected boolean, got text"}},
        {"integer 3.0", integer, 3.0, {}},
        {"integer 3.5", integer, 3.5, {"arguments: expected integer value, got numeric with decimal value"}},
        {"integer NaN", integer, std::nan(""), {"arguments: expected integer value, got numeric with decimal value"}},
        {"integer of text", integer, "3", {"arguments: expected integer value, got text"}},
        {"integer enum", integerEnum, 3, {"arguments: value `3` is not allowed. Allowed: `1`, `2`"}},
        {"integer enum 2.0", integerEnum, 2.0, {}},
        {"number enum by value", numberEnum, 1.0, {}},
        {"number enum refused", numberEnum, 2, {"arguments: value `2` is not allowed. Allowed: `1`, `2.5`"}},
        {"number of text", JsonSchema(Type::Number), true, {"arguments: expected numeric value, got boolean"}},
        {"three string messages", text, "Ab1",
         {"arguments: value `Ab1` is not allowed. Allowed values are: `alpha`, `beta`",
          "arguments: text does not match required pattern", "arguments: text length 3 is less than minimum length 5"}},
        {"string passes", text, "alpha", {}},
        {"dollar is end of text", str(F().withPattern("^[a-z]+$")), "abc\n",
         {"arguments: text does not match required pattern"}},
        {"unanchored search", str(F().withPattern("[0-9]")), "abc1def", {}},
        {"length in UTF-16 units", str(F().withMinLength(3)), "\xF0\x9F\x98\x80", {"arguments: text length 2 is less than minimum length 3"}},
        {"string of wrong type", str(), Json::object(), {"arguments: expected text value, got object"}},
    };
    // The whole list is compared, so an additional message or another order fails the case too.
    for (const auto& c : cases)
        EXPECT_EQ(c.schema.validate(c.value, "arguments"), c.messages) << c.name;
}

TEST(JsonSchema, StrayKeyNamesWhereItBelongs)
{
    const auto schema = recordsSchema();
    // Each path leads from the schema asked to the object that declares the key, with [] standing
    // for the items of an array.
    EXPECT_EQ(schema._whereDeclared("title"), "records[].fields");
    EXPECT_EQ(schema._whereDeclared("fields"), "records[]");
    EXPECT_EQ(schema._whereDeclared("nowhere"), std::nullopt);
    const auto value = Json::parse(R"({"records":[{"fields":{"title":"t"}}],"title":"x","zz":1})");
    EXPECT_EQ(schema.validate(value, "arguments"),
              (std::vector<std::string>{
                  "arguments: property \"title\" is not allowed here; it belongs inside `records[].fields`. Allowed here: records, note",
                  "arguments: property \"zz\" is not allowed here. Allowed here: records, note"}));
    // The hint is relative to the object holding the stray key. From the root, title belongs in
    // records[].fields; from records[0], it is just fields. A key declared nowhere, such as "zz"
    // above, gets no hint.
    EXPECT_EQ(schema.validate(Json::parse(R"({"records":[{"title":"t"}]})"), "arguments"),
              std::vector<std::string>{
                  "arguments.records[0]: property \"title\" is not allowed here; it belongs inside `fields`. Allowed here: fields"});
}

TEST(JsonSchema, BracketRepairTable)
{
    // Open strings and brackets are closed from the inside out, and closers with nothing to close
    // are dropped: {"a":[1,2 gains ] and then }, while the leading ] in the last case disappears.
    // Brackets inside a string are left alone, and an escaped quote does not end the string.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"a":[1,2)", R"({"a":[1,2]})"},
        {R"({"a":[1,2}})", R"({"a":[1,2]})"},
        {R"({"a":1}})", R"({"a":1})"},
        {R"({"a":"x)", R"({"a":"x"})"},
        {R"({"a":"br}ace \"q\" [)", R"({"a":"br}ace \"q\" ["})"},
        {R"(]{"a":1})", R"({"a":1})"},
    };
    for (const auto& [text, repaired] : cases)
        EXPECT_EQ(JsonSchema::_balanced(text), repaired) << text;
}

TEST(JsonSchema, LenientParseTable)
{
    // Mending brackets cannot supply a missing value: {"a": closes to {"a":}, which is still not
    // JSON, and {"a":1, leaves a trailing comma. Both give nullopt, as do plain words and empty
    // text.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"(  {"a":[1,2]}  )", R"({"a":[1,2]})"},
        {R"({"a":[1,2)", R"({"a":[1,2]})"},
        {R"({"a":[1,2}})", R"({"a":[1,2]})"},
        {R"({"a":1}})", R"({"a":1})"},
        {R"({"a":"x)", R"({"a":"x"})"},
        {R"({"a":)", std::nullopt},
        {R"({"a":1,)", std::nullopt},
        {"none", std::nullopt},
        {"", std::nullopt},
        {"[1, 2", "[1,2]"},
    };
    for (const auto& [text, parsed] : cases) {
        // Comparing the dump ignores spacing in the input, so "[1, 2" is expected as [1,2].
        const auto result = JsonSchema::_decodeJson(text);
        EXPECT_EQ(result ? std::optional<std::string>(result->dump()) : std::nullopt, parsed) << text;
    }
}

TEST(JsonSchema, DecodeStringifiedParsesContainersWhereExpected)
{
    const auto schema = recordsSchema();
    // Text is nested in text here: records holds an array as text, and fields inside it holds an
    // object as text. Both are opened because the schema expects containers there. "note" is
    // declared as a string and "extra" is not declared, so both stay text.
    const Json sent = {{"records", R"([{"fields":"{\"title\":\"t\"}"}])"}, {"note", "[1]"}, {"extra", "{}"}};
    const Json decoded = schema.decodeStringified(sent);
    EXPECT_EQ(decoded.dump(), R"({"records":[{"fields":{"title":"t"}}],"note":"[1]","extra":"{}"})");
    EXPECT_EQ(schema.validate(decoded, "arguments").size(), 1u); // only the undeclared "extra"

    const auto ab = object({{"a", str(F().withRequired())}});
    // The closing brace is missing, so this succeeds only if the text is mended before it is
    // parsed.
    EXPECT_EQ(ab.decodeStringified(R"({"a":"x")").dump(), R"({"a":"x"})");
    EXPECT_TRUE(ab.validate(ab.decodeStringified(R"({"a":"x"})"), "arguments").empty());
    // The other container kind, unparsable text and text that is no JSON stay as they were.
    EXPECT_EQ(ab.decodeStringified("[1]"), Json("[1]"));
    EXPECT_EQ(JsonSchema::array(str()).decodeStringified(R"({"a":1})"), Json(R"({"a":1})"));
    EXPECT_EQ(ab.decodeStringified(R"({"a":)"), Json(R"({"a":)"));
    EXPECT_EQ(ab.decodeStringified("none"), Json("none"));
    EXPECT_EQ(str().decodeStringified("{}"), Json("{}"));
    // The outer text is opened because an object is expected, but "a" is not declared, so its "{}"
    // stays text.
    EXPECT_EQ(JsonSchema(Type::Object).decodeStringified(R"({"a":"{}"})").dump(), R"({"a":"{}"})");
}
