// What the demo model chooses to answer with, alike in the three wire formats: the design
// helper's steps and the tool a user's text can fill.
#include "testing/model/ModelServer.h"
#include "tests/testing/model/ModelClient.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>

namespace pellum::test {
namespace demo_choice_test {

using Json = nlohmann::ordered_json;

//! One turn of a conversation, written once for every format.
struct Turn
{
    enum Kind { user, call, result } kind;
    //! The user's text, the called tool's name, or the result's text.
    std::string text;
    Json arguments = Json::object();
};

struct Tool
{
    std::string name;
    std::string description;
    Json parameters;
};

enum class Wire { openAi, anthropic, gemini };

std::string wireName(Wire wire)
{
    return wire == Wire::openAi ? "OpenAi" : wire == Wire::anthropic ? "Anthropic" : "Gemini";
}

//! Gemini's schemas carry their types in upper case.
Json upperTypes(Json schema)
{
    if (schema.is_object()) {
        for (auto& [key, value] : schema.items()) {
            if (key == "type" && value.is_string()) {
                std::string type = value.get<std::string>();
                for (char& ch : type)
                    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                value = type;
            } else {
                value = upperTypes(value);
            }
        }
    } else if (schema.is_array()) {
        for (auto& item : schema)
            item = upperTypes(item);
    }
    return schema;
}

//! The request target and body of \a turns with \a tools offered, in \a wire's format. Every
//! call is answered by the result turn after it.
std::pair<std::string, std::string> request(Wire wire, const std::vector<Turn>& turns, const std::vector<Tool>& tools)
{
    Json body = Json::object();
    Json messages = Json::array();
    std::string callId;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const Turn& t = turns[i];
        if (t.kind == Turn::call)
            callId = "call_" + std::to_string(i);
        if (wire == Wire::openAi) {
            if (t.kind == Turn::user)
                messages.push_back({{"role", "user"}, {"content", t.text}});
            else if (t.kind == Turn::call)
                messages.push_back({{"role", "assistant"},
                                    {"content", nullptr},
                                    {"tool_calls", Json::array({{{"id", callId},
                                                                 {"type", "function"},
                                                                 {"function", {{"name", t.text}, {"arguments", t.arguments.dump()}}}}})}});
            else
                messages.push_back({{"role", "tool"}, {"tool_call_id", callId}, {"content", t.text}});
        } else if (wire == Wire::anthropic) {
            // A tool result and the user's words after it are one user message.
            if (t.kind == Turn::user && !messages.empty() && messages.back()["role"] == "user")
                messages.back()["content"].push_back({{"type", "text"}, {"text", t.text}});
            else if (t.kind == Turn::user)
                messages.push_back({{"role", "user"}, {"content", Json::array({{{"type", "text"}, {"text", t.text}}})}});
            else if (t.kind == Turn::call)
                messages.push_back(
                    {{"role", "assistant"},
                     {"content", Json::array({{{"type", "tool_use"}, {"id", callId}, {"name", t.text}, {"input", t.arguments}}})}});
            else
                messages.push_back(
                    {{"role", "user"},
                     {"content", Json::array({{{"type", "tool_result"}, {"tool_use_id", callId}, {"content", t.text}}})}});
        } else {
            if (t.kind == Turn::user)
                messages.push_back({{"role", "user"}, {"parts", Json::array({{{"text", t.text}}})}});
            else if (t.kind == Turn::call)
                messages.push_back(
                    {{"role", "model"}, {"parts", Json::array({{{"functionCall", {{"name", t.text}, {"args", t.arguments}}}}})}});
            else
                messages.push_back({{"role", "user"},
                                    {"parts", Json::array({{{"functionResponse",
                                                             {{"name", turns[i - 1].text}, {"response", {{"content", t.text}}}}}}})}});
        }
    }
    Json offered = Json::array();
    for (const Tool& tool : tools) {
        if (wire == Wire::openAi)
            offered.push_back({{"type", "function"},
                               {"function", {{"name", tool.name}, {"description", tool.description}, {"parameters", tool.parameters}}}});
        else if (wire == Wire::anthropic)
            offered.push_back({{"name", tool.name}, {"description", tool.description}, {"input_schema", tool.parameters}});
        else
            offered.push_back(
                {{"name", tool.name}, {"description", tool.description}, {"parameters", upperTypes(tool.parameters)}});
    }
    if (wire == Wire::openAi) {
        messages.insert(messages.begin(), Json{{"role", "system"}, {"content", ""}});
        body = {{"model", "m"}, {"messages", messages}, {"tools", offered}, {"stream", true}};
        return {"/v1/chat/completions", body.dump()};
    }
    if (wire == Wire::anthropic) {
        body = {{"model", "m"}, {"max_tokens", 32000}, {"messages", messages}, {"tools", offered}, {"stream", true}};
        return {"/v1/messages", body.dump()};
    }
    body = {{"contents", messages},
            {"systemInstruction", {{"parts", Json::array({{{"text", ""}}})}}},
            {"tools", Json::array({{{"function_declarations", offered}}})}};
    return {"/v1beta/models/gemini-x:streamGenerateContent?alt=sse", body.dump()};
}

//! The tools the answer's bytes call, in order, or "text" when it calls none.
std::string chosen(const std::string& answer)
{
    // The call's id comes first in every format, then (OpenAI) its type, then its name.
    static const std::regex named(R"re("id":"(?:call|toolu|fc)_[0-9a-f]+_[0-9]+",(?:"type":"function","function":\{)?"name":"([A-Za-z_]+)")re");
    std::string out;
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), named); it != std::sregex_iterator(); ++it)
        out += (out.empty() ? "" : " ") + (*it)[1].str();
    return out.empty() ? "text" : out;
}

struct ChoiceCase
{
    std::string name;
    std::vector<Tool> tools;
    std::vector<Turn> turns;
    //! What chosen() gives.
    std::string expected;
    //! Texts the answer's bytes hold.
    std::vector<std::string> holds;
    //! Texts they do not hold.
    std::vector<std::string> lacks = {};
};

void PrintTo(const ChoiceCase& c, std::ostream* out)
{
    *out << c.name;
}

void PrintTo(Wire wire, std::ostream* out)
{
    *out << wireName(wire);
}

class DemoChoice : public ::testing::TestWithParam<std::tuple<ChoiceCase, Wire>>
{
};

TEST_P(DemoChoice, AnswersByTheRules)
{
    const auto& [c, wire] = GetParam();
    model::ModelOptions options;
    options.port = 0;
    model::ModelServer server(options);
    const auto [target, body] = request(wire, c.turns, c.tools);
    const RawAnswer answer = postOnce(server.start(), target, body);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(chosen(answer.body), c.expected) << answer.body;
    for (const std::string& text : c.holds)
        EXPECT_NE(answer.body.find(text), std::string::npos) << text << "\n" << answer.body;
    for (const std::string& text : c.lacks)
        EXPECT_EQ(answer.body.find(text), std::string::npos) << text << "\n" << answer.body;
}

Json object(Json properties, Json required)
{
    return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}};
}

const Json kText = {{"type", "string"}};

//! A contact tool none of whose words a plain list of details shares.
Tool saveContact()
{
    return {"save_contact", "Keeps a person's details.",
            object({{"name", kText}, {"phone", kText}, {"email", kText}}, Json::array({"name", "phone", "email"}))};
}

const std::string kDetails = "Anna Berg +44 20 7946 0958 anna.berg@example.com";

std::vector<ChoiceCase> toolChoiceCases()
{
    const Tool noteEmail{"note_email", "Notes an address.", object({{"email", kText}}, Json::array({"email"}))};
    const Tool logCall{"log_call", "Log a phone call.", object({{"note", kText}}, Json::array({"note"}))};
    const Tool fileUnder{"file_under", "Files it in a folder.",
                         object({{"folder", kText}, {"email", kText}}, Json::array({"folder", "email"}))};
    return {
        {"FillsTheToolItsSchemaAndTheTextShare", {saveContact()}, {{Turn::user, kDetails}}, "save_contact",
         {"Anna Berg", "+44 20 7946 0958", "anna.berg@example.com"}},
        {"TheToolFilledMostWinsOverOneListedFirst", {noteEmail, saveContact()}, {{Turn::user, kDetails}}, "save_contact", {}},
        {"ARequiredValueTheTextLacksLeavesItText", {saveContact()}, {{Turn::user, "Anna Berg anna.berg@example.com"}},
         "text", {"demo"}},
        {"ARequiredValueNoFactNamesLeavesItText", {fileUnder}, {{Turn::user, kDetails}}, "text", {}},
        {"SharedWordsStillComeFirst", {saveContact(), logCall}, {{Turn::user, "Log this: " + kDetails}}, "log_call", {}},
    };
}

//! The assistant's chat tools and a record search, offered together as the assistant
//! offers them; the user turn carries the time and the typed words as the app sends them.
std::vector<ChoiceCase> chatToolCases()
{
    const Json kinds = {{"type", "array"},
                        {"items", {{"type", "string"}, {"enum", Json::array({"text", "image", "audio", "file", "video"})}}}};
    const std::vector<Tool> tools{
        {"search_records", "Search the records of a collection.",
         object({{"collection", kText}, {"instructions", kText}}, Json::array({"collection", "instructions"}))},
        {"list_chats", "List the user's chats, most recently active first.",
         object({{"query", kText}, {"limit", {{"type", "integer"}}}}, Json::array())},
        {"fetch_chat_messages", "READ a chat, starting from its most recent messages.",
         object({{"room_id", kText}, {"content_types", kinds}}, Json::array())},
        {"search_chat_messages", "FIND messages by what they say.",
         object({{"query", kText}, {"room_id", kText}}, Json::array({"query"}))},
    };
    const auto typed = [](const std::string& words) {
        return "<now>Monday 5 January 2026, 09:30</now>\n<user_message>" + words + "</user_message>";
    };
    return {
        // The time's colon in <now> starts no record search.
        {"ListsTheChats", tools, {{Turn::user, typed("list my chats")}}, "list_chats", {}, {"query", "limit"}},
        {"FetchesTheOpenChatWithoutKinds", tools, {{Turn::user, typed("fetch the chat messages")}}, "fetch_chat_messages",
         {}, {"content_types", "room_id"}},
        {"FetchesOnlyTheKindsNamed", tools, {{Turn::user, typed("fetch the image chat messages")}}, "fetch_chat_messages",
         {"content_types", "image"}, {"audio", "video"}},
        {"SearchesForTheQuotedPhrase", tools, {{Turn::user, typed("search chat messages for \"invoice\"")}},
         "search_chat_messages", {"invoice"}, {"search chat messages for"}},
        {"ATypedColonStillSearchesRecords", tools, {{Turn::user, typed("Orders: from Anna")}}, "search_records",
         {"Orders", "from Anna"}, {"Monday"}},
    };
}

//! The assistant's media tools beside draft_records, over an attached conversation whose
//! newest message carries the file and no facts.
std::vector<ChoiceCase> mediaToolCases()
{
    const auto mediaTool = [](const char* name, const char* description, const char* extra) {
        return Tool{name, description, object({{"message_id", kText}, {extra, kText}}, Json::array({"message_id"}))};
    };
    const Json record = object({{"name", kText}, {"photos", {{"type", "array"}, {"items", kText}}}}, Json::array({"name"}));
    const std::vector<Tool> tools{
        {"draft_records", "Draft records", object({{"records", {{"type", "array"}, {"items", record}}}}, Json::array())},
        mediaTool("describe_image", "LOOK at an image in a chat message and get back a written description of it.", "focus"),
        mediaTool("transcribe_voice_note", "LISTEN to a voice note in a chat message and get back a transcript.", "hint"),
        mediaTool("read_document", "READ a PDF attached to a chat message and get back everything it contains.", "focus"),
    };
    const auto attached = [](const std::string& file, const std::string& words) {
        return R"(<chat_message id="$old"><sender name="Anna"/><content>Hello</content></chat_message>)"
               "\n<chat_message id=\"$new\"><sender name=\"Anna\"/><content>"
               + file + "</content></chat_message>\n<user_message>" + words + "</user_message>";
    };
    return {
        {"DescribesTheNewestImage", tools, {{Turn::user, attached(R"(<image id="mxc://x/p">photo.jpg</image>)", "describe the image")}},
         "describe_image", {"$new"}, {"$old", "focus"}},
        {"TranscribesTheNewestVoiceNote", tools,
         {{Turn::user, attached(R"(<voice_note id="mxc://x/v">note.ogg</voice_note>)", "transcribe the voice note")}},
         "transcribe_voice_note", {"$new"}, {"$old"}},
        {"ReadsTheNewestDocument", tools,
         {{Turn::user, attached(R"(<document id="mxc://x/d">invoice.pdf</document>)", "read the PDF document")}},
         "read_document", {"$new"}, {"$old"}},
    };
}

std::vector<ChoiceCase> designCases()
{
    const std::vector<Tool> helper{
        {"present_understanding", "Show the user what you understood.", object({{"message", kText}}, Json::array({"message"}))},
        {"propose_plan", "Show the user the whole plan.", object({{"message", kText}}, Json::array())}};
    const std::vector<Turn> brief{{Turn::user, "<what_they_asked>Please organise my chats: I take cake and bread orders "
                                               "over WhatsApp</what_they_asked>"}};
    std::vector<Turn> answered = brief;
    answered.push_back({Turn::call, "present_understanding", {{"message", "Orders."}}});
    answered.push_back({Turn::result, "Shown to the user. Stop here: their answers, tap or reply come as the next message."});
    answered.push_back({Turn::user, "The user answered \"Should I keep track of payments as well?\" = \"Yes, track payments\".\n"
                                    "Carry on with that.\n\n<budget>3 steps for reading this turn, and one to show what you "
                                    "found. 200 files can still be opened.</budget>"});
    const Turn sentBack{Turn::result, "Customer orders: the chats it reads hold about 4 photos within the first read, left "
                                      "unread inside, and you have opened none of that kind in those chats.\nNothing was "
                                      "shown yet. Files can hold what these collections track. This is said once."};
    std::vector<Turn> refusedOnce = answered;
    refusedOnce.push_back({Turn::call, "propose_plan", {{"message", "Orders and payments."}}});
    refusedOnce.push_back(sentBack);
    std::vector<Turn> refusedTwice = refusedOnce;
    refusedTwice.push_back({Turn::call, "propose_plan", {{"message", "Orders and payments."}}});
    refusedTwice.push_back(sentBack);
    std::vector<Turn> planned = answered;
    planned.push_back({Turn::call, "propose_plan", {{"message", "Orders and payments."}}});
    planned.push_back({Turn::result, "Shown to the user. Stop here: their decision comes as the next message."});
    std::vector<Tool> exploring = helper;
    exploring.push_back({"explore", "Send readers over the chats.",
                         object({{"readers", {{"type", "array"}, {"items", object({{"task", kText}}, Json::array({"task"}))}}}},
                                Json::array({"readers"}))});
    std::vector<Turn> explored = brief;
    explored.push_back({Turn::call, "explore", {{"readers", Json::array({Json{{"task", "Search orders"}}})}}});
    explored.push_back({Turn::result, "Reader 1 (Search orders):\nRead c1: the chat holds orders."});
    const std::vector<Tool> reader{
        {"list_chats", "List the user's chats.", object({{"page", {{"type", "integer"}}}}, Json::array())},
        {"read_chat", "Read one chat a page at a time.", object({{"chat", kText}}, Json::array({"chat"}))},
        {"search_messages", "Find messages that mention any of a few words.",
         object({{"words", {{"type", "array"}, {"items", kText}}}}, Json::array({"words"}))},
        {"look_at", "Look inside photos, documents and voice notes.",
         object({{"messages", {{"type", "array"}, {"items", kText}}}}, Json::array({"messages"}))}};
    const std::vector<Turn> task{{Turn::user, "<owner>The user is Ada.</owner>\n<chats>\nc1  Shop\n</chats>\n<task>Search "
                                              "\"order\", read c1 and look inside its first file.</task>\n<budget>7 steps "
                                              "for reading.</budget>"}};
    std::vector<Turn> searched = task;
    searched.push_back({Turn::call, "search_messages", {{"words", {"order"}}}});
    searched.push_back({Turn::result, "Messages mentioning order, best first:\n\nShop (c1)\nm1 them · 5 Mar: an order"});
    std::vector<Turn> read = searched;
    read.push_back({Turn::call, "read_chat", {{"chat", "c1"}}});
    read.push_back({Turn::result, "Shop (c1) · one-to-one · 3 messages, 0 yours\n── 5 Mar\nm1 them: an order\n"
                                  "m2 them: [photo: cake.jpg] this one\nm3 them: [pdf: list.pdf]\n(3 messages shown. "
                                  "That is the whole chat.)"});
    std::vector<Turn> looked = read;
    looked.push_back({Turn::call, "look_at", {{"messages", {"m2"}}}});
    looked.push_back({Turn::result, "m2 (5 Mar, in Shop): A cake with pink icing."});
    return {
        {"DesignFirstSendsAReader", exploring, brief, "explore", {"read c1 and look inside its first file."}},
        {"DesignShowsTheUnderstandingAfterItsReader", exploring, explored, "present_understanding",
         {"Should I keep track of payments"}},
        {"AReaderFirstSearchesTheTasksQuotedWords", reader, task, "search_messages", {"order"}, {"read c1"}},
        {"AReaderThenReadsTheTasksFirstChat", reader, searched, "read_chat", {"c1"}},
        {"AReaderThenLooksInsideTheFirstFileShown", reader, read, "look_at", {"m2"}, {"m3"}},
        {"AReaderThenReports", reader, looked, "text", {"looked ", "inside ", "m2"}},
        {"DesignFirstShowsTheUnderstanding", helper, brief, "present_understanding", {"Should I keep track of payments"}},
        {"DesignPlansOnTheAnswer", helper, answered, "propose_plan", {"Customer orders"}},
        {"DesignSendsThePlanAgainWhenItCameBack", helper, refusedOnce, "propose_plan", {"Customer orders"}},
        {"DesignWaitsWhenThePlanCameBackTwice", helper, refusedTwice, "text", {"Waiting "}},
        {"DesignWaitsOnceThePlanIsShown", helper, planned, "text", {"Waiting "}},
        // The assistant hands a typed "organise" to the design as a new request over no
        // particular chats, the words as they were typed.
        {"OrganiseTakesTheTypedWordsAsANewRequest",
         {{"organise", "Design new collections.",
           object({{"wants", kText}, {"request", kText}, {"chats", kText}}, Json::array({"wants", "request", "chats"}))}},
         {{Turn::user, "<user_message>Please organise my chats</user_message>"}},
         "organise",
         {"wants", "new", "chats", "none", "Please organise my chats"}},
        // Typed words asking for a suggestion get the two demo buttons.
        {"SuggestOffersAPlaceAndWordsToSend",
         {{"suggest_next", "Offer next steps.", object({{"ask", kText}, {"steps", {{"type", "array"}}}}, Json::array({"steps"}))},
          saveContact()},
         {{Turn::user, "<user_message>suggest what I could do</user_message>"}},
         "suggest_next",
         {"Where next?", "Open chats", "app:chats", "What can you do?"}},
    };
}

std::vector<ChoiceCase> noteAndFillCases()
{
    const Tool fillRecords{"fill_records", "Fill columns on records a collection already has.",
                           object({{"collection", kText}, {"fields", {{"type", "array"}, {"items", kText}}}},
                                  Json::array({"collection", "fields"}))};
    const std::vector<Tool> tools{fillRecords, saveContact()};
    return {
        {"TypedFillCallsFillRecords", tools, {{Turn::user, "<user_message>fill Price, Colour and Size in Orders</user_message>"}},
         "fill_records", {"Orders", "Price", "Colour", "Size"}},
        {"AFillFinishedNoteIsAnsweredInWords", tools,
         {{Turn::user, "<fill_finished>Filling Price on Orders has finished: 3 existing records updated. They wait for "
                       "review.</fill_finished>"}},
         "text", {"Noted:"}},
        {"ASystemEventIsAnsweredInWords", tools,
         {{Turn::user, "  <system_event>The read of Orders that was waiting behind another has had its turn.\nNothing new."
                       "</system_event>\n"}},
         "text", {"Noted:"}},
        {"ANoteWithTheUsersWordsAfterItIsNotANote", tools,
         {{Turn::user, "<system_event>Read.</system_event> <user_message>fill Price in Orders</user_message>"}},
         "fill_records", {"Orders", "Price"}},
    };
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<ChoiceCase, Wire>>& info)
{
    return std::get<0>(info.param).name + wireName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(ToolChoice, DemoChoice,
                         ::testing::Combine(::testing::ValuesIn(toolChoiceCases()),
                                            ::testing::Values(Wire::openAi, Wire::anthropic, Wire::gemini)),
                         caseName);

INSTANTIATE_TEST_SUITE_P(ChatTools, DemoChoice,
                         ::testing::Combine(::testing::ValuesIn(chatToolCases()),
                                            ::testing::Values(Wire::openAi, Wire::anthropic, Wire::gemini)),
                         caseName);

INSTANTIATE_TEST_SUITE_P(MediaTools, DemoChoice,
                         ::testing::Combine(::testing::ValuesIn(mediaToolCases()),
                                            ::testing::Values(Wire::openAi, Wire::anthropic, Wire::gemini)),
                         caseName);

INSTANTIATE_TEST_SUITE_P(DesignHelper, DemoChoice,
                         ::testing::Combine(::testing::ValuesIn(designCases()),
                                            ::testing::Values(Wire::openAi, Wire::anthropic, Wire::gemini)),
                         caseName);

INSTANTIATE_TEST_SUITE_P(NotesAndFills, DemoChoice,
                         ::testing::Combine(::testing::ValuesIn(noteAndFillCases()),
                                            ::testing::Values(Wire::openAi, Wire::anthropic, Wire::gemini)),
                         caseName);

} // namespace demo_choice_test
} // namespace pellum::test
