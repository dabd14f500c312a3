#include "services/dorvik/agents/AgentSearchLocation.h"

#include "core/errors/Errors.h"
#include "services/collection/models/FieldValue.h"
#include "services/dorvik/agents/PromptAssets.h"
#include "services/dorvik/agents/VarnelSubAgentCache.h"

#include <cmath>

namespace pellum::dorvik {

struct AgentSearchLocation::State
{
    std::shared_ptr<location::LocationService> locationService;
    std::shared_ptr<const collection::CollectionEnvironment> environment;
    std::vector<location::Prediction> predictions;
    std::optional<LocationSearchResult> result;
    std::optional<std::string> message;
};

namespace agent_search_location_local {

using utils::JsonParameterType;
using utils::JsonSchema;

constexpr const char* kReminder = "If you have any result or no results end with `respond` tool properly and do not ask "
                                  "questions. Simply choose best match.";

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string errorOf(const std::exception_ptr& error)
{
    return errorText(error);
}

//! One line per prediction: "<n>. <main text or description>[, <secondary text>]".
std::string predictionLines(const std::vector<location::Prediction>& predictions)
{
    std::string lines;
    for (std::size_t i = 0; i < predictions.size(); ++i) {
        const location::Prediction& prediction = predictions[i];
        if (i > 0)
            lines += "\n";
        const QString& name = prediction.mainText.isEmpty() ? prediction.description : prediction.mainText;
        lines += std::to_string(i + 1) + ". " + name.toStdString();
        if (!prediction.secondaryText.isEmpty())
            lines += ", " + prediction.secondaryText.toStdString();
    }
    return lines;
}

Future<ToolAnswer> searchLocations(std::shared_ptr<AgentSearchLocation::State> state, std::optional<Json> arguments,
                                   ToolPreviewCallback preview)
{
    showProgress(preview, *state->environment, "varnel.progress.searching_locations");
    const std::string query = textArgument(arguments, "query");
    if (trimmed(query).empty())
        co_return ToolAnswer{"Error: Query cannot be empty", {}};
    std::vector<location::Prediction> found;
    std::exception_ptr failure;
    try {
        found = co_await state->locationService->getPredictions(QString::fromStdString(query));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return ToolAnswer{"Error searching locations: " + errorOf(failure), {}};
    state->predictions = std::move(found);
    if (state->predictions.empty())
        co_return ToolAnswer{"No locations found for \"" + query + "\". Try a different search term.", {}};
    std::string lines = predictionLines(state->predictions);
    showProgress(preview, *state->environment, "varnel.progress.found_locations", {}, static_cast<int>(state->predictions.size()));
    co_return ToolAnswer{std::move(lines), {}};
}

//! The index argument read as a whole number; 0 when it is not one.
int indexOf(const std::string& text)
{
    bool ok = false;
    const int index = QString::fromStdString(text).trimmed().toInt(&ok);
    return ok ? index : 0;
}

Future<ToolAnswer> respond(std::shared_ptr<AgentSearchLocation::State> state, std::optional<Json> arguments,
                           ToolPreviewCallback preview)
{
    showProgress(preview, *state->environment, "varnel.progress.getting_location_details");
    state->message = textArgument(arguments, "message");
    const int index = indexOf(textArgument(arguments, "index"));
    if (index < 1 || index > static_cast<int>(state->predictions.size())) {
        state->result.reset();
        std::string text = "No location selected";
        if (!state->message->empty())
            text += ": " + *state->message;
        co_return ToolAnswer{std::move(text), {}};
    }
    const QString placeId = state->predictions[static_cast<std::size_t>(index - 1)].placeId;
    std::optional<location::PlaceDetails> details;
    std::exception_ptr failure;
    try {
        details = co_await state->locationService->getLocationFromPlaceId(placeId);
        if (details && details->location && !details->formattedAddress)
            throw FormatError("the place has no formatted address");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        state->result.reset();
        co_return ToolAnswer{"Error retrieving location details: " + errorOf(failure), {}};
    }
    if (!details || !details->location) {
        state->result.reset();
        co_return ToolAnswer{"Could not retrieve details for the selected place.", {}};
    }
    state->result = LocationSearchResult{details->location->latitude, details->location->longitude,
                                         *details->formattedAddress};
    co_return ToolAnswer{"Selected: " + state->result->address.toStdString(), *state->result};
}

//! A number sent for `index` is read as the same number written as text.
std::optional<Json> indexAsText(const std::optional<Json>& arguments, const DorvikLlmTool::NoteFix&)
{
    if (!arguments || !arguments->is_object())
        return arguments;
    const auto it = arguments->find("index");
    if (it == arguments->end() || !it->is_number())
        return arguments;
    Json repaired = *arguments;
    const double number = it->get<double>();
    // Beyond what a whole number's text can hold exactly, the general form is as good: no
    // list is that long, so either reads as no selection.
    repaired["index"] = number == std::floor(number) && std::fabs(number) < 1e15
                            ? std::to_string(static_cast<long long>(number))
                            : collection::generalNumberText(number);
    return repaired;
}

JsonSchema text(std::string description, bool required)
{
    return JsonSchema(JsonParameterType::String,
                      JsonSchema::Fields().withDescription(std::move(description)).withRequired(required));
}

//! Runs the sub-agent of one call to its answer; \a call holds the caller's listeners.
Future<ToolAnswer> findPreciseLocation(CompleteConversation complete,
                                       std::shared_ptr<location::LocationService> locationService,
                                       std::shared_ptr<VarnelSubAgentCache> cache,
                                       std::shared_ptr<const collection::CollectionEnvironment> environment, std::string callId,
                                       std::optional<Json> arguments, ToolPreviewCallback preview,
                                       ConversationPtr caller)
{
    SubAgentCall call(caller, callId);
    const std::string query = textArgument(arguments, "query");
    if (trimmed(query).empty())
        co_return ToolAnswer{"Error: Location query is required", {}};
    if (caller->isCancelled())
        co_return ToolAnswer{kUserCancelledProcess, {}};
    showProgress(preview, *environment, "varnel.progress.searching_for", {{"query", query}});

    AgentSearchLocation agent(locationService, environment);
    ConversationPtr child = co_await agent.asConversation();
    child->isAutopilot = caller->isAutopilot;
    child->onToolPreview = preview;
    child->addMessage(DorvikLlmMessage::user("Find this location: \"" + query + "\""));
    co_await call.runChild(child, complete, preview);
    if (caller->isCancelled())
        co_return ToolAnswer{kUserCancelledProcess, {}};
    if (!agent.result() && !agent.message()) {
        child->addMessage(DorvikLlmMessage::user(kReminder));
        child->beginRun();
        co_await call.runChild(child, complete, preview);
        if (caller->isCancelled())
            co_return ToolAnswer{kUserCancelledProcess, {}};
    }
    cache->add(callId, child);
    if (const std::optional<LocationSearchResult>& result = agent.result())
        co_return ToolAnswer{AgentSearchLocation::foundText(*result), *result};
    if (agent.message() && !agent.message()->empty())
        co_return ToolAnswer{*agent.message(), {}};
    co_return ToolAnswer{"Could not find a location for \"" + query + "\"", {}};
}

} // namespace agent_search_location_local

AgentSearchLocation::AgentSearchLocation(std::shared_ptr<location::LocationService> locationService,
                                         std::shared_ptr<const collection::CollectionEnvironment> environment)
    : m_state(std::make_shared<State>())
{
    if (!locationService)
        throw ArgumentError("AgentSearchLocation needs a location service");
    if (!environment)
        throw ArgumentError("AgentSearchLocation needs the collection environment");
    m_state->locationService = std::move(locationService);
    m_state->environment = std::move(environment);
}

DorvikLlmTool AgentSearchLocation::asTool(CompleteConversation dorvikService,
                                          std::shared_ptr<location::LocationService> locationService,
                                          std::shared_ptr<VarnelSubAgentCache> subAgentCache,
                                          std::shared_ptr<const collection::CollectionEnvironment> environment)
{
    using namespace agent_search_location_local;
    if (!dorvikService || !locationService || !subAgentCache || !environment)
        throw ArgumentError("find_precise_location needs the AI service, places, a sub-agent cache and the collection "
                            "environment");
    DorvikLlmTool::Options options;
    options.parameters = DorvikLlmTool::Properties{
        {"query", text("The location to search for. Include the city/region for accuracy. Can be an address, place name, "
                       "or landmark.",
                       true)}};
    return DorvikLlmTool(
        "find_precise_location",
        "Search Google Maps for a location and return its coordinates and address. Include the city or region in the "
        "query for accurate results.",
        [dorvikService, locationService, subAgentCache, environment](const std::string& callId,
                                                                     const std::optional<Json>& arguments,
                                                                     const ToolPreviewCallback& preview,
                                                                     const ConversationPtr& caller) {
            return findPreciseLocation(dorvikService, locationService, subAgentCache, environment, callId, arguments,
                                       preview, caller);
        },
        std::move(options));
}

Future<std::string> AgentSearchLocation::systemPrompt()
{
    return renderPrompt(agent_templates::kSearchLocation);
}

std::vector<DorvikLlmTool> AgentSearchLocation::tools() const
{
    using namespace agent_search_location_local;
    const std::shared_ptr<State> state = m_state;
    DorvikLlmTool::Options search;
    search.parameters =
        DorvikLlmTool::Properties{{"query", text("The search query - an address, place name, or landmark", true)}};
    DorvikLlmTool::Options pick;
    pick.parameters = DorvikLlmTool::Properties{
        {"index", text("The 1-based index of the best match from search results. Use \"0\" if no suitable location "
                       "was found.",
                       true)},
        {"message", text("If index is 0: explain why no location was selected. Otherwise omit.", false)}};
    pick.stopAfterCall = true;
    pick.repairArguments = indexAsText;
    return {
        DorvikLlmTool("search_locations", "Search for locations on Google Maps.",
                      [state](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
                              const ConversationPtr&) { return searchLocations(state, arguments, preview); },
                      std::move(search)),
        DorvikLlmTool("respond", "Submit the selected location and end the task.",
                      [state](const std::string&, const std::optional<Json>& arguments, const ToolPreviewCallback& preview,
                              const ConversationPtr&) { return respond(state, arguments, preview); },
                      std::move(pick)),
    };
}

const std::vector<location::Prediction>& AgentSearchLocation::predictions() const
{
    return m_state->predictions;
}

const std::optional<LocationSearchResult>& AgentSearchLocation::result() const
{
    return m_state->result;
}

const std::optional<std::string>& AgentSearchLocation::message() const
{
    return m_state->message;
}

std::string AgentSearchLocation::foundText(const LocationSearchResult& result)
{
    return "Found: " + result.address.toStdString() + " (" + collection::generalNumberText(result.latitude) + ", "
           + collection::generalNumberText(result.longitude) + ")";
}

} // namespace pellum::dorvik
