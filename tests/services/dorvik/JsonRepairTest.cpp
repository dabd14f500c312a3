/*
 * Checks the repair of almost-JSON text, such as a model's reply that is wrapped in prose, loosely
 * written or cut off. A table pins the exact output for each kind of damage, and a second test
 * cuts one object at each possible length and asks only for a valid object back. Both go through
 * the one static call, which gives compact JSON, or no value when the text holds nothing to
 * repair.
 */
#include "services/dorvik/inference/rest/core/JsonRepair.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

using pellum::dorvik::JsonRepair;

namespace {

// One row of the table; the name is printed on a mismatch, so it should tell the rows apart.
struct RepairCase
{
    const char* name;
    std::string input;
    // No value means that repair must give up, which differs from returning an empty text.
    std::optional<std::string> expected;
};

} // namespace

TEST(JsonRepair, RepairTable)
{
    const RepairCase cases[] = {
        {"valid JSON is compacted, whitespace in strings kept",
         "{ \"a\" : [1, 2 ,{\"b\":\"x y\"}],\n  \"c\": null, \"d\": -1.5e3 }",
         R"({"a":[1,2,{"b":"x y"}],"c":null,"d":-1.5e3})"},
        {"a json code fence is dropped", "```json\n{\"a\": 1}\n```", R"({"a":1})"},
        {"a bare code fence is dropped", "```\n[1, 2]\n```", "[1,2]"},
        {"prose around the value, later values unread", "Sure! {\"a\": 1} hope that helps {\"b\": 2}",
         R"({"a":1})"},
        {"cut after a key and its colon", R"({"name": "Ann", "phone":)", R"({"name":"Ann","phone":null})"},
        {"cut right after a key", R"({"name": "Ann", "phone")", R"({"name":"Ann","phone":null})"},
        {"cut inside an array value", R"({"names": ["Ann", "Bo)", R"({"names":["Ann","Bo"]})"},
        {"cut inside an object inside an array", R"({"a": [{"b": 1}, {"c": 2)", R"({"a":[{"b":1},{"c":2}]})"},
        {"cut inside a string", R"({"a": "hel)", R"({"a":"hel"})"},
        {"a backslash ending a cut text is dropped", "{\"a\": \"x\\", R"({"a":"x"})"},
        {"trailing commas", R"({"a": 1, "b": [1, 2,],})", R"({"a":1,"b":[1,2]})"},
        {"missing commas between members", R"({"a": 1 "b": 2})", R"({"a":1,"b":2})"},
        {"missing commas between values", "[1 2 3]", "[1,2,3]"},
        {"unquoted keys", R"({name: "Ann", age: 3})", R"({"name":"Ann","age":3})"},
        {"single-quoted keys and values", "{'name': 'Ann'}", R"({"name":"Ann"})"},
        {"a double quote inside single quotes", R"({'q': 'say "hi"'})", R"({"q":"say \"hi\""})"},
        {"a raw line feed inside a string", "{\"t\": \"a\nb\"}", R"({"t":"a\nb"})"},
        {"line and block comments", "{ // note\n \"a\": 1, /* b */ \"b\": 2 }", R"({"a":1,"b":2})"},
        {"True, False, None and yes are strings; true and null stay",
         R"({"a": True, "b": False, "c": None, "d": yes, "e": true, "f": null})",
         R"({"a":"True","b":"False","c":"None","d":"yes","e":true,"f":null})"},
        {"a leading plus or point makes a string", R"({"a": +5, "b": .5})", R"({"a":"+5","b":".5"})"},
        {"no bracket at all", "just some words", std::nullopt},
        {"blank text", "  \n\t ", std::nullopt},
        {"empty text", "", std::nullopt},
        {"an array before an object", "note [1, 2] and {\"a\": 1}", "[1,2]"},
        {"an escaped backslash before a closing quote", R"({"path": "C:\\", "next": "}x"} and more)",
         R"({"path":"C:\\","next":"}x"})"},
    };
    // The comparison is by exact text, so spacing, member order and the spelling of numbers count:
    // -1.5e3 must not turn into -1500. A failing row does not stop the later ones.
    for (const RepairCase& c : cases) {
        EXPECT_EQ(JsonRepair::repair(c.input), c.expected) << c.name;
    }
}

TEST(JsonRepair, EveryCutOfAnObjectRepairsToAnObject)
{
    const std::string whole = R"({"name": "Ann", "tags": ["a", "b"], "at": {"day": 3, "ok": true}})";
    // The upper bound is included, so the uncut text is tested as well. Length 1 leaves a lone
    // opening brace, which must already repair to an object; other cuts fall inside a key, a text
    // or the word true.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        const std::optional<std::string> repaired = JsonRepair::repair(whole.substr(0, length));
        // Zero characters is the one cut with nothing to build on.
        if (length == 0) {
            EXPECT_FALSE(repaired);
            continue;
        }
        ASSERT_TRUE(repaired) << length;
        EXPECT_TRUE(nlohmann::json::accept(*repaired)) << *repaired;
        EXPECT_EQ(repaired->front(), '{') << *repaired;
    }
}
