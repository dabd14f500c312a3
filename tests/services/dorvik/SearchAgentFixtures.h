#pragma once

#include "services/dorvik/agents/SubAgentCall.h"
#include "services/dorvik/agents/VarnelSubAgentCache.h"
#include "services/location/service/LocationService.h"
#include "tests/services/dorvik/AgentLoopFixtures.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik::test {

//! \brief A maps service in memory: the predictions of every search, details by place id,
//! and failures on demand; every ask is kept.
class FakePlaceSearch final : public location::LocationService
{
public:
    std::vector<location::Prediction> predictions;
    std::map<QString, std::optional<location::PlaceDetails>> details;
    //! When set, getPredictions fails with it.
    std::exception_ptr searchFailure;
    //! When set, getLocationFromPlaceId fails with it.
    std::exception_ptr detailsFailure;
    std::vector<QString> searches;
    std::vector<QString> detailsAsked;

    Future<std::vector<location::ReverseGeocodeEntry>> getLocationFromGeocode(double latitude, double longitude) override;
    Future<std::vector<location::Prediction>> getPredictions(const QString& input) override;
    Future<std::optional<location::PlaceDetails>> getLocationFromPlaceId(const QString& placeId) override;
    Future<std::optional<location::ReverseGeocodeEntry>> getCurrentLocation() override
    {
        return Future<std::optional<location::ReverseGeocodeEntry>>::ready(std::nullopt);
    }

    //! Two Paris predictions, "p-eiffel" and "p-louvre", with details for both.
    static std::shared_ptr<FakePlaceSearch> paris();
};

//! The collection model's environment for the tests of the search agents: workspace "org-1"
//! and the texts of the program's English table.
class SearchAgentEnvironment
{
public:
    SearchAgentEnvironment();
    SearchAgentEnvironment(const SearchAgentEnvironment&) = delete;
    SearchAgentEnvironment& operator=(const SearchAgentEnvironment&) = delete;

    const collection::CollectionEnvironment& environment() const { return *m_environment; }
    const std::shared_ptr<const collection::CollectionEnvironment>& sharedEnvironment() const { return m_environment; }

private:
    std::shared_ptr<const collection::CollectionEnvironment> m_environment;
};

//! \brief The scripted provider behind both the calling conversation (m_conversation) and
//! the sub-agents its tools start, a fake clock, a sub-agent cache and recorded previews.
class SearchAgentTest : public AgentLoopTest
{
protected:
    void SetUp() override;

    //! Runs a sub-agent conversation on the test's loop.
    CompleteConversation complete();
    //! Hands \a tool's handler the call \a callId with \a arguments from m_conversation.
    Future<ToolAnswer> call(const DorvikLlmTool& tool, const std::string& callId, const std::string& arguments);
    //! The previews handed to the calls so far, as "text" (or "text [key]" when keyed).
    std::vector<std::string> previewTexts() const;
    //! The tool results of the sub-agent kept under \a callId, as "id: text".
    std::vector<std::string> childResults(const std::string& callId) const;

    SearchAgentEnvironment m_texts;
    std::shared_ptr<FakePlaceSearch> m_places = FakePlaceSearch::paris();
    std::shared_ptr<VarnelSubAgentCache> m_cache = std::make_shared<VarnelSubAgentCache>();
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previews;
};

//! A step answering one call of \a name with \a arguments (a JSON text).
ScriptedProvider::Step callsTool(const std::string& id, const std::string& name, const std::string& arguments);
//! A step that waits for \a gate before answering \a result, as a slow model does.
ScriptedProvider::Step answerWhen(std::shared_ptr<Completer<void>> gate, StepResult result);

} // namespace pellum::dorvik::test
