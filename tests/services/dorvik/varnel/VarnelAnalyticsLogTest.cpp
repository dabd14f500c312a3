// The program's sink of the assistant's product events: the order of the properties, the
// surface the shell reports, null values left out, and the events of a real turn and rating.
#include "services/dorvik/inference/rest/core/AiAnalyticsLog.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AnalyticsChecks.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_analytics_log_test {

using ::pellum::test::await;
using ::pellum::test::settle;

// One row of the order test. properties is the JSON text handed to track, and sent is the exact
// JSON text expected after the event's name. The two are compared as plain strings, so the order
// of the keys counts and not only their values.
struct OrderCase
{
    const char* name;
    // An empty string stands for a shell that has not reported a surface; the property is then
    // missing from the line instead of being sent empty.
    const char* surface;
    const char* properties;
    const char* sent;
};

class AiAnalyticsLogOrder : public ::testing::TestWithParam<OrderCase>
{
};

// Each row gets a log of its own, because the surface set on a log stays with it and applies to
// what is tracked afterwards.
TEST_P(AiAnalyticsLogOrder, SessionTraceAndSurfaceLeadAndNullsAreLeftOut)
{
    const OrderCase& c = GetParam();
    std::vector<std::string> lines;
    // The sink holds a reference to lines, so lines is declared before the log and outlives it.
    AiAnalyticsLog log([&lines](const std::string& line) { lines.push_back(line); });
    log.setSurface(c.surface);
    log.track("ai_turn_ended", Json::parse(c.properties));
    // A hard stop, since the next check reads lines[0] and would run past the end of an empty
    // vector.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string("AI ANALYTICS: ai_turn_ended ") + c.sent);
}

TEST(AiAnalyticsLogForward, TheEventGoesOnTypedInTheOrderSent)
{
    ::pellum::test::TrackedEvents forwarded;
    // The written line is thrown away here; only what reaches the second port is under test.
    AiAnalyticsLog log([](const std::string&) {}, forwarded.port());
    log.setSurface("tab");
    // The input is scrambled on purpose: the session comes last, a null sits in the middle, and
    // there is a nested object and a list for the typed conversion to carry over.
    log.track("ai_turn_ended",
              Json::parse(R"({"b":1,"gone":null,"ratio":0.5,"ok":true,"$set_once":{"first_ai_message_at":"t"},)"
                          R"("tools":["a"],"$ai_session_id":"s"})"));
    using analytics::AnalyticsProperties;
    using analytics::AnalyticsValue;
    // The session moves from last to first, the log's surface comes second, gone is dropped, and
    // the rest keep the order they were given in. The values are typed: 1 stays a number, true a
    // boolean, and $set_once a nested set of properties.
    const AnalyticsProperties expected{{QStringLiteral("$ai_session_id"), "s"},
                                       {QStringLiteral("surface"), "tab"},
                                       {QStringLiteral("b"), 1},
                                       {QStringLiteral("ratio"), 0.5},
                                       {QStringLiteral("ok"), true},
                                       {QStringLiteral("$set_once"), AnalyticsProperties{{QStringLiteral("first_ai_message_at"), "t"}}},
                                       {QStringLiteral("tools"), AnalyticsValue::List{"a"}}};
    EXPECT_EQ(forwarded.all(), (std::vector<::pellum::test::TrackedEvent>{{analytics::AnalyticsEvent::aiTurnEnded, expected}}));
}

// Covers the overload that takes the session apart from ready typed properties. It must place the
// session and the surface just as the JSON overload does.
TEST(AiAnalyticsLogForward, TypedPropertiesFollowTheSessionAndTheSurface)
{
    using analytics::AnalyticsProperties;
    const AnalyticsProperties opened{{QStringLiteral("entry_point"), "nav"},
                                     {QStringLiteral("has_unseen_reply"), true},
                                     {QStringLiteral("reply_waited_ms"), 1500},
                                     {QStringLiteral("has_conversation"), true},
                                     {QStringLiteral("is_running"), false}};
    // Run once with a session and once without. The recorder and the log are made anew in each
    // round, so the second comparison sees a single event.
    for (const std::optional<std::string>& session : {std::optional<std::string>("conv-1"), std::optional<std::string>()}) {
        ::pellum::test::TrackedEvents forwarded;
        AiAnalyticsLog log([](const std::string&) {}, forwarded.port());
        log.setSurface("tab");
        log.track("ai_chat_opened", session, opened);
        AnalyticsProperties expected;
        // Without a session the key must be absent, not present with an empty value.
        if (session)
            expected.set(QStringLiteral("$ai_session_id"), *session);
        expected.set(QStringLiteral("surface"), "tab");
        expected.merge(opened);
        EXPECT_EQ(forwarded.all(), (std::vector<::pellum::test::TrackedEvent>{{analytics::AnalyticsEvent::aiChatOpened, expected}}))
            << session.value_or("no session");
    }
}

TEST(AiAnalyticsLogForward, ANameOutsideTheCatalogueIsWrittenButNotSentOn)
{
    std::vector<std::string> lines;
    ::pellum::test::TrackedEvents forwarded;
    AiAnalyticsLog log([&lines](const std::string& line) { lines.push_back(line); }, forwarded.port());
    // The catalogue knows this event as ai_turn_ended, so the camel-case spelling of the
    // enumerator does not match and nothing is forwarded.
    log.track("aiTurnEnded", Json{{"n", 1}});
    EXPECT_TRUE(forwarded.all().empty());
    // Two lines: the event itself is still written, and the notice that it was not sent on follows
    // it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "AI ANALYTICS: not an event of the catalogue, not sent: aiTurnEnded");
}

// The rows fix the order session, trace, surface, then the caller's own properties. A null trace
// or rating vanishes without leaving a gap, a caller's own surface wins over the log's "tab", and
// a payload of null still gives an object holding just the surface.
INSTANTIATE_TEST_SUITE_P(
    Cases, AiAnalyticsLogOrder,
    ::testing::Values(
        OrderCase{"SessionAndTraceMovedFirst", "tab", R"({"outcome":"answered","$ai_trace_id":"t1","$ai_session_id":"s1"})",
                  R"({"$ai_session_id":"s1","$ai_trace_id":"t1","surface":"tab","outcome":"answered"})"},
        OrderCase{"NoTrace", "sidebar", R"({"$ai_session_id":"s1","turn_index":2})",
                  R"({"$ai_session_id":"s1","surface":"sidebar","turn_index":2})"},
        OrderCase{"NullsLeftOut", "tab", R"({"$ai_session_id":"s1","$ai_trace_id":null,"last_rating":null,"rating":"up"})",
                  R"({"$ai_session_id":"s1","surface":"tab","rating":"up"})"},
        OrderCase{"SurfaceNotKnown", "", R"({"$ai_session_id":"s1","result":"declined"})",
                  R"({"$ai_session_id":"s1","result":"declined"})"},
        OrderCase{"ACallersSurfaceStandsInItsPlace", "tab", R"({"$ai_session_id":"s1","surface":"sheet","n":1})",
                  R"({"$ai_session_id":"s1","surface":"sheet","n":1})"},
        OrderCase{"NotAnObject", "tab", R"(null)", R"({"surface":"tab"})"}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(AiAnalyticsLog, LongValuesAreClippedAsTheTraceEventsAre)
{
    std::vector<std::string> lines;
    AiAnalyticsLog log([&lines](const std::string& line) { lines.push_back(line); });
    // Five characters over the limit, enough for clipping to have to change the text.
    const std::string long_(AiAnalytics::kClipCharacters + 5, 'x');
    log.track("ai_response_rated", Json{{"feedback_text", long_}});
    ASSERT_EQ(lines.size(), 1u);
    // The JSON starts at the first brace, since neither the prefix nor the event's name contains
    // one.
    const Json sent = Json::parse(lines[0].substr(lines[0].find('{')));
    EXPECT_EQ(sent["feedback_text"], AiAnalytics::clipped(long_));
    // Without this check the test would also pass if clipped handed its input back unchanged.
    EXPECT_NE(sent["feedback_text"], long_);
}

TEST(AiAnalyticsLog, AControllersTurnAndRatingAreWrittenWithTheSurfaceOfTheirTime)
{
    settle();
    std::vector<std::string> lines;
    // Shared, because the controller holds the log as its port while the test goes on changing the
    // surface on the same object.
    auto log = std::make_shared<AiAnalyticsLog>([&lines](const std::string& line) { lines.push_back(line); });
    VarnelHarness h;
    h.autoAnswer = "Two orders came in.";
    VarnelControllerPorts ports = h.ports();
    // The port has to be replaced before the ports are moved into the controller.
    ports.analytics = log;
    VarnelController controller(std::move(ports));
    await(controller.initialize());
    // The surface changes between the turn and the rating. Each event must carry the value in
    // force when it was tracked: "sidebar" for the turn, "tab" for the rating.
    log->setSurface("sidebar");
    await(controller.sendMessage(QStringLiteral("What came in today?")));
    log->setSurface("tab");
    controller.reactions().rateAnswer("trace-9", std::nullopt, std::nullopt, true);

    // Finds the first line of an event and parses what follows its name. The space that ends the
    // prefix keeps a longer event name with the same beginning from matching. With no match it
    // returns a null Json, which the is_object assertions below turn into a failure that prints
    // the lines.
    auto sentOf = [&lines](const std::string& event) {
        const std::string prefix = "AI ANALYTICS: " + event + " ";
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                return Json::parse(line.substr(prefix.size()));
        return Json();
    };
    const Json turn = sentOf("ai_turn_ended");
    ASSERT_TRUE(turn.is_object()) << ::testing::PrintToString(lines);
    EXPECT_EQ(turn.begin().key(), "$ai_session_id");
    EXPECT_EQ(turn["$ai_session_id"], controller.conversation()->id);
    EXPECT_EQ(turn["surface"], "sidebar");
    EXPECT_EQ(turn["outcome"], "answered");
    EXPECT_EQ(turn["turn_index"], 1);
    for (auto it = turn.begin(); it != turn.end(); ++it)
        EXPECT_FALSE(it.value().is_null()) << it.key();
    const Json rated = sentOf("ai_response_rated");
    ASSERT_TRUE(rated.is_object()) << ::testing::PrintToString(lines);
    EXPECT_EQ(rated["$ai_trace_id"], "trace-9");
    EXPECT_EQ(rated["surface"], "tab");
    EXPECT_EQ(rated["rating"], "up");
    settle();
}

} // namespace varnel_analytics_log_test
} // namespace pellum::dorvik::varnel::test
