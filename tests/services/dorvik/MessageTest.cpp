/*
 * Checks how DorvikLlmMessage builds its parts from text, media, reasoning and tool calls, and how
 * its accessors read them back. Messages come from the factories or straight from a part list;
 * where part order matters, the tests compare the printed parts through partsOf. Two tests cover
 * the ids from newUuidV4 and newUuidV7, and the last one covers how a conversation adds or
 * replaces messages. The tests share no state, since each builds its own objects.
 */
#include "DorvikFixtures.h"

#include "core/errors/Errors.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikUuid.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>

#include <regex>
#include <set>

using namespace pellum;
using namespace pellum::dorvik;
using dorvik::test::assistantWith;
using dorvik::test::callOf;
using dorvik::test::namedTool;

namespace {

// Flattens a message to the printed form of its parts, in order. Comparing these strings checks
// kind, order and metadata in one step, but says nothing about whether two messages share the same
// part objects.
std::vector<std::string> partsOf(const DorvikLlmMessage& message)
{
    std::vector<std::string> parts;
    for (const MessagePartPtr& part : message.parts())
        parts.push_back(part->toString());
    return parts;
}

// Leaves the other fields of AssistantParts at their defaults and lets the test choose the id. The
// conversation test needs several messages with one id, which generated ids would not give.
MessagePtr assistantText(const std::string& id, const std::string& content)
{
    DorvikLlmMessage::AssistantParts parts;
    parts.id = id;
    parts.content = content;
    return DorvikLlmMessage::assistant(parts);
}

bool isUuidV4(const std::string& id)
{
    // regex_match has to cover the whole string, so extra characters fail. The form fixes 4 as the
    // first digit of the third group and 8, 9, a or b as the first of the fourth; capital letters
    // are refused.
    static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    return std::regex_match(id, form);
}

} // namespace

TEST(Message, RolesHaveTheirWords)
{
    EXPECT_EQ(roleText(DorvikLlmMessageRole::user), "user");
    EXPECT_EQ(roleText(DorvikLlmMessageRole::assistant), "assistant");
    EXPECT_EQ(roleText(DorvikLlmMessageRole::tool), "tool");
}

TEST(Uuid, VersionFourIdsHaveTheirFormAndDoNotRepeat)
{
    std::set<std::string> seen;
    std::set<char> variants;
    for (int i = 0; i < 20000; ++i) {
        const std::string id = newUuidV4();
        ASSERT_TRUE(isUuidV4(id)) << id;
        // Index 19 is the first digit of the fourth group, after 8 + 1 + 4 + 1 + 4 + 1 characters.
        // The form check before it has proved the length, so the index is in range.
        variants.insert(id[19]);
        seen.insert(id);
    }
    // A repeated id would vanish in the set and leave its size below 20000.
    EXPECT_EQ(seen.size(), 20000u);
    // The variant's two free bits are random: all four of its digits turn up.
    EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
}

TEST(Uuid, VersionSevenIdsBeginWithTheirMillisecond)
{
    static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    // The two clock readings enclose the call, so the id's time must lie between them. Both ends
    // count, because all three can fall in the same millisecond.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const std::string id = newUuidV7();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    // The first twelve hex digits hold the millisecond count, and the dash at index 8 has to be
    // left out: an id starting 0192a3b4-c5d6 is read as 0192a3b4c5d6. The form check comes first
    // so that stoll only sees hex digits.
    const qint64 millis = std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
    EXPECT_GE(millis, before);
    EXPECT_LE(millis, after);
    // Two ids made in the same millisecond must still differ, so the time alone cannot make up the
    // id.
    EXPECT_NE(newUuidV7(), id);
}

TEST(Message, UserMessagesGetANewIdAndOneTextPart)
{
    auto a = DorvikLlmMessage::user("Hello");
    auto b = DorvikLlmMessage::user("Hello");
    EXPECT_EQ(a->role(), DorvikLlmMessageRole::user);
    EXPECT_TRUE(isUuidV4(a->id())) << a->id();
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(partsOf(*a), std::vector<std::string>{"TextPart(text: \"Hello\")"});
    EXPECT_EQ(a->content(), "Hello");
    EXPECT_TRUE(a->toolCalls().empty());
    EXPECT_FALSE(a->hasToolCalls());
    // A user message refuses tool calls with an exception instead of ignoring them.
    EXPECT_THROW(a->overrideToolCalls({callOf("A")}), StateError);
}

TEST(Message, UserMediaPutsTheMediaBeforeTheText)
{
    auto m = DorvikLlmMessage::userMedia({MediaPart::make("png-bytes", "image/png"), MediaPart::make("%PDF", "application/pdf")},
                                         "What is this?");
    // The media keep the order of the list, and the text follows them although it is a separate
    // argument. The byte counts are the lengths of the sample data: 9 for "png-bytes" and 4 for
    // "%PDF".
    EXPECT_EQ(partsOf(*m), (std::vector<std::string>{"MediaPart(mimeType: image/png, bytes: 9)",
                                                     "MediaPart(mimeType: application/pdf, bytes: 4)",
                                                     "TextPart(text: \"What is this?\")"}));
    EXPECT_EQ(m->content(), "What is this?");
}

TEST(Message, ToolMessageAnswersTheCall)
{
    auto m = DorvikLlmMessage::tool("call_1", "3 records drafted", namedTool("draft_records"));
    EXPECT_EQ(m->role(), DorvikLlmMessageRole::tool);
    // The message takes the id of the call it answers, not a generated one, so two answers to one
    // call have equal ids.
    EXPECT_EQ(m->id(), "call_1");
    ASSERT_NE(m->toolResult(), nullptr);
    EXPECT_EQ(m->toolResult()->name(), "draft_records");
    EXPECT_EQ(m->content(), "3 records drafted");
    // Even an empty list is refused: the role decides, not what the list holds.
    EXPECT_THROW(m->overrideToolCalls({}), StateError);
}

TEST(Message, ContentReadsTheFirstTextOrResultAndAnErrorAsInterrupted)
{
    // content() stops at the first text or result part. Here that is the error result, so neither
    // "boom" nor the later text comes back, but a fixed sentence.
    DorvikLlmMessage errorFirst(DorvikLlmMessageRole::tool, "A",
                                {ToolResultPart::make("A", "x", ErrorToolOutput{"boom"}), TextPart::make("later")});
    EXPECT_EQ(errorFirst.content(), "No result: this call was interrupted before it finished.");
    DorvikLlmMessage textFirst(DorvikLlmMessageRole::tool, "A",
                               {TextPart::make("first"), ToolResultPart::make("A", "x", TextToolOutput{"r"})});
    EXPECT_EQ(textFirst.content(), "first");
    DorvikLlmMessage reasoningOnly(DorvikLlmMessageRole::assistant, "m", {ReasoningPart::make("hmm")});
    // Without a text or result part there is no content at all, which callers must tell apart from
    // an empty string.
    EXPECT_FALSE(reasoningOnly.content().has_value());
    EXPECT_EQ(reasoningOnly.reasoning(), "hmm");
    EXPECT_EQ(reasoningOnly.toolResult(), nullptr);
}

// With no tool call to attach to, the metadata travels in a reasoning part whose thinking is
// empty, placed before the text.
TEST(Message, AssistantWithOnlyReasoningMetadataGetsALeadingCarrier)
{
    DorvikLlmMessage::AssistantParts parts;
    parts.content = "Done.";
    parts.reasoningMetadata = ReasoningMetadata{"sig", std::nullopt};
    auto m = DorvikLlmMessage::assistant(parts);
    EXPECT_EQ(partsOf(*m), (std::vector<std::string>{
                               "ReasoningPart(thinking: \"\", metadata: {\"vertex\":{\"signature\":\"sig\"}})",
                               "TextPart(text: \"Done.\")"}));
    EXPECT_EQ(m->reasoning(), "");
}

// Each case passes calls A and B and varies where the signatures come from. A carrier, meaning a
// reasoning part with empty thinking, stands directly before the call it signs. Per-call
// signatures are placed by their map key, which works without a tool id; message metadata is
// placed by its tool id, so sB lands between A and B.
TEST(Message, AssistantSignaturePlacement)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> reasoning;
        std::map<std::string, ReasoningMetadata> signatures;
        std::optional<ReasoningMetadata> reasoningMetadata;
        std::vector<std::string> expected;
    };
    // In the second case the "plan" part itself takes the metadata with sR, and the place before
    // call A goes to sA from the map. In the last case the tool id Z matches neither call, so no
    // part carries the metadata.
    const std::vector<Case> cases = {
        {"metadata names call B",
         std::nullopt,
         {},
         ReasoningMetadata{"sB", "B"},
         {"ToolCallPart(id: A, name: tool_A, args: {})",
          "ReasoningPart(thinking: \"\", metadata: {\"vertex\":{\"signature\":\"sB\",\"tool_id\":\"B\"}})",
          "ToolCallPart(id: B, name: tool_B, args: {})"}},
        {"per-call signatures win over the metadata",
         "plan",
         {{"A", ReasoningMetadata{"sA", "A"}}},
         ReasoningMetadata{"sR", "A"},
         {"ReasoningPart(thinking: \"plan\", metadata: {\"vertex\":{\"signature\":\"sR\",\"tool_id\":\"A\"}})",
          "ReasoningPart(thinking: \"\", metadata: {\"vertex\":{\"signature\":\"sA\",\"tool_id\":\"A\"}})",
          "ToolCallPart(id: A, name: tool_A, args: {})", "ToolCallPart(id: B, name: tool_B, args: {})"}},
        {"a signature without tool id",
         std::nullopt,
         {{"B", ReasoningMetadata{"sB", std::nullopt}}},
         std::nullopt,
         {"ToolCallPart(id: A, name: tool_A, args: {})",
          "ReasoningPart(thinking: \"\", metadata: {\"vertex\":{\"signature\":\"sB\"}})",
          "ToolCallPart(id: B, name: tool_B, args: {})"}},
        {"metadata naming no call with calls: no carrier",
         std::nullopt,
         {},
         ReasoningMetadata{"s", "Z"},
         {"ToolCallPart(id: A, name: tool_A, args: {})", "ToolCallPart(id: B, name: tool_B, args: {})"}},
    };
    for (const Case& c : cases) {
        DorvikLlmMessage::AssistantParts parts;
        parts.reasoning = c.reasoning;
        // Each case gets a new list, because a message shares the list it is given instead of
        // copying it.
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{callOf("A", "tool_A"), callOf("B", "tool_B")});
        parts.toolCallSignatures = c.signatures;
        parts.reasoningMetadata = c.reasoningMetadata;
        auto m = DorvikLlmMessage::assistant(parts);
        EXPECT_EQ(partsOf(*m), c.expected) << c.name;
    }
}

TEST(Message, AssistantKeepsTheGivenIdAndTheGivenCallList)
{
    auto calls = std::make_shared<ToolCallList>(ToolCallList{callOf("A")});
    DorvikLlmMessage::AssistantParts parts;
    parts.id = "msg_1";
    parts.toolCalls = calls;
    auto m = DorvikLlmMessage::assistant(parts);
    EXPECT_EQ(m->id(), "msg_1");
    ASSERT_EQ(m->toolCalls().size(), 1u);
    EXPECT_EQ(m->toolCalls()[0], (*calls)[0]) << "the live calls are the caller's objects";
    // The list itself is shared: overriding is seen through the caller's list.
    auto b = callOf("B");
    m->overrideToolCalls({b});
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ((*calls)[0], b);
    // The live list is handed back as its own replacement and must come out unchanged, with b
    // still its one entry.
    m->overrideToolCalls(m->liveToolCalls());
    EXPECT_EQ(m->liveToolCalls(), ToolCallList{b});

    // With no id given the factory makes a version four one, and with no content it adds no empty
    // text part.
    auto plain = DorvikLlmMessage::assistant({});
    EXPECT_TRUE(isUuidV4(plain->id()));
    EXPECT_TRUE(plain->parts().empty());
}

TEST(Message, ToolCallsAreRebuiltFromPartsOnEveryRead)
{
    // Built straight from parts, the message has no live list: the tool call part makes
    // hasToolCalls true while liveToolCalls stays empty.
    DorvikLlmMessage m(DorvikLlmMessageRole::assistant, "m",
                       {TextPart::make("x"), ToolCallPart::make("A", "find_records", "{\"q\":1}")});
    EXPECT_TRUE(m.hasToolCalls());
    EXPECT_TRUE(m.liveToolCalls().empty());
    auto first = m.toolCalls();
    auto second = m.toolCalls();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0], second[0]) << "new objects on every read";
    EXPECT_EQ(first[0]->argumentsText, "{\"q\":1}");
    EXPECT_EQ(first[0]->status, DorvikLlmToolCallStatus::pending);
    // The status changes on an object the message does not keep, so the next read is pending
    // again. Progress recorded this way is lost unless the caller holds on to the object.
    first[0]->setSuccess(1);
    EXPECT_EQ(m.toolCalls()[0]->status, DorvikLlmToolCallStatus::pending);
}

TEST(Message, EqualityIsByPartIdentity)
{
    // Messages a, b and d share one part object, while c has its own with equal text. Equality
    // needs the same role and the same part objects, so c differs from a even though their ids
    // match.
    auto text = TextPart::make("same");
    DorvikLlmMessage a(DorvikLlmMessageRole::user, "1", {text});
    DorvikLlmMessage b(DorvikLlmMessageRole::user, "2", {text});
    DorvikLlmMessage c(DorvikLlmMessageRole::user, "1", {TextPart::make("same")});
    DorvikLlmMessage d(DorvikLlmMessageRole::assistant, "1", {text});
    EXPECT_TRUE(a == b) << "ids are not compared";
    // Equal messages must hash alike, so the id has to stay out of the hash as well.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a == c) << "equal text in another part object";
    EXPECT_FALSE(a == d);
}

TEST(Conversation, AddMessageReplacesOnlyTheLastMessageOfTheSameId)
{
    auto conversation = DorvikLlmConversation::withSystemPrompt("system");
    auto x1 = assistantText("X", "draft");
    auto x2 = assistantText("X", "final");
    conversation->addMessage(x1);
    conversation->addMessage(x2);
    // x1 was last and had the same id, so x2 took its place. The system prompt is not counted
    // among the messages.
    ASSERT_EQ(conversation->messages.size(), 1u);
    EXPECT_EQ(conversation->messages[0], x2);

    auto y = DorvikLlmMessage::user("next");
    conversation->addMessage(y);
    // The id X is already in the list, but y now stands last, so x3 is appended and X occurs
    // twice.
    auto x3 = assistantText("X", "again");
    conversation->addMessage(x3);
    EXPECT_EQ(conversation->messages, (std::vector<MessagePtr>{x2, y, x3}));

    // Two tool messages answering one call in a row: the second replaces the first.
    auto r1 = dorvik::test::resultFor("C", "one");
    auto r2 = dorvik::test::resultFor("C", "two");
    conversation->addMessage(r1);
    conversation->addMessage(r2);
    EXPECT_EQ(conversation->messages.back(), r2);
    EXPECT_EQ(conversation->messages.size(), 4u);
}
