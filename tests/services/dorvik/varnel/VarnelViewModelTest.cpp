// The transcript view model: how replies are cut into text, thoughts and steps, what the
// running reply leaves to the footer, the activity line and the bubble of a user turn.
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/varnel/VarnelPage.h"
#include "services/dorvik/varnel/VarnelViewModel.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_view_model_test {

using Status = DorvikLlmToolCallStatus;

// The arguments are always an empty JSON object, so the tests vary only id, name and status. The
// result is shared, and some tests recognise a call by its pointer.
ToolCallPtr call(const std::string& id, const std::string& name, Status status = Status::success)
{
    auto made = std::make_shared<DorvikLlmToolCall>(id, name, "{}");
    made->status = status;
    return made;
}

// A missing text or reasoning is nullopt, not an empty string. The list of calls is always set,
// even when it holds nothing.
MessagePtr reply(const std::string& id, std::optional<std::string> text, std::optional<std::string> reasoning = {},
                 ToolCallList calls = {})
{
    DorvikLlmMessage::AssistantParts parts;
    parts.id = id;
    parts.content = std::move(text);
    parts.reasoning = std::move(reasoning);
    parts.toolCalls = std::make_shared<ToolCallList>(std::move(calls));
    return DorvikLlmMessage::assistant(std::move(parts));
}

// The text goes in as given, without escaping, so a test that wants angle brackets must write them
// as entities, as the bubble test does.
MessagePtr typed(const std::string& text)
{
    return DorvikLlmMessage::user("<user_message>" + text + "</user_message>\n<now>today</now>");
}

//! A compact picture of segments: "text:…", "thought:<id>:<n texts>", "<kind>[items]" with
//! items "r" (reasoning) or the call id.
std::vector<std::string> picture(const std::vector<VarnelSegment>& segments)
{
    std::vector<std::string> out;
    for (const VarnelSegment& segment : segments) {
        if (const auto* text = std::get_if<VarnelTextSegment>(&segment)) {
            out.push_back("text:" + text->text.toStdString());
        } else if (const auto* thought = std::get_if<VarnelThoughtSegment>(&segment)) {
            out.push_back("thought:" + thought->id.toStdString() + ":" + std::to_string(thought->texts.size()));
        } else {
            // Neither text nor thought is left to match, so this must be a step; std::get throws
            // if the variant holds anything else.
            const auto& step = std::get<VarnelStepSegment>(segment);
            // Indexed by the number of the step's kind, so the order has to follow the enum. A
            // kind added there needs a name here, or the lookup runs past the array.
            const char* kinds[] = {"work", "present", "ask", "move"};
            std::string items;
            // A comma goes before every item but the first, and an item without a call stands for
            // reasoning: reasoning followed by calls a and b gives "r,a,b".
            for (const VarnelStepItem& item : step.items)
                items += (items.empty() ? "" : ",") + (item.call ? item.call->id : std::string("r"));
            out.push_back(std::string(kinds[int(step.kind)]) + "[" + items + "]");
        }
    }
    return out;
}

using Pictures = std::vector<std::vector<std::string>>;

// Returns one picture for each message, with the whole list passed every time. This shows which
// message of a reply a segment hangs under, and that the others stay empty.
Pictures segmentsOfAll(const std::vector<MessagePtr>& messages, bool running = false, const VarnelHide& hide = {})
{
    Pictures out;
    for (std::size_t i = 0; i < messages.size(); ++i)
        out.push_back(picture(varnelSegmentsOf(messages, i, hide, running)));
    return out;
}

TEST(VarnelSegments, ReplyShapes)
{
    struct Case
    {
        const char* what;
        std::vector<MessagePtr> messages;
        Pictures expected;
    };
    // Each expected list has as many entries as messages, and typed messages and notices give
    // empty ones. In the present case a comes from m1, b and c from m2 and p from m3, yet the
    // single step sits under m1 and the entries for m2 and m3 are empty.
    const std::vector<Case> cases = {
        {"reasoning and two work calls, then text: one work step under the first message",
         {typed("hi"), reply("m1", std::nullopt, "look it up", {call("a", "list_chats"), call("b", "fetch_chat_messages")}),
          reply("m2", "Here it is.")},
         {{}, {"work[r,a,b]"}, {"text:Here it is."}}},
        {"steps that reason and then write: one thought before the text",
         {typed("hi"), reply("m1", std::nullopt, "first"), reply("m2", "Done.", "second")},
         {{}, {"thought:thought-m1:2"}, {"text:Done."}}},
        {"a failed asking call is work",
         {typed("hi"), reply("m1", "Sorry.", std::nullopt, {call("q", "ask_user", Status::fail)})},
         {{}, {"text:Sorry.", "work[q]"}}},
        {"failed work before an ask goes into the ask step",
         {typed("hi"), reply("m1", std::nullopt, std::nullopt,
                             {call("a", "list_chats", Status::fail), call("b", "list_chats", Status::fail),
                              call("q", "ask_user")})},
         {{}, {"ask[a,b,q]"}}},
        {"with one work call succeeded, work and ask are apart",
         {typed("hi"), reply("m1", std::nullopt, std::nullopt,
                             {call("a", "list_chats", Status::fail), call("b", "list_chats"), call("q", "ask_user")})},
         {{}, {"work[a,b]", "ask[q]"}}},
        {"a present call takes three work calls before it, under the first work message",
         {typed("hi"), reply("m1", std::nullopt, std::nullopt, {call("a", "list_chats")}),
          reply("m2", std::nullopt, std::nullopt, {call("b", "list_chats"), call("c", "fetch_chat_messages")}),
          reply("m3", std::nullopt, std::nullopt, {call("p", "search_records")})},
         {{}, {"present[a,b,c,p]"}, {}, {}}},
        {"a new user turn starts a new reply; notices do not",
         {typed("one"), reply("m1", std::nullopt, std::nullopt, {call("a", "list_chats")}),
          std::make_shared<VarnelRoomContextMessage>("<system_event>page</system_event>"),
          reply("m2", "Still the same reply."), typed("two"), reply("m3", "New.")},
         {{}, {"work[a]"}, {}, {"text:Still the same reply."}, {}, {"text:New."}}},
    };
    // A non-fatal check, so one wrong shape does not keep the later cases from running; the case's
    // description names the one that failed.
    for (const Case& c : cases)
        EXPECT_EQ(segmentsOfAll(c.messages), c.expected) << c.what;
}

TEST(VarnelSegments, TheRunningReplyLeavesItsOpenWorkToTheFooter)
{
    // Kept in a variable because the hide function below recognises this very object by its
    // address, not by its id.
    const ToolCallPtr running = call("b", "fetch_chat_messages", Status::pending);
    const std::vector<MessagePtr> messages = {
        typed("hi"), reply("m1", std::nullopt, "thinking", {call("a", "list_chats"), running})};
    // Captures running by reference, so it may only be called while that pointer is in scope.
    const VarnelHide hide = [&](const DorvikLlmToolCall& c) { return &c == running.get(); };
    // While the reply runs, even the finished call a and the reasoning are held back, not just the
    // hidden call b.
    EXPECT_EQ(segmentsOfAll(messages, true, hide), (Pictures{{}, {}})) << "live tail: nothing in the transcript";
    EXPECT_EQ(segmentsOfAll(messages, false, hide), (Pictures{{}, {"work[r,a]"}})) << "the pending call stays hidden";
    // The footer gets the same items, r and a, that the transcript shows once running is false, so
    // the work appears in one place at a time.
    const auto progress = varnelWorkInProgress(messages, hide);
    ASSERT_TRUE(progress);
    EXPECT_EQ(picture({*progress}), std::vector<std::string>{"work[r,a]"});
    // The key is the id of call a, although the reasoning comes before it in the step.
    EXPECT_EQ(progress->key(), QStringLiteral("a"));
    // A reply that has ended in text with no work open leaves nothing for the footer.
    EXPECT_FALSE(varnelWorkInProgress({typed("hi"), reply("m1", "Done.")}, hide));
}

TEST(VarnelActivityLine, SeedWorkedTimeAndRecentCalls)
{
    using std::chrono::milliseconds;
    const std::vector<MessagePtr> none;
    // No messages, no pending call and no run start, so only the seed and the worked time are left
    // to choose the line: 19 with twelve seconds gives one key, 0 with just under five seconds
    // another.
    EXPECT_EQ(varnelActivity(none, milliseconds(0), nullptr, 19, std::nullopt, milliseconds(12000)).key,
              QStringLiteral("varnel.thinking_lines.one_sec"));
    EXPECT_EQ(varnelActivity(none, milliseconds(0), nullptr, 0, std::nullopt, milliseconds(4999)).key,
              QStringLiteral("varnel.thinking_lines.thinking"));

    // A pending call handed in is named even though no message holds it.
    const ToolCallPtr pending = call("p", "list_chats", Status::pending);
    EXPECT_EQ(varnelActivity(none, milliseconds(0), pending, 3, std::nullopt, milliseconds(0)).call, pending);

    const ToolCallPtr before = call("old", "list_chats");
    // Half a second is before the run start of one second used below, so this call belongs to
    // earlier work; the other, at two seconds, falls inside the run.
    before->startedAt = milliseconds(500);
    const ToolCallPtr recent = call("new", "extraction_status");
    recent->startedAt = milliseconds(2000);
    const std::vector<MessagePtr> messages = {typed("hi"), reply("m1", std::nullopt, std::nullopt, {before, recent})};
    // At five seconds the recent call is three seconds old, and the run began at one second, so
    // the line names it and its key is the plain thinking one.
    const VarnelActivity fresh = varnelActivity(messages, milliseconds(5000), nullptr, 3, milliseconds(1000), milliseconds(4000));
    EXPECT_EQ(fresh.call, recent);
    EXPECT_EQ(fresh.key, QStringLiteral("varnel.thinking_lines.thinking"));
    // Twelve seconds less the start at two is exactly ten, so this pins the edge: at ten seconds
    // the call is no longer named.
    const VarnelActivity stale = varnelActivity(messages, milliseconds(12000), nullptr, 3, milliseconds(1000), milliseconds(11000));
    EXPECT_FALSE(stale.call) << "ten seconds after it started the line stops naming it";
    // The run now starts at three seconds, after both calls, so neither is picked and the key
    // changes although the seed is still 3.
    EXPECT_EQ(varnelActivity(messages, milliseconds(5000), nullptr, 3, milliseconds(3000), milliseconds(0)).key,
              QStringLiteral("varnel.thinking_lines.give_me_a_sec"))
        << "calls from before the run do not count";
}

TEST(VarnelBubbles, OnlyTheLastUserMessageOfARunMakesTheBubble)
{
    chat::ChatEvent::Fields fields;
    fields.id = QStringLiteral("$ev");
    fields.content = QStringLiteral("Rent is 900");
    const auto event = std::make_shared<chat::ChatEvent>(fields);
    // A notice, an attached chat message and the typed text come in a row before the answer. Only
    // the typed text, the last of them, may carry the bubble, and it takes the attached event with
    // it.
    const std::vector<MessagePtr> messages = {
        std::make_shared<VarnelRoomContextMessage>("<system_event>page</system_event>"),
        std::make_shared<DorvikRoomMessageExtended>(event, "<chat_message>Rent is 900</chat_message>"),
        typed("is this &lt;right&gt;?"), reply("m1", "Yes.")};
    EXPECT_FALSE(varnelUserBubble(messages, 0));
    EXPECT_FALSE(varnelUserBubble(messages, 1));
    EXPECT_FALSE(varnelUserBubble(messages, 3));
    const auto bubble = varnelUserBubble(messages, 2);
    ASSERT_TRUE(bubble);
    ASSERT_EQ(bubble->attached.size(), 1u);
    EXPECT_EQ(bubble->attached[0]->id(), QStringLiteral("$ev"));
    // Compares pointers: the bubble refers to the message in the list, not to a copy.
    EXPECT_EQ(bubble->message, messages[2]);
    // Only the text inside the user_message tags remains, with its entities turned back into
    // characters; the time that follows is dropped.
    EXPECT_EQ(varnelBubbleText(*bubble->message), QStringLiteral("is this <right>?"));
    // A notice has no typed text to show, so the result is empty.
    EXPECT_EQ(varnelBubbleText(*messages[0]), QString());
}

} // namespace varnel_view_model_test
} // namespace pellum::dorvik::varnel::test
