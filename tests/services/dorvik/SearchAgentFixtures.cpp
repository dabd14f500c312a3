/*
 * Supplies what tests of the search agents run against: a place search answering from memory, an
 * environment with English texts, and helpers that call a tool and read back what it did. A test
 * hands a tool to call(), which passes it m_conversation and records its previews; the sub-agent
 * it starts runs through complete() on the same loop as the caller. Scripted steps decide what the
 * model replies, and a gated step holds a reply back until the test releases it.
 */
#include "tests/services/dorvik/SearchAgentFixtures.h"

#include "core/errors/Errors.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/user/models/OrganisationUser.h"

#include <fstream>

namespace pellum::dorvik::test {

namespace search_agent_fixtures_local {

//! The text under a dotted key of the program's English table, else the key.
QString englishText(const QString& key)
{
    // Parsed on the first call and kept for the rest of the process, so the table is read from
    // disk once.
    static const Json table = [] {
        std::ifstream in(PELLUM_TEXT_TABLE);
        return Json::parse(in);
    }();
    const Json* node = &table;
    for (const QString& part : key.split(QLatin1Char('.'))) {
        const auto it = node->find(part.toStdString());
        if (it == node->end())
            return key;
        node = &*it;
    }
    // A key that stops at a group of texts instead of a single text also comes back unchanged.
    return node->is_string() ? QString::fromStdString(node->get<std::string>()) : key;
}

location::PlaceDetails placeAt(double latitude, double longitude, const char* address)
{
    location::PlaceDetails details;
    details.formattedAddress = QString::fromUtf8(address);
    details.location = location::LatLng{latitude, longitude};
    return details;
}

} // namespace search_agent_fixtures_local

Future<std::vector<location::ReverseGeocodeEntry>> FakePlaceSearch::getLocationFromGeocode(double, double)
{
    return Future<std::vector<location::ReverseGeocodeEntry>>::ready({});
}

Future<std::vector<location::Prediction>> FakePlaceSearch::getPredictions(const QString& input)
{
    // Recorded before the failure check, so searches that fail are counted too. The input does not
    // narrow the result: each successful search returns all predictions.
    searches.push_back(input);
    if (searchFailure)
        return Future<std::vector<location::Prediction>>::failed(searchFailure);
    return Future<std::vector<location::Prediction>>::ready(predictions);
}

Future<std::optional<location::PlaceDetails>> FakePlaceSearch::getLocationFromPlaceId(const QString& placeId)
{
    detailsAsked.push_back(placeId);
    if (detailsFailure)
        return Future<std::optional<location::PlaceDetails>>::failed(detailsFailure);
    // An id without an entry and an entry holding nullopt both answer "no details"; neither is a
    // failure.
    const auto it = details.find(placeId);
    return Future<std::optional<location::PlaceDetails>>::ready(it == details.end() ? std::nullopt : it->second);
}

std::shared_ptr<FakePlaceSearch> FakePlaceSearch::paris()
{
    using namespace search_agent_fixtures_local;
    auto places = std::make_shared<FakePlaceSearch>();
    places->predictions = {
        {QStringLiteral("Eiffel Tower, Paris, France"), QStringLiteral("p-eiffel"), QStringLiteral("Eiffel Tower"),
         QStringLiteral("Paris, France"), std::nullopt, std::nullopt},
        {QStringLiteral("Louvre Museum, Paris"), QStringLiteral("p-louvre"), QString(), QString(), std::nullopt, std::nullopt},
    };
    places->details[QStringLiteral("p-eiffel")] =
        placeAt(48.8584, 2.2945, "Av. Gustave Eiffel, 75007 Paris, France");
    // The round coordinates are not the museum's real position; only the Eiffel Tower entry has
    // realistic ones.
    places->details[QStringLiteral("p-louvre")] = placeAt(48.0, 2.0, "Rue de Rivoli, 75001 Paris, France");
    return places;
}

SearchAgentEnvironment::SearchAgentEnvironment()
{
    collection::CollectionEnvironment env;
    env.currentOrganisation = [] { return QStringLiteral("org-1"); };
    env.members = [] { return std::vector<user::OrganisationUser>{}; };
    env.text = &search_agent_fixtures_local::englishText;
    env.countryCode = [] { return QStringLiteral("US"); };
    m_environment = std::make_shared<const collection::CollectionEnvironment>(std::move(env));
}

void SearchAgentTest::SetUp()
{
    loop();
}

CompleteConversation SearchAgentTest::complete()
{
    // m_loop is looked up when the function runs, not when it is made, so the fixture has to
    // outlive any tool holding the function.
    return [this](ConversationPtr conversation, std::function<void()> onUpdate) {
        LlmProvider::CallOptions options;
        options.onUpdate = std::move(onUpdate);
        return m_loop->run(std::move(conversation), std::move(options));
    };
}

Future<ToolAnswer> SearchAgentTest::call(const DorvikLlmTool& tool, const std::string& callId, const std::string& arguments)
{
    const ToolPreviewCallback preview = [this](const std::string& text, const std::optional<std::string>& key) {
        m_previews.emplace_back(text, key);
    };
    // Empty text means the call came without arguments and reaches the handler as nullopt, whereas
    // "{}" arrives as an empty object.
    std::optional<Json> parsed;
    if (!arguments.empty())
        parsed = Json::parse(arguments);
    return tool.handler()(callId, parsed, preview, m_conversation);
}

std::vector<std::string> SearchAgentTest::previewTexts() const
{
    std::vector<std::string> out;
    for (const auto& [text, key] : m_previews)
        out.push_back(key ? text + " [" + *key + "]" : text);
    return out;
}

std::vector<std::string> SearchAgentTest::childResults(const std::string& callId) const
{
    // A call id without a cached sub-agent gives an empty list, the same as a sub-agent that has
    // no tool results yet.
    const ConversationPtr child = m_cache->find(callId);
    if (!child)
        return {};
    return resultsOf(*child);
}

ScriptedProvider::Step callsTool(const std::string& id, const std::string& name, const std::string& arguments)
{
    return answer(replyOf("", {{id, name, arguments}}, FinishReason::toolCalls));
}

namespace search_agent_fixtures_local {

// Both parameters are taken by value so that the coroutine keeps its own copies while it is
// suspended at the gate.
Future<StepResult> afterGate(std::shared_ptr<Completer<void>> gate, StepResult result)
{
    co_await gate->future();
    co_return result;
}

} // namespace search_agent_fixtures_local

ScriptedProvider::Step answerWhen(std::shared_ptr<Completer<void>> gate, StepResult result)
{
    // The lambda itself is not a coroutine. A coroutine lambda would reach its captures through
    // the closure, which may be gone when the gate opens; handing copies to afterGate() avoids
    // that.
    return [gate, result](const ConversationPtr&, const LlmProvider::CallOptions&) {
        return search_agent_fixtures_local::afterGate(gate, result);
    };
}

} // namespace pellum::dorvik::test
