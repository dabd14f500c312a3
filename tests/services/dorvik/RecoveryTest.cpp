/*
 * Checks how a tool call that a model wrote as text is read back into JSON arguments, and what the
 * agent loop makes of it. A table of texts goes straight through PythonRecover::recover, and a
 * separate check holds the same function against Python's own reading of a fixture file. The loop
 * tests queue replies on m_provider, which are used up in order, call runToEnd() and then inspect
 * m_conversation. Each queue ends with a plain reply, so that the loop comes to a stop.
 */
#include "tests/services/dorvik/AgentLoopFixtures.h"

#include "services/dorvik/inference/rest/core/PythonRecover.h"
#include "services/dorvik/models/DorvikLlmConversation.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>

namespace pellum::dorvik::test {
namespace recovery_test {

// One row of the table. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits or underscores.
struct RecoverCase
{
    const char* name;
    std::string text;
    std::string tool;
    //! The expected map as JSON text; empty for none.
    std::string expected;
};

class PythonRecoverTest : public ::testing::TestWithParam<RecoverCase>
{
};

TEST_P(PythonRecoverTest, ReadsTheKeywordArgumentsOfTheCall)
{
    const std::optional<Json> got = PythonRecover::recover(GetParam().text, GetParam().tool);
    if (GetParam().expected.empty()) {
        // The message dereferences `got`, which is fine because gtest evaluates it only when the
        // expectation fails, that is, when there is a value.
        EXPECT_FALSE(got.has_value()) << got->dump();
    } else {
        ASSERT_TRUE(got.has_value());
        // Comparing the dumped text tells 1000.0 from 1000, which a comparison of the numbers
        // would take as equal.
        EXPECT_EQ(got->dump(), Json::parse(GetParam().expected).dump());
    }
}

// Partial input still counts where it can be read: a call cut off before its closing parenthesis
// gives the arguments so far, and blanks alone may separate them. Positional values are dropped,
// and a call with nothing else gives no map at all. For a repeated name the last value wins. Map
// keys turn into strings, with None as an empty one, and a lone minus becomes null. A malformed
// number such as `1e`, however, rejects the whole call.
INSTANTIATE_TEST_SUITE_P(
    Rows, PythonRecoverTest,
    ::testing::Values(
        RecoverCase{"wrappedCall", "print(default_api.draft_records(records=[{'title': 'A', 'n': 2}], final=True))",
                    "draft_records", R"({"records":[{"title":"A","n":2}],"final":true})"},
        RecoverCase{"controlToken", "call:report<ctrl42>(outcome=\"done\", count=3)", "report",
                    R"({"outcome":"done","count":3})"},
        RecoverCase{"cutOff", "report(outcome='done'", "report", R"({"outcome":"done"})"},
        RecoverCase{"positionalValues", "f('text', 12, a=1)", "f", R"({"a":1})"},
        RecoverCase{"blankSeparators", "report(a=1 b='x')", "report", R"({"a":1,"b":"x"})"},
        RecoverCase{"malformedReal", "report(a=1e)", "report", ""},
        RecoverCase{"trueAsKeyword", "report(True, True=1, x=None)", "report", R"({"True":1,"x":null})"},
        RecoverCase{"escapes", R"(report(text='it\'s\na\ttab \\ \q', other="say \"hi\""))", "report",
                    R"({"text":"it's\na\ttab \\ q","other":"say \"hi\""})"},
        RecoverCase{"numbers", "report(a=-3, b=2.5, c=1e3, d=-, e=[1, 2,], f={1: 'x', None: 'y', True: 2})", "report",
                    R"({"a":-3,"b":2.5,"c":1000.0,"d":null,"e":[1,2],"f":{"1":"x","":"y","true":2}})"},
        RecoverCase{"parenthesesInQuotes", "report(note='a (b', n=1)", "report", R"({"note":"a (b","n":1})"},
        RecoverCase{"repeatedName", "report(a=1, a=2)", "report", R"({"a":2})"},
        RecoverCase{"onlyPositional", "report('a', 1)", "report", ""},
        RecoverCase{"noParenthesis", "report is done", "report", ""},
        RecoverCase{"nameMissing", "finish(a=1)", "report", ""},
        RecoverCase{"blankName", "report(a=1)", "  ", ""},
        RecoverCase{"blankText", " \n ", "report", ""}),
    [](const auto& info) { return std::string(info.param.name); });

//! The fixtures' keyword arguments as Python's ast.literal_eval reads them, by fixture name.
Json pythonValues(const std::string& python, const std::string& fixtures)
{
    QProcess process;
    process.start(QString::fromStdString(python),
                  {QStringLiteral(PELLUM_DORVIK_RECOVERY_DIR "/literal_eval.py"), QString::fromStdString(fixtures)});
    // An interpreter that cannot be started also ends here, since waitForFinished then returns
    // false, as it does after 60 seconds.
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // ADD_FAILURE instead of an ASSERT, because a fatal assertion needs a function returning
        // void. The empty object then stops the caller at its size check.
        ADD_FAILURE() << python << " did not read every fixture: " << process.readAllStandardError().toStdString();
        return Json::object();
    }
    return Json::parse(process.readAllStandardOutput().toStdString());
}

// Run as its own test entry, which names the interpreter; skipped elsewhere.
TEST(RecoveryAstCheck, RecoverGivesWhatLiteralEvalGivesForEveryKeywordOfEveryCompleteFixture)
{
    const QString python = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PELLUM_PYTHON3"));
    if (python.isEmpty())
        GTEST_SKIP() << "PELLUM_PYTHON3 is not set";
    const std::string path = PELLUM_DORVIK_RECOVERY_DIR "/fixtures.json";
    std::ifstream file(path);
    const Json fixtures = Json::parse(file);
    // Guards against a file with few or no fixtures, with which the loop below would pass while
    // checking next to nothing.
    ASSERT_GE(fixtures.size(), 10u);
    const Json expected = pythonValues(python.toStdString(), path);
    // Has to be fatal: after a failed Python run `expected` is empty, and expected[name] below
    // must not be read for a key that is absent.
    ASSERT_EQ(expected.size(), fixtures.size());
    for (const Json& fixture : fixtures) {
        const std::string name = fixture["name"];
        const std::optional<Json> got = PythonRecover::recover(fixture["text"].get<std::string>(), fixture["tool"].get<std::string>());
        ASSERT_TRUE(got.has_value()) << name;
        // Compared as plain JSON: Python's numbers and maps as values, key order aside.
        EXPECT_EQ(nlohmann::json::parse(got->dump()), nlohmann::json(expected[name])) << name << ": " << got->dump();
    }
}

TEST_F(AgentLoopTest, ACallWrittenAsTextBecomesARealCallOfTheMessageAndRuns)
{
    // Holds the arguments of each run of the handler, so its size also tells how often the tool
    // ran.
    std::vector<std::optional<Json>> seen;
    m_conversation->addTools({toolNamed("find_records"),
                              toolNamed("report", {}, [&seen](const std::string&, const std::optional<Json>& arguments,
                                                              const ToolPreviewCallback&, const std::shared_ptr<DorvikLlmConversation>&) {
                                  seen.push_back(arguments);
                                  return Future<ToolAnswer>::ready(ToolAnswer{"Reported.", {}});
                              })});
    // The message itself is empty; the call stands only in the raw text that comes with the
    // malformedToolCall reason, with control tokens and a `default_api.` prefix around the tool's
    // name.
    const StepResult written(replyOf("").message(), FinishReason::malformedToolCall, {},
                             QStringLiteral("<ctrl46>call:default_api.report<ctrl47>(outcome='done', count=2)<ctrl47>"));
    m_provider->steps.push_back(answer(written));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    EXPECT_EQ(runToEnd().conversation->stopReason, "terminal:stop");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], Json({{"outcome", "done"}, {"count", 2}}));
    const MessagePtr message = m_conversation->messages[0];
    ASSERT_EQ(message->toolCalls().size(), 1u);
    const ToolCallPtr call = message->toolCalls()[0];
    // rfind with position 0 tests for a prefix. The text carries no id, so the recovered call has
    // to be given one.
    EXPECT_EQ(call->id.rfind("call_", 0), 0u);
    // The arguments are stored as JSON, not in the Python form they were written in.
    EXPECT_EQ(call->argumentsText, R"({"outcome":"done","count":2})");
    // The reply had no content of its own; recovery adds one part, tied to the call by the same
    // id.
    ASSERT_EQ(message->parts().size(), 1u);
    EXPECT_EQ(partAs<ToolCallPart>(message->parts()[0])->id(), call->id);
}

TEST_F(AgentLoopTest, ACallThatDoesNotReadIsAFailedCallWithTheRetryResultAndTheLoopAsksAgain)
{
    m_conversation->addTools({toolNamed("report")});
    // Names no tool of the conversation, so there is no candidate and the call gets the stand-by
    // name malformed_function_call.
    const std::string raw = "I would call something_else(now)";
    m_provider->steps.push_back(answer(StepResult(replyOf("").message(), FinishReason::malformedToolCall, {},
                                                  QString::fromStdString(raw))));
    // Names a known tool but holds no keyword argument, so recover gives nothing and the call
    // fails under the tool's own name.
    m_provider->steps.push_back(answer(StepResult(replyOf("").message(), FinishReason::malformedToolCall, {},
                                                  QStringLiteral("report(no keywords)"))));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    EXPECT_EQ(runToEnd().conversation->stopReason, "terminal:stop");
    // Three requests: both failed calls are answered with a retry result and the model is asked
    // again, until the plain reply ends the loop.
    EXPECT_EQ(m_provider->seen.size(), 3u);
    const ToolCallPtr first = m_conversation->messages[0]->toolCalls().at(0);
    EXPECT_EQ(first->name, "malformed_function_call");
    EXPECT_EQ(first->status, DorvikLlmToolCallStatus::fail);
    EXPECT_EQ(first->preview, "Malformed tool call");
    // The raw text is kept as the failed call's arguments, so what the model wrote is not lost.
    EXPECT_EQ(first->argumentsText, Json({{"raw", raw}}).dump());
    EXPECT_TRUE(m_conversation->messages[0]->parts().empty()) << "no part is added for a failed call";
    // Replies and tool results alternate, so the second reply is at index 2 and the results are at
    // 1 and 3.
    const ToolCallPtr second = m_conversation->messages[2]->toolCalls().at(0);
    EXPECT_EQ(second->name, "report") << "a tool named in the text is the candidate";
    const std::vector<std::string> results = resultsOf(*m_conversation);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], first->id + ": Tool call failed: malformed arguments. Retry the tool call.");
    EXPECT_EQ(m_conversation->messages[1]->toolResult()->name(), "malformed_function_call");
    EXPECT_EQ(m_conversation->messages[3]->toolResult()->name(), "report");
}

TEST_F(AgentLoopTest, WhenTwoToolNamesOccurTheEarlierToolOfTheConversationIsTheCandidate)
{
    std::vector<std::string> ran;
    // The name is captured by value, because the handler runs long after handlerFor has returned;
    // `ran` belongs to the test and is captured by reference.
    const auto handlerFor = [&ran](std::string name) -> DorvikLlmTool::Handler {
        return [&ran, name](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                            const std::shared_ptr<DorvikLlmConversation>&) {
            ran.push_back(name);
            return Future<ToolAnswer>::ready(ToolAnswer{"ok", {}});
        };
    };
    // finish is added first although the text below mentions report first, so the two possible
    // orders give different candidates.
    m_conversation->addTools({toolNamed("finish", {}, handlerFor("finish")), toolNamed("report", {}, handlerFor("report"))});
    m_provider->steps.push_back(answer(StepResult(replyOf("").message(), FinishReason::malformedToolCall, {},
                                                  QStringLiteral("report(a=1) then finish(b=2)"))));
    m_provider->steps.push_back(answer(replyOf("Done.")));
    runToEnd();
    // One call comes out of the text, not two: finish runs with its own argument b, and the report
    // call with a=1 is left aside.
    EXPECT_EQ(ran, std::vector<std::string>{"finish"});
    EXPECT_EQ(m_conversation->messages[0]->toolCalls().at(0)->argumentsText, R"({"b":2})");
}

} // namespace recovery_test
} // namespace pellum::dorvik::test
