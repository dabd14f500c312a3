/*
 * Holds JsonTextWriter, which appends JSON straight to a string, to the output of nlohmann's tree
 * dump. One test compares single strings, including malformed UTF-8, and the other builds a whole
 * document through chained calls. The comparison is byte for byte, so member order, commas and
 * escapes all have to agree.
 */
#include "core/json/JsonTextWriter.h"

#include <gtest/gtest.h>

namespace pellum::json {
namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 gives compact output, and false leaves valid non-ASCII text unescaped. The
// replace handler turns invalid UTF-8 into U+FFFD; the default handler would throw on the
// malformed cases.
std::string dumped(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string written(std::string_view text)
{
    std::string out;
    JsonTextWriter::appendString(out, text);
    return out;
}

} // namespace

TEST(JsonTextWriter, StringsAreEscapedAsTheTreesDumpEscapesThem)
{
    // The first of each pair only labels a failure. The control character case passes its length,
    // 7, because its embedded zero byte would otherwise end the string early.
    const std::pair<const char*, std::string> cases[] = {
        {"plain", "Flat for rent, 1,200 EUR"},
        {"empty", ""},
        {"quotes and backslashes", R"(a "quoted" C:\path\)"},
        {"short escapes", "\b\f\n\r\t"},
        {"runs between escapes, one ending the text", "<a b=\"c\">d\\e\nfg"},
        {"an escape last", "ends with a quote\""},
        {"other control characters", std::string("\x01\x1f\x00 end", 7)},
        {"delete and slash stay", "\x7f/"},
        {"two, three and four byte UTF-8", "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a stray continuation byte", "a\x80z"},
        {"an overlong form", "\xc0\x80"},
        {"a surrogate", "\xed\xa0\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"},
        {"cut short at the end", "price \xe2\x82"},
        {"valid text after an invalid byte", "\xff caf\xc3\xa9"},
    };
    for (const auto& [name, text] : cases)
        EXPECT_EQ(written(text), dumped(Json(text))) << name;
}

TEST(JsonTextWriter, MembersAndValuesComeOutAsTheTreeWithTheSameOrder)
{
    // ordered_json keeps members in the order they were parsed. The plain json type sorts its
    // keys, and the comparison with the writer's call order would fail.
    const Json tree = Json::parse(R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user",
        "content":"hi","tool_calls":[{"id":"c1","function":{"name":"f","arguments":"{}"}}]}],"empty":[],
        "nested":{"inner":{}},"flags":[true,false],"schema":{"type":"object","required":["a"]}})");
    std::string text;
    JsonTextWriter out(text);
    out.beginObject().key("model").string("m").key("messages").beginArray();
    out.beginObject().key("role").string("system").key("content").string("").endObject();
    out.beginObject().key("role").string("user").key("content").string("hi").key("tool_calls").beginArray();
    out.beginObject().key("id").string("c1").key("function").beginObject().key("name").string("f");
    out.key("arguments").string("{}").endObject().endObject().endArray().endObject();
    out.endArray();
    out.key("empty").beginArray().endArray();
    out.key("nested").beginObject().key("inner").beginObject().endObject().endObject();
    out.key("flags").beginArray().boolean(true).boolean(false).endArray();
    // Writes an existing tree as one member value, in the middle of the hand-written calls.
    out.key("schema").value(tree["schema"]);
    out.endObject();
    EXPECT_EQ(text, dumped(tree));

    std::string rawText;
    // raw() copies its text unchanged, but it still counts as an array element, so the writer puts
    // the comma between {"a":1} and 2.
    JsonTextWriter(rawText).beginArray().raw(R"({"a":1})").raw("2").endArray();
    EXPECT_EQ(rawText, R"([{"a":1},2])");
}

} // namespace pellum::json
