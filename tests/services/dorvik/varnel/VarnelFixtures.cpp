/*
 * Builds a controller whose surroundings are held in memory, so a test can drive conversations
 * without a model or a server. The harness turns its members into ports, and each model request
 * becomes a recorded call that the test later answers or fails, unless a model hook or an
 * automatic answer is set. The ports point back into the harness, so it must outlive the
 * controller. Other helpers run a tool as a model turn would and page through a list of chat
 * events.
 */
#include "tests/services/dorvik/varnel/VarnelFixtures.h"

#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "tests/support/AsyncTestUtils.h"

#include <algorithm>

namespace pellum::dorvik::varnel::test {

// Returns an empty string when the call throws nothing and "(no message)" when the exception has
// no errors, so the two stay distinct. Other exceptions pass through.
std::string validationFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ToolValidationException& e) {
        return e.errors().empty() ? std::string("(no message)") : e.errors().front();
    }
    return {};
}

std::vector<Json> RecordingAnalytics::named(const std::string& name) const
{
    std::vector<Json> out;
    for (const Event& event : events) {
        if (event.name == name)
            out.push_back(event.properties);
    }
    return out;
}

void ModelCall::answer(const std::string& text, long long inputTokens)
{
    DorvikLlmMessage::AssistantParts parts;
    parts.content = text;
    // The message must be in the conversation before the future completes, so whoever waits on it
    // finds the answer there.
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    DorvikLlmUsageDetails usage;
    usage.inputTokens = inputTokens;
    done.complete(AgentRunResult{conversation, {usage}});
}

// Adds no message, so the conversation stays as it was when the model was asked.
void ModelCall::fail(std::exception_ptr error)
{
    done.completeError(std::move(error));
}

// The environment and analytics are read once, here, so set them before started(). The members
// read inside the lambdas can still change while the controller runs.
VarnelControllerPorts VarnelHarness::ports()
{
    VarnelControllerPorts p;
    p.initializeServices = [] { return Future<void>::ready(); };
    p.collectionEnvironment = collectionEnvironment;
    p.completeConversation = [this](ConversationPtr conversation, std::function<void()> onStep) {
        // A model hook takes over entirely: nothing is added to calls and autoAnswer is ignored.
        if (model)
            return model(std::move(conversation), std::move(onStep));
        auto call = std::make_shared<ModelCall>();
        call->conversation = conversation;
        call->onStep = std::move(onStep);
        calls.push_back(call);
        if (autoAnswer)
            call->answer(*autoAnswer);
        return call->done.future();
    };
    p.aiTermsAccepted = [this] { return termsAccepted; };
    p.acceptAiTerms = [this] {
        ++termsStored;
        // Accepting sticks, so a later check of the terms finds them accepted.
        termsAccepted = true;
        return Future<void>::ready();
    };
    p.askAiTerms = [this] {
        ++termsAsked;
        return Future<std::optional<bool>>::ready(termsAnswer);
    };
    p.draftingRules = [this] { return Future<std::string>::ready(rules); };
    p.loadAsset = [this](const std::string& path) {
        return Future<std::string>::ready(path == kVarnelSummaryPromptAsset ? summaryPrompt : systemPrompt);
    };
    p.text = [](const QString& key) {
        // Keys come back untranslated so tests can compare them directly; this one needs its {}
        // placeholder to carry the error.
        return key == QLatin1String("errors.app_init_failed") ? QStringLiteral("Failed to initialize: {}") : key;
    };
    p.analytics = analytics;
    p.moreTools = [this](const std::shared_ptr<VarnelRepeatCounts>&) { return tools; };
    p.now = [this] { return now; };
    p.activitySeed = [] { return 7; };
    p.inBackground = [this] { return inBackground; };
    return p;
}

std::unique_ptr<VarnelController> VarnelHarness::started()
{
    auto controller = std::make_unique<VarnelController>(ports());
    ::pellum::test::await(controller->initialize());
    return controller;
}

// Appends to the tools, so repeated calls add up. Each tool answers "done" whatever its arguments.
void VarnelHarness::offer(std::initializer_list<VarnelTool> names)
{
    for (const VarnelTool name : names) {
        tools.emplace_back(wireName(name), "A stand-in.",
                           [](const std::string&, const std::optional<Json>&, const ToolPreviewCallback&,
                              const ConversationPtr&) { return Future<ToolAnswer>::ready(ToolAnswer{"done", {}}); });
    }
}

// The connection holds this counter's address, so the counter must stay in place for as long as
// the controller can emit.
ChangeCounter::ChangeCounter(VarnelController& controller)
{
    QObject::connect(&controller, &VarnelController::changed, [this] { ++count; });
}

std::string textOf(const MessagePtr& message)
{
    return message ? message->content().value_or(std::string()) : std::string();
}

collection::Collection collectionNamed(const char* uid, const char* name)
{
    collection::Collection::Make make;
    make.uid = QString::fromLatin1(uid);
    make.organisation = QStringLiteral("org");
    make.name = QString::fromUtf8(name);
    return collection::Collection::make(std::move(make));
}

std::optional<collection::Collection> ordersOrLeads(const QString& uid)
{
    if (uid == QLatin1String("orders"))
        return collectionNamed("orders", "Orders");
    if (uid == QLatin1String("leads"))
        return collectionNamed("leads", "Leads");
    return std::nullopt;
}

// Plays one model turn: the assistant message with the call goes in first, then the handler runs,
// then its text follows as the tool's reply. A refusal becomes the reply, its errors joined by
// line breaks; any other exception leaves the call unanswered.
std::string useTool(const ConversationPtr& conversation, const std::string& name, const Json& arguments)
{
    const std::vector<DorvikLlmTool> tools = conversation->tools();
    const auto tool = std::find_if(tools.begin(), tools.end(), [&](const DorvikLlmTool& t) { return t.name() == name; });
    EXPECT_NE(tool, tools.end()) << name;
    // The expectation above only records the failure, so this return keeps the end iterator from
    // being dereferenced.
    if (tool == tools.end())
        return {};
    // Numbered by message count: with 3 messages the id is call_3, and after the call and its
    // reply the next is call_5.
    const std::string callId = "call_" + std::to_string(conversation->messages.size());
    auto calls = std::make_shared<ToolCallList>();
    calls->push_back(std::make_shared<DorvikLlmToolCall>(callId, name, arguments.dump()));
    DorvikLlmMessage::AssistantParts parts;
    parts.toolCalls = calls;
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    std::string text;
    try {
        std::optional<Json> args = arguments;
        // Only the handler sees the repaired arguments; the recorded call keeps the ones passed
        // in.
        if (tool->repairArguments())
            args = tool->repairArguments()(args, [](const std::string&) {});
        text = ::pellum::test::await(tool->handler()(callId, args, {}, conversation)).text;
    } catch (const ToolValidationException& refused) {
        for (const std::string& error : refused.errors())
            text += (text.empty() ? "" : "\n") + error;
    }
    conversation->addMessage(DorvikLlmMessage::tool(callId, text, *tool));
    return text;
}

std::function<Future<chat::TimelinePage>(QString roomId, int limit, chat::TimelineOptions options)>
timelineOver(std::function<std::vector<chat::ChatEvent>(const QString& roomId)> eventsOf)
{
    return [eventsOf = std::move(eventsOf)](QString roomId, int limit, chat::TimelineOptions options) {
        std::vector<chat::ChatEvent> events = eventsOf(roomId);
        // The id breaks ties between events of the same millisecond, which gives paging a fixed
        // order.
        const auto key = [](const chat::ChatEvent& e) { return std::make_pair(e.serverTs().toMSecsSinceEpoch(), e.id()); };
        std::sort(events.begin(), events.end(), [&key](const chat::ChatEvent& a, const chat::ChatEvent& b) {
            return key(a) < key(b);
        });
        std::erase_if(events, [&](const chat::ChatEvent& e) {
            if (options.contentTypes && !options.contentTypes->isEmpty() && !options.contentTypes->contains(e.contentType()))
                return true;
            if (!options.from)
                return false;
            const auto edge = std::make_pair(options.from->toMSecsSinceEpoch(), options.fromEventId.value_or(QString()));
            // Without an id the whole edge millisecond is left out. For events (10, a), (10, b)
            // and (20, c), going older from 10 keeps none, while going older from (10, b) keeps a.
            if (!options.fromEventId)
                return options.older ? key(e).first >= edge.first : key(e).first <= edge.first;
            return options.older ? key(e) >= edge : key(e) <= edge;
        });
        // Puts the events nearest the edge first in either direction, so the cut below drops the
        // farthest.
        if (options.older)
            std::reverse(events.begin(), events.end());
        chat::TimelinePage page;
        // Must be worked out before the cut: 3 events with limit 2 give true, 2 events give false.
        page.hasMore = static_cast<int>(events.size()) > limit;
        // A negative limit counts as 0, as the iterator would otherwise point before the
        // beginning.
        if (page.hasMore)
            events.erase(events.begin() + std::max(limit, 0), events.end());
        // Newer pages were cut in ascending order; turning them round makes both directions return
        // the newest event first.
        if (!options.older)
            std::reverse(events.begin(), events.end());
        page.events = std::move(events);
        return Future<chat::TimelinePage>::ready(std::move(page));
    };
}

} // namespace pellum::dorvik::varnel::test
