/*
 * Posts fixed requests to a local model server and compares the answer's bytes with stored golden
 * files, then checks the fact and media readers by calling them directly. demoCases splices a
 * shared chat, tool schemas and encoded media into bodies in the OpenAI, Anthropic and Gemini wire
 * forms, and gtest makes one DemoGolden test from each. A test starts its own server, posts the
 * body twice and looks for the expected texts before it turns to the golden file. With
 * PELLUM_UPDATE_GOLDEN set, it rewrites that file instead of comparing.
 */
#include "testing/model/DemoFacts.h"
#include "testing/model/ModelServer.h"
#include "tests/testing/model/ModelClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pellum::test {
namespace {

using Json = nlohmann::ordered_json;

//! One demo request, the bytes it must always get (a golden file) and what they must say.
struct DemoCase
{
    // Serves as the test's name and as the golden file's name, so renaming a case means renaming
    // its file as well.
    const char* name;
    // The path picks the wire form of the answer, and a query may follow it, as ?alt=sse does in
    // gemini_plain_text.
    const char* target;
    // Sent as it stands, so a piece spliced into it must already be valid JSON at that spot.
    std::string body;
    //! Texts the answer's bytes hold.
    std::vector<std::string> holds;
};

// Encodes with the standard alphabet and padding, for the data URLs of the media case. Three bytes
// become four characters: "hi" is 0x68 0x69, padded with zero bits to the six-bit values 26, 6 and
// 36, which gives "aGk=".
std::string base64(const std::string& bytes)
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The casts to unsigned char matter for bytes above 0x7f, such as the PNG's leading 0x89:
        // a signed char would extend its sign over the higher bits. Bytes past the end count as
        // zero.
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16)
                           | (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0)
                           | (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        // One leftover byte ends in "==", two end in a single "=".
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// Only name and kind are required, but phone and date are expected too because the request's text
// holds them. The text says nothing about kind, and the case expects "friend", the first value of
// the enum.
const std::string kContactTool =
    R"({"type":"function","function":{"name":"save_contact","description":"Save a contact with a phone number","parameters":{"type":"object","properties":{"name":{"type":"string"},"phone":{"type":"string"},"date":{"type":"string","format":"date","description":"When they met"},"kind":{"type":"string","enum":["friend","client"]}},"required":["name","kind"]}}})";

// The three messages play different parts. $e1 brings just a photo, $e2 the rent, date and place,
// and $e3 is the user's own reply. The draft cases therefore expect message_ids of $e1 and $e2
// without $e3, the contact taken from $e2, and the photo named by its message id rather than by
// the image's own id.
const std::string kChat =
    R"(<chat_message id="$e1"><time>5 Mar 2026 3:07 PM</time><sender name="Anna Berg" phone="+4915112345678"/><content><image id="mxc://x/photo1">flat.jpg</image></content></chat_message>)"
    R"(<chat_message id="$e2"><time>5 Mar 2026 3:08 PM</time><sender name="Anna Berg" phone="+4915112345678"/><content>Flat for rent, €1,200 a month, free from 1 April 2026. Call +49 30 1234567<location label="Kastanienallee 12, Berlin" lat="52.5" lng="13.4"/></content></chat_message>)"
    R"(<chat_message id="$e3"><time>5 Mar 2026 3:09 PM</time><sender name="Tom" is_user="true"/><content>Thanks!</content></chat_message>)";

// Written in the Anthropic form, with input_schema and no function wrapper. Here rent is a plain
// string, so the amount is expected as written, "€1,200"; the reference forms case asks for an
// object and expects the number 1200.0 with the currency EUR.
const std::string kDraftTool =
    R"({"name":"draft_records","description":"Draft records","input_schema":{"type":"object","properties":{"flats":{"type":"array","items":{"type":"object","properties":{"title":{"type":"string"},"rent":{"type":"string","description":"Monthly amount"},"available_date":{"type":"string","format":"date"},"address":{"type":"string"},"contact":{"type":"object"},"photos":{"type":"array","items":{"type":"string"}},"message_ids":{"type":"array","items":{"type":"string"}}},"required":["title","contact"]}},"final":{"type":"boolean"}},"required":["flats","final"]}})";

std::vector<DemoCase> demoCases()
{
    // The length must be passed because the literal holds zero bytes, and without it the string
    // would end at the first one. Bytes 16 to 19 hold the width 2 and bytes 20 to 23 the height 3,
    // which the answer gives as 2x3.
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x02\0\0\0\x03", 24);
    // Holds text in both PDF forms: a single string before Tj, and an array before TJ in which the
    // number -20 only moves the next string and is no text.
    const std::string pdf = "%PDF-1.4\n1 0 obj<<>>stream\nBT (Invoice 42) Tj [(Total ) -20 (EUR 10)] TJ ET\nendstream";
    // Tool arguments travel as JSON inside a JSON string for OpenAI and Anthropic, so their
    // expected texts carry backslashes before the quotes; Gemini sends a plain object and needs
    // none. Texts such as "Invoice " with the closing quote after the space show that plain text
    // goes out word by word. Json(kChat).dump() quotes and escapes the chat for its place in the
    // body. One body uses the R"json( delimiter because its description contains a closing
    // parenthesis followed by a quote, which would end a plain raw string.
    return {
        {"openai_tool_from_text", "/v1/chat/completions",
         R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user","content":"Please save contact Anna Berg, phone +44 20 7946 0958, met on 14 March 2026"}],"tools":[)"
             + kContactTool + R"(],"stream":true})",
         {R"(\"name\":\"Anna Berg\")", R"(\"phone\":\"+44 20 7946 0958\")", R"(\"date\":\"2026-03-14\")", R"(\"kind\":\"friend\")",
          R"("finish_reason":"tool_calls")"}},
        {"anthropic_draft_records", "/v1/messages",
         R"({"model":"m","max_tokens":32000,"messages":[{"role":"user","content":)" + Json(kChat).dump()
             + R"(}],"tools":[)" + kDraftTool + R"(],"thinking":{"type":"adaptive","display":"summarized"},"stream":true})",
         {R"(\"contact\":{\"sender\":\"$e2\"})", R"(\"rent\":\"€1,200\")", R"(\"available_date\":\"2026-04-01\")",
          R"(\"address\":\"Kastanienallee 12, Berlin\")", R"(\"photos\":[\"$e1\"])", R"(\"message_ids\":[\"$e1\",\"$e2\"])",
          R"(\"final\":true)", "signature_delta", R"("stop_reason":"tool_use")"}},
        {"gemini_report_after_results", "/v1beta/models/gemini-x:streamGenerateContent",
         R"({"contents":[{"role":"user","parts":[{"text":"go"}]},{"role":"model","parts":[{"functionCall":{"name":"draft_records","args":{}}}]},{"role":"user","parts":[{"functionResponse":{"name":"draft_records","response":{"content":"Drafted 1"}}}]}],"systemInstruction":{"parts":[{"text":""}]},"tools":[{"function_declarations":[{"name":"report","description":"Report","parameters":{"type":"OBJECT","properties":{"summary":{"type":"STRING"}},"required":["summary"]}}]}]})",
         {R"("name":"report")", R"("summary":"Done: the demo model read the results.")", R"("finishReason":"STOP")"}},
        {"anthropic_drafting_json", "/v1/messages",
         R"({"model":"m","max_tokens":32000,"messages":[{"role":"user","content":"Make it professional\n\nhey can we   meet tomorrow"}],"system":[{"type":"text","text":"Answer in JSON with valid and content."}],"stream":true})",
         {R"({\"valid\":true,\"content\":\"Hello can we meet tomorrow.\"})"}},
        {"openai_response_format", "/v1/chat/completions",
         R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user","content":"Make it concise\n\nThanks a lot for the offer. I will think about it and call you."}],"response_format":{"type":"json_schema","json_schema":{"name":"draft_message_response","schema":{"type":"object","properties":{"valid":{"type":"boolean"},"content":{"type":"string"}},"required":["valid"],"additionalProperties":false},"strict":false}},"stream":true})",
         {R"({\"valid\":true,\"content\":\"Thanks a lot for the offer.\"})"}},
        {"openai_drafting_frame_proofread", "/v1/chat/completions",
         R"({"model":"m","messages":[{"role":"system","content":"Answer in JSON."},{"role":"user","content":"  Here is the chat message history for context:\n\n  No messages available as chat history.\n\n  Here is the user input:\n\n  Act as a professional proofreader. Fix all grammar, spelling, and punctuation.\n\ni will send the invoce tomorow\n\n  Please carefully analyze the user input, determine what needs to be done, and draft the message accordingly.\n  Use the chat history, if available, to infer relevant context and any missing details if needed.\n  "}],"stream":true})",
         {R"({\"valid\":true,\"content\":\"I will send the invoice tomorrow.\"})"}},
        {"openai_media", "/v1/chat/completions",
         R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user","content":[{"type":"image_url","image_url":{"url":"data:image/png;base64,)"
             + base64(png) + R"("}},{"type":"input_audio","input_audio":{"data":"AAAA","format":"wav"}},{"type":"file","file":{"filename":"document.pdf","file_data":"data:application/pdf;base64,)"
             + base64(pdf) + R"("}},{"type":"text","text":"Describe these"}]}],"stream":true})",
         {"\"PNG \"", "\"2x3 \"", "NO_SPEECH_DETECTED", "\"Invoice \"", "\"Total \"", "\"EUR \""}},
        {"openai_draft_reference_forms", "/v1/chat/completions",
         R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user","content":)" + Json(kChat).dump()
             + R"(}],"tools":[{"type":"function","function":{"name":"draft_records","description":"Draft records","parameters":{"type":"object","properties":{"flats":{"type":"array","items":{"type":"object","properties":{"rent":{"type":"object","properties":{"amount":{"type":"number"},"currency":{"type":"string","pattern":"^[A-Z]{3}$"}},"required":["amount","currency"]},"rooms":{"type":"object","properties":{"value":{"type":"number"}}},"site":{"type":"object","properties":{"lat":{"type":"number"},"lng":{"type":"number"}},"required":["lat","lng"]},"landlord":{"type":"object","properties":{"sender":{"type":"string"},"name":{"type":"string"}}}},"required":["rent"]}}}},"strict":false}}],"stream":true})",
         {R"(\"rent\":{\"amount\":1200.0,\"currency\":\"EUR\"})", R"(\"site\":{\"lat\":52.5,\"lng\":13.4})",
          R"(\"landlord\":{\"sender\":\"$e2\"})"}},
        // A text the pattern refuses is not given: the currency the description names is.
        {"openai_draft_currency_named_by_description", "/v1/chat/completions",
         R"({"model":"m","messages":[{"role":"system","content":""},{"role":"user","content":"<chat_message id=\"$e1\"><time>5 Mar 2026 3:07 PM</time><sender name=\"Anna Berg\"/><content>Rent for the Harbour Street flat: 900 a month, call +49 30 1234567</content></chat_message>"}],"tools":[{"type":"function","function":{"name":"draft_records","description":"Draft records","parameters":{"type":"object","properties":{"flats":{"type":"array","items":{"type":"object","properties":{"rent":{"type":"object","properties":{"amount":{"type":"number"},"currency":{"type":"string","pattern":"^[A-Z]{3}$","description":"ISO currency code for rent. The field's currency is AED; pass its code unless the message states another."}},"required":["amount","currency"]}},"required":["rent"]}}}},"strict":false}}],"stream":true})",
         {R"(\"currency\":\"AED\")"}},
        {"gemini_draft_date_named_by_description", "/v1beta/models/gemini-x:streamGenerateContent",
         R"({"contents":[{"role":"user","parts":[{"text":)" + Json(kChat).dump()
             + R"json(}]}],"systemInstruction":{"parts":[{"text":""}]},"tools":[{"function_declarations":[{"name":"draft_records","description":"Draft records","parameters":{"type":"OBJECT","properties":{"flats":{"type":"ARRAY","items":{"type":"OBJECT","properties":{"available_date":{"type":"STRING","description":"Free from (format: YYYY-MM-DD)"},"message_ids":{"type":"ARRAY","items":{"type":"STRING"}}}}}}}}]}]})json",
         {R"("available_date":"2026-04-01")", R"("message_ids":["$e1","$e2"])"}},
        {"gemini_plain_text", "/v1beta/models/gemini-x:streamGenerateContent?alt=sse",
         R"({"contents":[{"role":"user","parts":[{"text":"Lunch with Ana Silva on 2026-05-02, ana@example.com"}]}],"systemInstruction":{"parts":[{"text":""}]}})",
         {"\"demo \"", "\"Ana \"", "\"ana@example.com; \"", "\"2026-05-02.\""}},
    };
}

// gtest finds this through the argument's namespace, so it must stay in the same one as DemoCase.
// Without it a failure would print the struct's raw bytes in place of the case's name.
void PrintTo(const DemoCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string goldenPath(const std::string& name)
{
    return std::string(PELLUM_MODEL_FIXTURES) + "/demo/" + name + ".golden";
}

class DemoGolden : public ::testing::TestWithParam<DemoCase>
{
};

TEST_P(DemoGolden, SameRequestSameBytes)
{
    const DemoCase& c = GetParam();
    model::ModelOptions options;
    // Port 0 lets the system pick a free port, so tests running at the same time don't collide.
    // The port to post to is therefore known only from what start() returns.
    options.port = 0;
    model::ModelServer server(options);
    const int port = server.start();
    const RawAnswer first = postOnce(port, c.target, c.body);
    // Goes to the same server as the first request, so state carried over from one answer to the
    // next would show as a difference.
    const RawAnswer second = postOnce(port, c.target, c.body);
    // ASSERT ends the test here, which keeps an error answer from being written as a golden file
    // below.
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_TRUE(first.complete);
    EXPECT_EQ(first.body, second.body);
    for (const auto& text : c.holds)
        EXPECT_NE(first.body.find(text), std::string::npos) << text << "\n" << first.body;
    // An optional object the demo has nothing for is left out.
    EXPECT_EQ(first.body.find("rooms"), std::string::npos);
    // Setting the variable to any value counts, even "0", since only its presence is tested. The
    // folder must exist already, because ofstream creates none.
    if (std::getenv("PELLUM_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath(c.name), std::ios::binary) << first.body;
        return;
    }
    // Binary mode on both the write and the read keeps line ends as they were sent, which a
    // comparison of bytes depends on.
    std::ifstream in(goldenPath(c.name), std::ios::binary);
    ASSERT_TRUE(in.good()) << goldenPath(c.name);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(first.body, golden.str());
}

INSTANTIATE_TEST_SUITE_P(Requests, DemoGolden, ::testing::ValuesIn(demoCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoFacts, ReadsTheFactsOfAText)
{
    // The facts come back as written and in the order of the text: dates stay unconverted and
    // amounts keep their currency sign or code. The label's &amp; is decoded to &, and the
    // capitalised "Meet" does not become part of the name after it.
    const auto f = model::readFacts(
        R"(Hi, I'm Lena. Meet Jonas Weber on 3 Feb 2026 or 04/02/2026 at <location label="Café &amp; Bar"/>; pay $45.50 or 30 EUR, call +1 (415) 555-0100, mail jonas@web.de)");
    EXPECT_EQ(f.names, (std::vector<std::string>{"Lena", "Jonas Weber"}));
    EXPECT_EQ(f.dates, (std::vector<std::string>{"3 Feb 2026", "04/02/2026"}));
    EXPECT_EQ(f.amounts, (std::vector<std::string>{"$45.50", "30 EUR"}));
    EXPECT_EQ(f.phones, (std::vector<std::string>{"+1 (415) 555-0100"}));
    EXPECT_EQ(f.emails, (std::vector<std::string>{"jonas@web.de"}));
    EXPECT_EQ(f.locations, (std::vector<std::string>{"Café & Bar"}));
    // Slash dates are read with the day first: 04/02/2026 is 4 February, where a month-first
    // reading would give 2026-04-02.
    EXPECT_EQ(model::isoDate("04/02/2026"), "2026-02-04");
    EXPECT_EQ(model::isoDate("March 9, 2026"), "2026-03-09");
    // The capital letter that opens the sentence is not enough to make a name.
    EXPECT_FALSE(model::readFacts("Nothing here at all").any());
}

TEST(DemoFacts, LongTextsWithoutBreaksAreReadWithoutFailing)
{
    // At 300000 characters without a break, a reader that recursed once per character could run
    // out of stack.
    const std::string blob(300000, 'x');
    // Neither tag is closed, so no message is read, however much content follows.
    EXPECT_TRUE(model::readChatMessages("<chat_message id=\"a\"><content>" + blob).empty());
    // The label's quote and the location tag never close, and the run of single digits resembles
    // the start of a phone number. The mail address between the two long runs must still be found,
    // and alone.
    const auto facts = model::readFacts(blob + " mail ana@example.com <location label=\"" + blob + " and 1 2 3 4 5 6 7 " + blob);
    EXPECT_EQ(facts.emails, (std::vector<std::string>{"ana@example.com"}));
    // The parenthesis never closes, so the long run doesn't count as text of the document.
    EXPECT_EQ(model::describeMedia("application/pdf", "%PDF-1.4 (" + blob), "A PDF document without readable text.");
}

// An address in plain prose gives no location. The same address in kChat is found because there it
// stands in a location tag's label.
TEST(DemoFacts, PlacesComeOnlyFromTags)
{
    EXPECT_TRUE(model::readFacts("We meet at Kastanienallee 12, Berlin").locations.empty());
}

TEST(DemoFacts, DescribesMediaFromTheirBytes)
{
    EXPECT_EQ(model::describeMedia("audio/ogg", "OggS"), "NO_SPEECH_DETECTED");
    // GIF stores its size with the low byte first, so 0x10 0x00 is 16 and 0x20 0x00 is 32. The
    // explicit length of 10 keeps the zero bytes in the string.
    EXPECT_EQ(model::describeMedia("image/gif", std::string("GIF89a\x10\0\x20\0", 10)), "A GIF image of 16x32 pixels.");
    EXPECT_EQ(model::describeMedia("application/pdf", "%PDF-1.7\n"), "A PDF document without readable text.");
    // Escaped parentheses lose their backslashes, balanced inner ones stay, and the two strings
    // are joined by a space. Tj may follow the closing parenthesis directly.
    EXPECT_EQ(model::describeMedia("application/pdf", "%PDF-1.7 (Hi \\(there\\)) Tj (a(b)c)Tj"), "Hi (there) a(b)c");
    // An image type whose bytes give no size gets this fixed sentence instead of a failure.
    EXPECT_EQ(model::describeMedia("image/webp", "RIFF"), "An image the demo model cannot read.");
    // The reverse of the base64 helper above, here with one padding character.
    EXPECT_EQ(model::decodeBase64("aGk="), "hi");
}

} // namespace
} // namespace pellum::test
