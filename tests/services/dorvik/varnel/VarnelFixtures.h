#pragma once

#include "core/async/Future.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/dorvik/varnel/VarnelController.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel::test {

//! The first message of the validation failure \a call raises, "" when it raises none.
std::string validationFailure(const std::function<void()>& call);

//! Keeps every event sent, in order.
class RecordingAnalytics final : public AiAnalyticsSink
{
public:
    struct Event
    {
        std::string name;
        Json properties;
    };
    void track(const std::string& event, const Json& properties) override { events.push_back({event, properties}); }
    std::vector<Json> named(const std::string& name) const;

    std::vector<Event> events;
};

//! One call of the model the controller made: the test answers it.
struct ModelCall
{
    ConversationPtr conversation;
    std::function<void()> onStep;
    Completer<AgentRunResult> done;

    //! Adds an assistant message with \a text and completes with one step of \a inputTokens.
    void answer(const std::string& text, long long inputTokens = 1000);
    void fail(std::exception_ptr error);
};

//! \brief The controller's neighbours as fakes: consent, assets, analytics and a model
//! whose calls wait for the test (or are answered at once when `autoAnswer` is set).
class VarnelHarness
{
public:
    VarnelControllerPorts ports();
    //! A controller over ports(), initialised.
    std::unique_ptr<VarnelController> started();
    //! Adds a tool of each of \a names to `tools`, answering "done", so that the
    //! conversation offers it.
    void offer(std::initializer_list<VarnelTool> names);

    std::string systemPrompt = "System for {{readChats}} and {{askUser}}.\n{{draftingRules}}";
    std::string summaryPrompt = "Summarise.";
    std::string rules = "RULES";
    bool termsAccepted = true;
    //! What the consent dialog answers; none: no screen is mounted.
    std::optional<bool> termsAnswer = true;
    int termsAsked = 0;
    int termsStored = 0;
    //! Answer every model call at once with this text (and 1000 input tokens).
    std::optional<std::string> autoAnswer;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    std::vector<std::shared_ptr<ModelCall>> calls;
    std::vector<DorvikLlmTool> tools;
    QDateTime now = QDateTime(QDate(2025, 3, 3), QTime(14, 5));
    bool inBackground = false;
    //! What the controller writes collection filters with: the model's defaults unless a
    //! test gives its own before ports().
    std::shared_ptr<const collection::CollectionEnvironment> collectionEnvironment =
        std::make_shared<const collection::CollectionEnvironment>();
    //! Runs instead of recording a call when set.
    std::function<Future<AgentRunResult>(ConversationPtr, std::function<void()>)> model;
};

//! Counts the controller's `changed` signals.
struct ChangeCounter
{
    explicit ChangeCounter(VarnelController& controller);
    int count = 0;
};

//! A collection of the workspace "org" with \a uid and \a name and no fields.
collection::Collection collectionNamed(const char* uid, const char* name);
//! "orders" (Orders) or "leads" (Leads) by \a uid, as a collection port that knows those two.
std::optional<collection::Collection> ordersOrLeads(const QString& uid);

//! The text of the first text part of \a message.
std::string textOf(const MessagePtr& message);

//! Runs the tool \a name of \a conversation as the agent loop would: the call and its result
//! go into the conversation; a refusal becomes the result text.
std::string useTool(const ConversationPtr& conversation, const std::string& name, const Json& arguments);

//! A chat's timeline read over the messages \a eventsOf gives a room, in any order, as the
//! chat store pages it: in (time, id) order, from either end or on from an edge message,
//! the messages of the edge's time on its far side included, newest first.
std::function<Future<chat::TimelinePage>(QString roomId, int limit, chat::TimelineOptions options)>
timelineOver(std::function<std::vector<chat::ChatEvent>(const QString& roomId)> eventsOf);

} // namespace pellum::dorvik::varnel::test
