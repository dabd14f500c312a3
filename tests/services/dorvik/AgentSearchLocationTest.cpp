// find_precise_location and its sub-agent's search_locations and respond, on a scripted
// provider in process.
#include "tests/services/dorvik/SearchAgentFixtures.h"

#include "core/errors/Errors.h"
#include "services/dorvik/agents/AgentSearchLocation.h"
#include "services/dorvik/inference/ProviderErrors.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace agent_search_location_test {

using ::pellum::test::settle;

// Drives the find_precise_location tool from call to answer, with a scripted provider playing the
// model and a fake place search behind the sub-agent. A test queues the model's replies in
// m_provider->steps in the order the sub-agent will ask for them, makes the call, and then checks
// the answer, the child conversation in the cache, the previews and the listeners on the calling
// conversation. Steps have to be queued before run(), which returns only once the tool has
// answered. Derived fixtures repeat the same search and respond script with other respond
// arguments or with a maps service that fails. Tests that stop or break a call use call() directly
// and hold its Future.
class AgentSearchLocationTest : public SearchAgentTest
{
protected:
    // Builds a new tool for each call, yet the cache, the places and the provider behind it are
    // the fixture's, so two runs in one test file their conversations side by side.
    DorvikLlmTool tool() { return AgentSearchLocation::asTool(complete(), m_places, m_cache, m_texts.sharedEnvironment()); }

    //! Searches "Eiffel Tower Paris", then responds with \a respondArguments.
    void scriptSearchThenRespond(const std::string& respondArguments)
    {
        // The ids s1 and r1 reappear as prefixes in childResults(), so a check can tell which call
        // a result belongs to. Each request takes one step, which is why the search has to be
        // queued first: respond can only pick from predictions already found.
        m_provider->steps.push_back(callsTool("s1", "search_locations", R"({"query":"Eiffel Tower Paris"})"));
        m_provider->steps.push_back(callsTool("r1", "respond", respondArguments));
    }

    // Waits for the tool's answer, so it fits only scripts that can run to their end. The call id
    // is also the key under which the child conversation is looked up in the cache.
    ToolAnswer run(const std::string& arguments, const std::string& callId = "call-1")
    {
        return finish(call(tool(), callId, arguments));
    }
};

TEST_F(AgentSearchLocationTest, ABlankQueryIsRefusedWithoutASubAgentAndLeavesNoListener)
{
    // A query of spaces counts as no query, just as an object without the key does. The refusal is
    // an ordinary answer text without a payload, not an exception.
    for (const std::string arguments : {R"({"query":"   "})", "{}", ""}) {
        const ToolAnswer answer = run(arguments);
        EXPECT_EQ(answer.text, "Error: Location query is required") << arguments;
        EXPECT_FALSE(answer.payload.has_value());
    }
    // No request reached the provider, so the query is checked before a sub-agent is started and
    // before anything is listened to or cached.
    EXPECT_TRUE(m_provider->seen.empty());
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
    EXPECT_TRUE(m_cache->keys().empty());
}

TEST_F(AgentSearchLocationTest, TheFirstPredictionIsFoundWithItsCoordinatesAndTheSubConversationIsCached)
{
    // The index counts from one and is sent as a string: "1" picks the first line of the numbered
    // list that search_locations returned.
    scriptSearchThenRespond(R"({"index":"1"})");
    const ToolAnswer answer = run(R"({"query":"Eiffel Tower Paris"})");

    // Address and coordinates come from the details lookup. The prediction itself reads "Eiffel
    // Tower, Paris, France", and that text does not reach the caller.
    EXPECT_EQ(answer.text, "Found: Av. Gustave Eiffel, 75007 Paris, France (48.8584, 2.2945)");
    ASSERT_TRUE(answer.payload.has_value());
    // The cast throws unless the payload holds exactly a LocationSearchResult, so this line also
    // fixes the payload's type for those who unpack it.
    EXPECT_EQ(std::any_cast<LocationSearchResult>(answer.payload),
              (LocationSearchResult{48.8584, 2.2945, QStringLiteral("Av. Gustave Eiffel, 75007 Paris, France")}));
    EXPECT_EQ(childResults("call-1"), (std::vector<std::string>{
                                          "s1: 1. Eiffel Tower, Paris, France\n2. Louvre Museum, Paris",
                                          "r1: Selected: Av. Gustave Eiffel, 75007 Paris, France",
                                      }));
    // The child is filed under the id of the call that started it, not under its own conversation
    // id.
    const ConversationPtr child = m_cache->find("call-1");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->spanName, "search_location");
    // This stop reason shows that respond ended the loop; the model was not asked for a closing
    // reply.
    EXPECT_EQ(child->stopReason, "stop_after_call");
    EXPECT_EQ(child->messages.front()->content(), "Find this location: \"Eiffel Tower Paris\"");
    EXPECT_EQ(m_places->searches, (std::vector<QString>{QStringLiteral("Eiffel Tower Paris")}));
    // Details are looked up for the selected prediction alone, so the Louvre leaves no entry here.
    EXPECT_EQ(m_places->detailsAsked, (std::vector<QString>{QStringLiteral("p-eiffel")}));
    // The sub-agent's own progress reaches the caller's call.
    EXPECT_EQ(previewTexts(), (std::vector<std::string>{
                                  "Searching for \"Eiffel Tower Paris\"... [varnel.progress.searching_for]",
                                  "Searching locations... [varnel.progress.searching_locations]",
                                  "Found 2 locations [varnel.progress.found_locations]",
                                  "Getting location details... [varnel.progress.getting_location_details]",
                              }));
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

TEST_F(AgentSearchLocationTest, TheSubAgentsSpokenTextIsPreviewedUnderItsConversationsId)
{
    // The helper answer() has to be used before the local variable of the same name is declared
    // below, since from there on the name means the variable.
    m_provider->steps.push_back(answer(replyOf("Looking it up.", {{"s1", "search_locations", R"({"query":"Louvre"})"}},
                                               FinishReason::toolCalls)));
    m_provider->steps.push_back(callsTool("r1", "respond", R"({"index":"2"})"));
    const ToolAnswer answer = run(R"({"query":"Louvre"})");
    EXPECT_EQ(answer.text, "Found: Rue de Rivoli, 75001 Paris, France (48.0, 2.0)");
    // Previews of spoken text are keyed by the child's own id, while the cache is keyed by the
    // call id, so the one has to be fetched through the other.
    const std::string childId = m_cache->find("call-1")->id;
    bool spoken = false;
    // One matching pair anywhere is enough; progress previews may stand before or after it.
    for (const auto& [text, key] : m_previews)
        spoken = spoken || (text == "Looking it up." && key == childId);
    EXPECT_TRUE(spoken) << ::testing::PrintToString(previewTexts());
}

// One set of respond arguments with both texts that follow from it: what the sub-agent reads as
// the result of its call, and what the caller gets. They can differ: index 0 with a message gives
// "No location selected: Two towers fit." inside and the bare message outside.
struct RespondCase
{
    std::string arguments;
    std::string respondResult;
    std::string answer;
    // Whether a payload is expected; only a selected place with details brings one.
    bool found;
};

class AgentSearchLocationRespondTest : public AgentSearchLocationTest, public ::testing::WithParamInterface<RespondCase>
{
};

TEST_P(AgentSearchLocationRespondTest, RespondReadsItsIndexAndTheToolAnswersByWhatWasSelected)
{
    scriptSearchThenRespond(GetParam().arguments);
    const ToolAnswer answer = run(R"({"query":"Eiffel Tower Paris"})");
    EXPECT_EQ(childResults("call-1").back(), "r1: " + GetParam().respondResult);
    EXPECT_EQ(answer.text, GetParam().answer);
    EXPECT_EQ(answer.payload.has_value(), GetParam().found);
    // Both scripted steps were used up, so the run did not end before respond.
    EXPECT_EQ(m_provider->steps.size(), 0u);
    // Selecting nothing is a valid end too: one request for the search, one for respond, and no
    // reminder even where no place was found.
    EXPECT_EQ(m_provider->seen.size(), 2u) << "respond ended the sub-agent; no reminder";
}

// The fake offers two predictions, so 0 and 3 both lie outside the list and select nothing. Text
// that is no number and 1e300, far beyond any integer type, are treated the same way and raise no
// error. The number 2 and the padded string " 2 " both select the second entry, although the
// schema declares a string.
INSTANTIATE_TEST_SUITE_P(
    Indexes, AgentSearchLocationRespondTest,
    ::testing::Values(
        RespondCase{R"({"index":"0"})", "No location selected", "Could not find a location for \"Eiffel Tower Paris\"",
                    false},
        RespondCase{R"({"index":"0","message":"Two towers fit."})", "No location selected: Two towers fit.",
                    "Two towers fit.", false},
        RespondCase{R"({"index":"3"})", "No location selected", "Could not find a location for \"Eiffel Tower Paris\"",
                    false},
        RespondCase{R"({"index":"first"})", "No location selected",
                    "Could not find a location for \"Eiffel Tower Paris\"", false},
        RespondCase{R"({"index":1e300})", "No location selected",
                    "Could not find a location for \"Eiffel Tower Paris\"", false},
        RespondCase{R"({"index":2})", "Selected: Rue de Rivoli, 75001 Paris, France",
                    "Found: Rue de Rivoli, 75001 Paris, France (48.0, 2.0)", true},
        RespondCase{R"({"index":" 2 "})", "Selected: Rue de Rivoli, 75001 Paris, France",
                    "Found: Rue de Rivoli, 75001 Paris, France (48.0, 2.0)", true}));

TEST_F(AgentSearchLocationTest, WithoutRespondTheSubAgentIsRemindedOnceAndThenTheQueryIsNotFound)
{
    // A reply without a tool call ends a run. The first one brings the reminder, the second is
    // final, so a model that keeps talking cannot hold the caller in a loop.
    m_provider->steps.push_back(answer(replyOf("It is probably in Paris.")));
    m_provider->steps.push_back(answer(replyOf("Which tower do you mean?")));
    const ToolAnswer answer = run(R"({"query":"the tower"})");

    EXPECT_EQ(answer.text, "Could not find a location for \"the tower\"");
    EXPECT_EQ(m_provider->seen.size(), 2u) << "exactly one more run";
    const ConversationPtr child = m_cache->find("call-1");
    ASSERT_TRUE(child);
    // The reminder is stored in the child conversation as a user message, so collecting that role
    // shows both the original request and how often the sub-agent was reminded.
    std::vector<std::string> users;
    for (const MessagePtr& message : child->messages) {
        if (message->role() == DorvikLlmMessageRole::user)
            users.push_back(message->content().value_or(""));
    }
    EXPECT_EQ(users, (std::vector<std::string>{"Find this location: \"the tower\"",
                                               "If you have any result or no results end with `respond` tool properly "
                                               "and do not ask questions. Simply choose best match."}));
}

TEST_F(AgentSearchLocationTest, AReminderThatLeadsToRespondFindsThePlace)
{
    // The predictions of the first run must outlive the plain reply: index "1" is sent only after
    // the reminder and still refers to the list that s1 brought.
    m_provider->steps.push_back(callsTool("s1", "search_locations", R"({"query":"Eiffel Tower"})"));
    m_provider->steps.push_back(answer(replyOf("The first one.")));
    m_provider->steps.push_back(callsTool("r1", "respond", R"({"index":"1"})"));
    EXPECT_EQ(run(R"({"query":"Eiffel Tower"})").text, "Found: Av. Gustave Eiffel, 75007 Paris, France (48.8584, 2.2945)");
}

// One way the maps service can let the sub-agent down, with the results of both of its calls. The
// caller's answer is the same in each case and so is not part of the struct.
struct ServiceCase
{
    std::string name;
    // Changes the fake before the tool runs; the fixture's places are otherwise the working ones.
    std::function<void(FakePlaceSearch&)> arrange;
    std::string searchResult;
    std::string respondResult;
};

class AgentSearchLocationServiceTest : public AgentSearchLocationTest, public ::testing::WithParamInterface<ServiceCase>
{
};

TEST_P(AgentSearchLocationServiceTest, EveryProblemOfTheMapsServiceIsAnAnswerToTheSubAgent)
{
    GetParam().arrange(*m_places);
    // Respond is scripted even where the search fails. With no predictions kept, index "1" has
    // nothing to point at and ends as "No location selected".
    scriptSearchThenRespond(R"({"index":"1"})");
    const ToolAnswer answer = run(R"({"query":"Eiffel Tower Paris"})");
    const std::vector<std::string> results = childResults("call-1");
    // Has to be an assertion, because the next lines index into the vector.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], "s1: " + GetParam().searchResult);
    EXPECT_EQ(results[1], "r1: " + GetParam().respondResult);
    EXPECT_FALSE(answer.payload.has_value());
    EXPECT_EQ(answer.text, "Could not find a location for \"Eiffel Tower Paris\"");
}

// The first two cases fail in the search, so respond finds an empty list. The other four list both
// places and fail only when the details of p-eiffel are read: an error, no details, no coordinates
// or no address.
INSTANTIATE_TEST_SUITE_P(
    Failures, AgentSearchLocationServiceTest,
    ::testing::Values(
        ServiceCase{"SearchFails",
                    [](FakePlaceSearch& places) {
                        // The message of the exception reaches the sub-agent after a fixed prefix;
                        // the status 503 is left out of the text.
                        places.searchFailure = std::make_exception_ptr(BackendError("maps unreachable", 503));
                    },
                    "Error searching locations: maps unreachable", "No location selected"},
        ServiceCase{"NoPredictions", [](FakePlaceSearch& places) { places.predictions.clear(); },
                    "No locations found for \"Eiffel Tower Paris\". Try a different search term.",
                    "No location selected"},
        ServiceCase{"DetailsFail",
                    [](FakePlaceSearch& places) {
                        places.detailsFailure = std::make_exception_ptr(BackendError("quota exceeded", 429));
                    },
                    "1. Eiffel Tower, Paris, France\n2. Louvre Museum, Paris", "Error retrieving location details: quota exceeded"},
        ServiceCase{"NoDetails", [](FakePlaceSearch& places) { places.details[QStringLiteral("p-eiffel")] = std::nullopt; },
                    "1. Eiffel Tower, Paris, France\n2. Louvre Museum, Paris",
                    "Could not retrieve details for the selected place."},
        ServiceCase{"NoGeometry",
                    [](FakePlaceSearch& places) { places.details[QStringLiteral("p-eiffel")]->location.reset(); },
                    "1. Eiffel Tower, Paris, France\n2. Louvre Museum, Paris",
                    "Could not retrieve details for the selected place."},
        ServiceCase{"NoAddress",
                    [](FakePlaceSearch& places) { places.details[QStringLiteral("p-eiffel")]->formattedAddress.reset(); },
                    "1. Eiffel Tower, Paris, France\n2. Louvre Museum, Paris",
                    "Error retrieving location details: the place has no formatted address"}),
    [](const ::testing::TestParamInfo<ServiceCase>& info) { return info.param.name; });

TEST(AgentSearchLocationText, NumbersAreWrittenInTheirShortestRoundTripFormAndWholeOnesWithOneZero)
{
    const auto found = [](double latitude, double longitude) {
        return AgentSearchLocation::foundText(LocationSearchResult{latitude, longitude, QStringLiteral("X")});
    };
    // Whole numbers keep one decimal, so 12 is written as 12.0 and -3 as -3.0.
    EXPECT_EQ(found(12, -3), "Found: X (12.0, -3.0)");
    // The trailing zero of 48.858370 goes, since 48.85837 already reads back as the same double.
    EXPECT_EQ(found(48.858370, 2.294481), "Found: X (48.85837, 2.294481)");
    // 0.1 + 0.2 is not the double nearest to 0.3, so it takes all 17 digits to read back
    // unchanged.
    EXPECT_EQ(found(0.1 + 0.2, 0), "Found: X (0.30000000000000004, 0.0)");
}

TEST_F(AgentSearchLocationTest, StoppingTheCallerWhileTheSubAgentRunsEndsItAndWaitsForTheTool)
{
    // Holds the model's reply back until the test opens it, so that the stop arrives while a
    // request is under way.
    auto gate = std::make_shared<Completer<void>>();
    m_provider->steps.push_back(answerWhen(gate, replyOf("", {{"s1", "search_locations", R"({"query":"x"})"}},
                                                          FinishReason::toolCalls)));
    Future<ToolAnswer> running = call(tool(), "call-1", R"({"query":"Eiffel Tower"})");
    settle();
    ASSERT_EQ(m_provider->seen.size(), 1u);
    // Both listener names end in the call id, which keeps calls that run at the same time from
    // removing each other's.
    EXPECT_TRUE(m_conversation->hasListener("tool_process_call-1"));
    EXPECT_TRUE(m_conversation->hasListener("tool_process_child_conversation_call-1"));

    Future<void> stopped = m_conversation->stopGeneration();
    settle();
    EXPECT_FALSE(stopped.isReady()) << "the stop waits for the tool to wind down";
    // Lets the held reply through. Until then neither the tool nor the stop can complete.
    gate->complete();
    const ToolAnswer answer = finish(running);
    finish(stopped);

    EXPECT_EQ(answer.text, "<system>user cancelled process</system>");
    EXPECT_FALSE(answer.payload.has_value());
    EXPECT_EQ(m_provider->seen.size(), 1u) << "the stopped sub-agent took no further step";
    // The late reply asks for a search; since it arrives after the stop, that call has to be
    // dropped.
    EXPECT_TRUE(m_places->searches.empty()) << "its calls were not run";
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
    // A stopped location search leaves no conversation behind, unlike search_records, which keeps
    // its cancelled child in the cache.
    EXPECT_TRUE(m_cache->keys().empty());
}

TEST_F(AgentSearchLocationTest, ACallerStoppedBeforehandStartsNoSubAgent)
{
    // Nothing is running yet, so this stop completes at once, and the conversation remains stopped
    // for the call that follows.
    finish(m_conversation->stopGeneration());
    EXPECT_EQ(run(R"({"query":"Eiffel Tower"})").text, "<system>user cancelled process</system>");
    EXPECT_TRUE(m_provider->seen.empty());
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
}

TEST_F(AgentSearchLocationTest, AFailedSubAgentRunFailsTheCallAndLeavesNoListener)
{
    m_provider->steps.push_back(failWith(httpError(400, R"({"error":"bad request"})")));
    Future<ToolAnswer> running = call(tool(), "call-1", R"({"query":"Eiffel Tower"})");
    // Waits without reading the result, so that the exception is thrown inside EXPECT_THROW below.
    waitFor([&] { return running.isReady(); });
    EXPECT_THROW(running.result(), ProviderException);
    EXPECT_EQ(m_conversation->listenerCount(), 0u);
    EXPECT_TRUE(m_cache->keys().empty());
}

TEST_F(AgentSearchLocationTest, TwoCallsUnderDifferentIdsLeaveTwoConversationsInTheCache)
{
    // Four steps in one queue: the first call uses up two before the second starts, so "1" belongs
    // to call-a and "2" to call-b.
    scriptSearchThenRespond(R"({"index":"1"})");
    scriptSearchThenRespond(R"({"index":"2"})");
    EXPECT_EQ(run(R"({"query":"Eiffel Tower Paris"})", "call-a").text,
              "Found: Av. Gustave Eiffel, 75007 Paris, France (48.8584, 2.2945)");
    EXPECT_EQ(run(R"({"query":"Louvre"})", "call-b").text, "Found: Rue de Rivoli, 75001 Paris, France (48.0, 2.0)");
    EXPECT_EQ(m_cache->keys(), (std::vector<std::string>{"call-a", "call-b"}));
    EXPECT_NE(m_cache->find("call-a"), m_cache->find("call-b"));
}

TEST(AgentSearchLocationTools, TheSubAgentOffersSearchThenRespondWhichEndsTheLoopAndTheToolNeedsItsPorts)
{
    const SearchAgentEnvironment texts;
    AgentSearchLocation agent(FakePlaceSearch::paris(), texts.sharedEnvironment());
    const std::vector<DorvikLlmTool> tools = agent.tools();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].name(), "search_locations");
    // The search must not end the loop, because the model has yet to choose from what it found;
    // respond must.
    EXPECT_FALSE(tools[0].stopAfterCall());
    EXPECT_EQ(tools[1].name(), "respond");
    EXPECT_TRUE(tools[1].stopAfterCall());
    EXPECT_EQ(tools[1].parameters()->toJson()["properties"]["index"]["type"], "string");
    EXPECT_FALSE(agent.message().has_value());
    // A port that is null is refused on construction, and asTool() below refuses an empty
    // completion function, so a wiring mistake shows before the first call.
    EXPECT_THROW(AgentSearchLocation(nullptr, texts.sharedEnvironment()), ArgumentError);
    EXPECT_THROW(AgentSearchLocation(FakePlaceSearch::paris(), nullptr), ArgumentError);
    EXPECT_THROW(AgentSearchLocation::asTool({}, FakePlaceSearch::paris(), std::make_shared<VarnelSubAgentCache>(),
                                             texts.sharedEnvironment()),
                 ArgumentError);
}

} // namespace agent_search_location_test
} // namespace pellum::dorvik::test
