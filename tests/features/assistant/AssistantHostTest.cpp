// The assistant view's host over a controller with fake neighbours: the transcript rows of a
// turn, the question card in its forms and what its taps send, the send-error bar, the
// consent asked on a mounted view, and the rich text of replies that cannot carry markup.
#include "features/assistant/AssistantHost.h"
#include "features/assistant/AssistantTranscriptModel.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/AutopilotEdits.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace assistant_host_test {

using namespace dorvik;
using namespace dorvik::varnel;
using dorvik::varnel::test::VarnelHarness;
using ::pellum::test::await;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

std::vector<std::string> kinds(const AssistantTranscriptModel& model)
{
    std::vector<std::string> out;
    for (const AssistantRow& row : model.rows())
        out.push_back(row.kind.toStdString() + ":" + row.text.toStdString());
    return out;
}

class AssistantHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = h.started();
        AssistantHost::Ports ports;
        ports.controller = [this]() -> VarnelController& { return *controller; };
        ports.text = [](const QString& key) { return key; };
        ports.plural = [](const QString& key, qint64 count) { return key + QLatin1Char('#') + QString::number(count); };
        ports.chats = [this] { return Future<std::vector<chat::ChatRoom>>::ready(pickable); };
        host = std::make_unique<AssistantHost>(ports);
        host->refresh();
    }
    void TearDown() override { settle(); }

    //! Puts an ask_user call with \a arguments into the conversation as the model made it.
    void modelAsks(const Json& arguments) { modelCalls("ask-1", controller->askUserTool(), arguments); }

    //! Puts a call \a id of \a tool with \a arguments into the conversation as the model
    //! made it, with the tool's answer.
    void modelCalls(const std::string& id, const DorvikLlmTool& tool, const Json& arguments)
    {
        const ConversationPtr conversation = controller->conversation();
        auto call = std::make_shared<DorvikLlmToolCall>(id, tool.name(), arguments.dump());
        DorvikLlmMessage::AssistantParts parts;
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
        const ToolAnswer answer = await(tool.handler()(id, arguments, {}, conversation));
        call->setSuccess({});
        conversation->addMessage(DorvikLlmMessage::tool(id, answer.text, tool));
    }

    //! Puts an organise call into the conversation that showed \a plan with \a message.
    void showPlan(const CollectionPlanPtr& plan, std::optional<QString> message)
    {
        const ConversationPtr conversation = controller->conversation();
        conversation->addMessage(DorvikLlmMessage::user("organise my chats"));
        auto call = std::make_shared<DorvikLlmToolCall>("org-1", "organise", "{}");
        DorvikLlmMessage::AssistantParts parts;
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
        call->status = DorvikLlmToolCallStatus::success;
        call->result = std::any(VarnelPlanProposal{plan, std::move(message)});
        conversation->addMessage(DorvikLlmMessage::tool("org-1", "Waiting for the user to answer.",
                                                        DorvikLlmTool("organise", "d", {}, {})));
        host->refresh();
    }

    VarnelHarness h;
    std::unique_ptr<VarnelController> controller;
    std::unique_ptr<AssistantHost> host;
    //! The chats the picker offers.
    std::vector<chat::ChatRoom> pickable;
};

chat::ChatRoom roomNamed(const char* id, const char* name)
{
    chat::ChatRoom::Fields fields;
    fields.name = QString::fromUtf8(name);
    return chat::ChatRoom(QString::fromUtf8(id), fields);
}

TEST_F(AssistantHostTest, ATurnShowsTheBubbleThenTheReplyAndTheRunningState)
{
    EXPECT_TRUE(host->empty());
    host->send(QStringLiteral("What is the rent?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    EXPECT_TRUE(host->running());
    EXPECT_FALSE(host->activityText().isEmpty());
    EXPECT_EQ(kinds(*host->transcript()), std::vector<std::string>{"user:What is the rent?"});
    h.calls[0]->answer("It is **900** <script>");
    settle();
    EXPECT_FALSE(host->running());
    EXPECT_EQ(kinds(*host->transcript()),
              (std::vector<std::string>{"user:What is the rent?", "text:It is <b>900</b> &lt;script&gt;"}));
    EXPECT_FALSE(host->empty());
}

TEST_F(AssistantHostTest, TheLastAnswerOfAnEndedTurnIsRatedUpOrDown)
{
    host->send(QStringLiteral("What is the rent?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    DorvikLlmMessage::AssistantParts parts;
    parts.content = std::string("It is 900.");
    MessagePtr reply = DorvikLlmMessage::assistant(std::move(parts));
    reply->traceId = "trace-1";
    h.calls[0]->conversation->addMessage(reply);
    DorvikLlmUsageDetails usage;
    h.calls[0]->done.complete(AgentRunResult{h.calls[0]->conversation, {usage}});
    settle();
    host->refresh();
    ASSERT_FALSE(host->transcript()->rows().empty());
    AssistantRow rating = host->transcript()->rows().back();
    EXPECT_EQ(rating.kind, QStringLiteral("rating"));
    EXPECT_EQ(rating.itemId, QStringLiteral("trace-1"));
    EXPECT_TRUE(rating.state.isEmpty());

    host->rate(QStringLiteral("trace-1"), false);
    host->refresh();
    EXPECT_EQ(host->transcript()->rows().back().state, QStringLiteral("down"));
    host->rate(QStringLiteral("trace-1"), true);
    host->refresh();
    EXPECT_EQ(host->transcript()->rows().back().state, QStringLiteral("up")) << "a second rating replaces the first";
    EXPECT_EQ(controller->reactions().ratingOf("trace-1"), std::optional<QString>(QStringLiteral("up")));

    // While a turn runs there is nothing to rate.
    host->send(QStringLiteral("And the deposit?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; }));
    host->refresh();
    EXPECT_NE(host->transcript()->rows().back().kind, QStringLiteral("rating"));
    h.calls[1]->answer("Two months.");
    settle();
}

TEST_F(AssistantHostTest, AnAskCardIsTickedAndSubmittedAndItsAnswerShows)
{
    h.autoAnswer = "Noted.";
    await(controller->sendMessage(QStringLiteral("help")));
    modelAsks(Json{{"questions",
                    Json::array({Json{{"question", "Which flat?"},
                                      {"options", Json::array({Json{{"label", "Loft"}}, Json{{"label", "Studio"}}})}}})}});
    host->refresh();
    QVariantMap card = host->card();
    EXPECT_EQ(card.value("kind").toString(), QStringLiteral("ask"));
    EXPECT_EQ(card.value("question").toString(), QStringLiteral("Which flat?"));
    EXPECT_FALSE(card.value("canNext").toBool());
    EXPECT_EQ(host->inputHint(), QStringLiteral("varnel.question.answer_hint"));
    EXPECT_EQ(card.value("pointer").toString(), QStringLiteral("varnel.question.pointer#1"));
    host->tick(1);
    card = host->card();
    EXPECT_TRUE(card.value("canNext").toBool());
    EXPECT_TRUE(card.value("options").toList().at(1).toMap().value("ticked").toBool());
    host->setOwnAnswer(QStringLiteral("the big one"));
    EXPECT_FALSE(host->card().value("options").toList().at(1).toMap().value("ticked").toBool())
        << "an own answer on a single-choice ask clears the ticks";
    host->tick(0);
    EXPECT_TRUE(host->card().value("own").toString().isEmpty()) << "a tick clears the own answer";
    host->submit();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2 && !controller->isRunning(); }));
    settle();
    EXPECT_TRUE(host->card().isEmpty());
    bool answered = false;
    for (const MessagePtr& message : controller->conversation()->messages) {
        if (message->role() == DorvikLlmMessageRole::tool && message->id() == "ask-1")
            answered = message->content() == std::optional<std::string>("The user answered \"Which flat?\" = \"Loft\".\nCarry on with that.");
    }
    EXPECT_TRUE(answered);
    const auto rows = host->transcript()->rows();
    const auto exchange = std::find_if(rows.begin(), rows.end(), [](const AssistantRow& r) { return r.kind == "exchange"; });
    ASSERT_NE(exchange, rows.end());
    EXPECT_EQ(exchange->text, QStringLiteral("Which flat?"));
    EXPECT_EQ(exchange->answer, QStringLiteral("Loft"));
}

TEST_F(AssistantHostTest, AChoiceCardPreselectsTheRecommendedOptionAndAnActionCardSendsTaps)
{
    await(controller->sendMessage(QString()));
    auto choice = std::make_shared<VarnelQuestion>();
    choice->title = QStringLiteral("How far back?");
    choice->options = {VarnelOption{QStringLiteral("A week")}, VarnelOption{QStringLiteral("A month")}};
    choice->options[1].recommended = true;
    std::vector<int> picked;
    choice->onReply = [&](const VarnelReply& reply) {
        picked.push_back(std::get<VarnelPicked>(reply).index);
        auto action = std::make_shared<VarnelQuestion>();
        action->title = QStringLiteral("Start?");
        action->options = {VarnelOption{QStringLiteral("Start")}};
        action->options[0].primary = true;
        action->canSkip = true;
        return Future<VarnelAfterWords>::ready(VarnelFollowUp{action, {}});
    };
    controller->ask("c1", choice, controller->conversation());
    host->refresh();
    EXPECT_EQ(host->card().value("kind").toString(), QStringLiteral("choice"));
    EXPECT_EQ(host->card().value("chosen").toInt(), 1);
    host->choose(0);
    EXPECT_EQ(host->card().value("chosen").toInt(), 0);
    host->pick(host->card().value("chosen").toInt());
    ASSERT_TRUE(spinUntil([&] { return host->card().value("kind").toString() == QLatin1String("action"); }));
    EXPECT_EQ(picked, std::vector<int>{0});
    EXPECT_EQ(host->card().value("title").toString(), QStringLiteral("Start?"));
    EXPECT_EQ(host->card().value("skipLabel").toString(), QStringLiteral("varnel.question.skip"));
    EXPECT_EQ(h.calls.size(), 0u) << "a follow-up card makes no model call";
}

TEST_F(AssistantHostTest, TheSendErrorBarShowsTheErrorAndTryAgainAnswers)
{
    host->send(QStringLiteral("hi"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    h.calls[0]->fail(std::make_exception_ptr(std::runtime_error("Bad request: model refused")));
    settle();
    EXPECT_FALSE(host->sendError().isEmpty());
    EXPECT_NE(host->sendError().indexOf(QStringLiteral("Bad request: model refused")), -1);
    host->retry();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; }));
    h.calls[1]->answer("Hello.");
    settle();
    EXPECT_TRUE(host->sendError().isEmpty());
    EXPECT_EQ(kinds(*host->transcript()).back(), "text:Hello.");
}

TEST_F(AssistantHostTest, ConsentIsAskedOnlyOnAMountedView)
{
    EXPECT_FALSE(await(host->askConsent())) << "no view: no one to ask";
    host->viewMounted(true);
    Future<std::optional<bool>> asked = host->askConsent();
    EXPECT_TRUE(host->consentPending());
    host->answerConsent(true);
    EXPECT_EQ(await(asked), std::optional<bool>(true));
    EXPECT_FALSE(host->consentPending());
    Future<std::optional<bool>> again = host->askConsent();
    host->viewMounted(false);
    EXPECT_EQ(await(again), std::nullopt) << "the view went away: no answer";
}

TEST_F(AssistantHostTest, ThePageFollowsTheShellsContextAndLocation)
{
    host->setPage(QStringLiteral("chat"), QStringLiteral("/home/chat/%21room%3Apellum.test"));
    settle();
    ASSERT_TRUE(controller->pageContext().state().openPage);
    EXPECT_EQ(controller->pageContext().state().openPage->roomId, QStringLiteral("!room:pellum.test"));
    host->setPage(QStringLiteral("collection"), QStringLiteral("/home/collections/listings?recordId=r1"));
    settle();
    EXPECT_EQ(*controller->pageContext().state().openPage, VarnelPage::collection(QStringLiteral("listings"), QStringLiteral("r1")));
    host->setPage(QString(), QStringLiteral("/home/ai"));
    settle();
    EXPECT_FALSE(controller->pageContext().state().openPage) << "the assistant on its own page";
}

TEST_F(AssistantHostTest, APlanShowsItsCollectionsWithTheirFieldsAndItsState)
{
    auto plan = std::make_shared<CollectionPlan>();
    PlannedCollection orders(QStringLiteral("p1"), QStringLiteral("Customer orders"),
                             QStringLiteral("One order a customer places.\nAdd when: they ask for goods."), std::nullopt);
    ParsedFieldSpec customer;
    customer.name = QStringLiteral("Customer");
    customer.type = collection::FieldType::text;
    customer.primary = true;
    customer.raw = Json::object();
    orders.addField(customer);
    ParsedFieldSpec amount;
    amount.name = QStringLiteral("Amount");
    amount.type = collection::FieldType::number;
    amount.raw = Json::object();
    orders.addField(amount);
    plan->collections.push_back(orders);
    plan->collections.push_back(PlannedCollection(QStringLiteral("p2"), QStringLiteral("Payments"), QStringLiteral("A payment."),
                                                  std::nullopt));

    showPlan(plan, QStringLiteral("Two collections from your order chats."));

    const AssistantRow* planRow = nullptr;
    bool messageShown = false;
    for (const AssistantRow& row : host->transcript()->rows()) {
        if (row.kind == QLatin1String("plan"))
            planRow = &row;
        messageShown = messageShown || (row.kind == QLatin1String("text") && row.text.contains(QLatin1String("order chats")));
    }
    EXPECT_TRUE(messageShown) << "the plan's message shows above it";
    ASSERT_NE(planRow, nullptr);
    EXPECT_EQ(planRow->text, QStringLiteral("varnel.collection.plan.proposed#2"));
    EXPECT_EQ(planRow->state, QStringLiteral("proposed"));
    EXPECT_TRUE(planRow->expanded);
    QStringList details;
    for (const QVariant& entry : planRow->details)
        details << entry.toMap().value(QStringLiteral("kind")).toString() + QLatin1Char(':')
                       + entry.toMap().value(QStringLiteral("text")).toString();
    EXPECT_EQ(details, (QStringList{"heading:Customer orders · varnel.collection.plan.fields_count#2",
                                    "note:One order a customer places.",
                                    "line:Customer · text · varnel.collection.plan.primary_field", "line:Amount · number",
                                    "heading:Payments · varnel.collection.plan.fields_count#0", "note:A payment."}));

    plan->status = CollectionPlanStatus::failed;
    plan->error = QStringLiteral("the backend refused");
    host->refresh();
    for (const AssistantRow& row : host->transcript()->rows()) {
        if (row.kind == QLatin1String("plan")) {
            EXPECT_EQ(row.state, QStringLiteral("failed"));
            EXPECT_EQ(row.answer, QStringLiteral("varnel.collection.plan.failed: the backend refused"));
        }
    }
}

TEST_F(AssistantHostTest, APlanCardShowsEachCollectionsSetUpChoicesAndTakesChangesUntilItIsDecided)
{
    auto plan = std::make_shared<CollectionPlan>();
    plan->collections.push_back(PlannedCollection(QStringLiteral("p1"), QStringLiteral("Customer orders"),
                                                  QStringLiteral("An order."), std::nullopt));
    const extraction::WallClock now = extraction::systemWallClock();
    extraction::ExtractionAgent agent(QStringLiteral("org"), QStringLiteral("user"), extraction::ExtractionAgent::Make{}, now);
    agent = extraction::AutopilotEdits::turnOff(
        extraction::AutopilotEdits::turnOn(agent, QStringLiteral("p1"), {}, {QStringLiteral("!g1")}, now), QStringLiteral("p1"), {});
    agent = extraction::AutopilotEdits::withCatchUp(agent, QStringLiteral("p1"), {}, {QStringLiteral("!g1")}, 100, now);
    VarnelSetup::Make make;
    make.collections = {plan->collections.front().toCollection(std::nullopt, QStringLiteral("org"))};
    make.groups = {QStringLiteral("!g1")};
    make.media[QStringLiteral("p1")] = collection::MediaPolicy{}.copyWith(false, false, true);
    make.fresh = {QStringLiteral("p1")};
    make.keep = std::map<QString, bool>{{QStringLiteral("p1"), false}};
    const VarnelSetupPtr setup = VarnelSetup::make(agent, std::move(make));
    controller->setPlanSetup(plan->id, setup);

    showPlan(plan, std::nullopt);

    const auto shownSetup = [&]() -> QVariantMap {
        for (const AssistantRow& row : host->transcript()->rows()) {
            if (row.kind != QLatin1String("plan"))
                continue;
            for (const QVariant& entry : row.details)
                if (entry.toMap().value(QStringLiteral("kind")) == QLatin1String("setup"))
                    return entry.toMap();
        }
        return {};
    };
    const auto selected = [](const QVariantMap& entry, const char* part) {
        QStringList out;
        for (const QVariant& choice : entry.value(QString::fromLatin1(part)).toList())
            if (choice.toMap().value(QStringLiteral("selected")).toBool())
                out << choice.toMap().value(QStringLiteral("value")).toString();
        return out;
    };
    QVariantMap entry = shownSetup();
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("Customer orders"));
    EXPECT_TRUE(entry.value(QStringLiteral("editable")).toBool());
    EXPECT_EQ(selected(entry, "chats"), QStringList{QStringLiteral("all")});
    EXPECT_EQ(selected(entry, "reads"), QStringList{QStringLiteral("100")});
    EXPECT_EQ(selected(entry, "files"), QStringList{QStringLiteral("pdf")});
    EXPECT_FALSE(entry.value(QStringLiteral("keep")).toBool());

    host->setPlanChats(plan->id, QStringLiteral("p1"), QStringLiteral("groups"));
    host->setPlanFirstRead(plan->id, QStringLiteral("p1"), 500);
    host->setPlanFiles(plan->id, QStringLiteral("p1"), QStringLiteral("image"), true);
    host->setPlanKeep(plan->id, QStringLiteral("p1"), true);
    // What the card does not offer changes nothing.
    host->setPlanChats(plan->id, QStringLiteral("p1"), QStringLiteral("selected"));
    host->setPlanFirstRead(plan->id, QStringLiteral("p1"), 77);
    host->setPlanFiles(plan->id, QStringLiteral("p1"), QStringLiteral("video"), true);
    host->setPlanKeep(plan->id, QStringLiteral("elsewhere"), true);
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).rule(), extraction::ExtractionWatchRule::groups);
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).catchUp(), 500);
    EXPECT_EQ(setup->media.at(QStringLiteral("p1")), (collection::MediaPolicy{}.copyWith(false, true, true)));
    EXPECT_TRUE(setup->keeps(QStringLiteral("p1")));
    entry = shownSetup();
    EXPECT_EQ(selected(entry, "chats"), QStringList{QStringLiteral("groups")});
    EXPECT_EQ(selected(entry, "reads"), QStringList{QStringLiteral("500")});
    EXPECT_EQ(selected(entry, "files"), (QStringList{QStringLiteral("image"), QStringLiteral("pdf")}));

    // Once decided, the card's choices stay as they were.
    plan->status = CollectionPlanStatus::created;
    host->refresh();
    entry = shownSetup();
    EXPECT_FALSE(entry.value(QStringLiteral("editable")).toBool());
    // Only what was chosen shows on a decided plan.
    EXPECT_EQ(entry.value(QStringLiteral("chats")).toList().size(), 1);
    EXPECT_EQ(selected(entry, "chats"), QStringList{QStringLiteral("groups")});
    EXPECT_EQ(entry.value(QStringLiteral("files")).toList().size(), 2);
    host->setPlanKeep(plan->id, QStringLiteral("p1"), false);
    host->setPlanChats(plan->id, QStringLiteral("p1"), QStringLiteral("all"));
    EXPECT_TRUE(setup->keeps(QStringLiteral("p1")));
    EXPECT_EQ(setup->watchOf(QStringLiteral("p1")).rule(), extraction::ExtractionWatchRule::groups);
}

TEST_F(AssistantHostTest, AnOptionThatPicksChatsOpensThePickerAndItsChatsGoWithTheAnswer)
{
    pickable = {roomNamed("!a", "Suppliers"), roomNamed("!b", "Amira"), roomNamed("!c", "Shop")};
    h.autoAnswer = "Noted.";
    await(controller->sendMessage(QStringLiteral("help")));
    modelAsks(Json{{"questions", Json::array({Json{{"question", "Which chats?"},
                                                   {"options", Json::array({Json{{"label", "All of them"}},
                                                                            Json{{"label", "Some"}, {"picks_chats", true}}})}}})}});
    host->refresh();
    const auto ticked = [&](int option) {
        return host->card().value("options").toList().at(option).toMap().value("ticked").toBool();
    };
    EXPECT_FALSE(host->picker().value("open").toBool());

    // Closed without a chat: nothing is ticked.
    host->tick(1);
    settle();
    ASSERT_TRUE(host->picker().value("open").toBool());
    EXPECT_EQ(host->picker().value("rooms").toList().size(), 3);
    EXPECT_FALSE(host->picker().value("canFinish").toBool());
    host->finishPicker();
    EXPECT_TRUE(host->picker().value("open").toBool()) << "the picker ends only with a chat ticked";
    host->cancelPicker();
    EXPECT_FALSE(host->picker().value("open").toBool());
    EXPECT_FALSE(ticked(1));

    host->tick(1);
    settle();
    host->togglePicked(QStringLiteral("!c"));
    host->togglePicked(QStringLiteral("!a"));
    host->togglePicked(QStringLiteral("!c"));
    host->togglePicked(QStringLiteral("!unknown"));
    const QVariantList rooms = host->picker().value("rooms").toList();
    EXPECT_TRUE(rooms.at(0).toMap().value("picked").toBool());
    EXPECT_FALSE(rooms.at(2).toMap().value("picked").toBool());
    EXPECT_EQ(host->picker().value("confirm").toString(), QStringLiteral("varnel.chat_scope.picker_confirm#1"));
    host->finishPicker();
    EXPECT_FALSE(host->picker().value("open").toBool());
    EXPECT_TRUE(ticked(1)) << "picking chats ticks the option";
    EXPECT_FALSE(ticked(0));

    host->submit();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2 && !controller->isRunning(); }));
    settle();
    std::string answered;
    for (const MessagePtr& message : controller->conversation()->messages) {
        if (message->role() == DorvikLlmMessageRole::tool && message->id() == "ask-1")
            answered = message->content().value_or(std::string());
    }
    EXPECT_NE(answered.find("Suppliers"), std::string::npos) << answered;
    EXPECT_EQ(answered.find("Shop"), std::string::npos) << answered;
}

TEST_F(AssistantHostTest, TheScopeCardShowsItsSpansAndTheLiveEstimateAndConfirmsTheChoice)
{
    // Three group chats with 12 messages from any start, and one one-to-one chat.
    VarnelControllerPorts ports = h.ports();
    ports.collections.types = [] {
        collection::Collection::Make make;
        make.uid = QStringLiteral("c-orders");
        make.organisation = QStringLiteral("org");
        make.name = QStringLiteral("Orders");
        return std::vector<collection::Collection>{collection::Collection::make(std::move(make))};
    };
    ports.scope.visibleRooms = [](std::optional<bool> direct) {
        return Future<std::vector<QString>>::ready(direct == std::optional<bool>(false)
                                                       ? std::vector<QString>{"!g1", "!g2", "!g3"}
                                                       : std::vector<QString>{"!g1", "!g2", "!g3", "!d1"});
    };
    ports.scope.lastRead = [](QStringList, QSet<QString>) { return Future<std::map<QString, QDateTime>>::ready({}); };
    std::vector<std::optional<QDateTime>> countedFrom;
    ports.scope.messageCounts = [&countedFrom](QSet<QString> rooms, std::optional<QDateTime> from) {
        countedFrom.push_back(from);
        const QHash<QString, std::int64_t> all{{"!g1", 5}, {"!g2", 4}, {"!g3", 3}, {"!d1", 9}};
        QHash<QString, std::int64_t> counts;
        for (const QString& room : rooms)
            counts.insert(room, all.value(room));
        return Future<QHash<QString, std::int64_t>>::ready(counts);
    };
    ports.scope.nthNewest = [](QSet<QString>, int) { return Future<QHash<QString, QDateTime>>::ready({}); };
    controller = std::make_unique<VarnelController>(std::move(ports));
    await(controller->initialize());
    const std::map<QString, QString> table{{"varnel.chat_scope.size", "About {messages} in {chats}"},
                                           {"varnel.chat_scope.size_counting", "Counting messages…"},
                                           {"varnel.chat_scope.size_none", "No messages in that stretch"}};
    AssistantHost::Ports hostPorts;
    hostPorts.controller = [this]() -> VarnelController& { return *controller; };
    hostPorts.text = [table](const QString& key) { return table.count(key) ? table.at(key) : key; };
    hostPorts.plural = [](const QString& key, qint64 count) {
        if (key == QLatin1String("varnel.chat_scope.message_count"))
            return QStringLiteral("{} message") + (count == 1 ? QString() : QStringLiteral("s"));
        if (key == QLatin1String("varnel.chat_scope.picked"))
            return QStringLiteral("{} chat") + (count == 1 ? QString() : QStringLiteral("s"));
        return key;
    };
    host = std::make_unique<AssistantHost>(hostPorts);

    h.autoAnswer = "Noted.";
    await(controller->sendMessage(QStringLiteral("read my chats into Orders")));
    const Json arguments{{"collections", Json::array({"Orders"})}, {"suggested_from", "only_new"}};
    modelCalls("pick-1", controller->pickChatsTool(), arguments);
    host->refresh();

    // The which-chats card: Groups, then Next.
    EXPECT_EQ(host->card().value("kind").toString(), QStringLiteral("choice"));
    host->choose(1);
    host->pick(1);
    ASSERT_TRUE(spinUntil([&] { return host->card().value("kind").toString() == QLatin1String("scope"); }));
    const auto spans = [&] { return host->card().value("spans").toList(); };
    ASSERT_EQ(spans().size(), 4);
    EXPECT_TRUE(spans().at(0).toMap().value("selected").toBool());
    EXPECT_TRUE(spans().at(0).toMap().value("recommended").toBool());
    EXPECT_FALSE(spans().at(1).toMap().value("recommended").toBool());
    // Only what's new for a collection that never read these chats: nothing to count from.
    ASSERT_TRUE(spinUntil([&] { return host->card().value("estimate").toString() == QLatin1String("No messages in that stretch"); }));
    EXPECT_TRUE(countedFrom.empty());
    EXPECT_TRUE(host->card().value("canConfirm").toBool());

    // The last 7 days: counted again from the 24th of February.
    host->chooseSpan(1);
    EXPECT_TRUE(spans().at(1).toMap().value("selected").toBool());
    EXPECT_TRUE(spans().at(0).toMap().value("recommended").toBool()) << "the suggestion stays marked";
    ASSERT_TRUE(spinUntil([&] { return host->card().value("estimate").toString() == QLatin1String("About 12 messages in 3 chats"); }));
    ASSERT_EQ(countedFrom.size(), 1u);
    EXPECT_EQ(countedFrom.back(), QDateTime(QDate(2025, 2, 24), QTime(0, 0)));
    host->chooseSpan(1);
    settle();
    EXPECT_EQ(countedFrom.size(), 1u) << "the same choice is not counted again";

    // A day for since: its row names it and it counts from that day.
    host->chooseSince(QDate(2025, 2, 10));
    EXPECT_TRUE(spans().at(3).toMap().value("selected").toBool());
    EXPECT_NE(spans().at(3).toMap().value("label").toString(), QStringLiteral("varnel.chat_scope.since"));
    ASSERT_TRUE(spinUntil([&] { return countedFrom.size() == 2; }));
    EXPECT_EQ(countedFrom.back(), QDateTime(QDate(2025, 2, 10), QTime(0, 0)));

    host->chooseSpan(1);
    ASSERT_TRUE(spinUntil([&] { return host->card().value("estimate").toString() == QLatin1String("About 12 messages in 3 chats"); }));
    host->pick(0);
    ASSERT_TRUE(spinUntil([&] { return !controller->conversationState().pendingQuestion && !controller->isRunning(); }));
    settle();
    std::string answered;
    for (const MessagePtr& message : controller->conversation()->messages) {
        if (message->role() == DorvikLlmMessageRole::tool && message->id() == "pick-1")
            answered = message->content().value_or(std::string());
    }
    EXPECT_NE(answered.find("The user chose their group chats, messages from 2025-02-24 on."), std::string::npos) << answered;
    EXPECT_NE(answered.find("That is about 12 messages in 3 chats."), std::string::npos) << answered;
    EXPECT_NE(answered.find(R"({"collections":["Orders"],"chats":"groups","from":"2025-02-24"})"), std::string::npos) << answered;
}

TEST(AssistantRichText, ModelTextCannotBringItsOwnMarkup)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain", "plain"},
        {"<img src=x onerror=y>", "&lt;img src=x onerror=y&gt;"},
        {"**bold** and `a<b`", "<b>bold</b> and <code>a&lt;b</code>"},
        {"one\ntwo & \"three\"", "one<br>two &amp; &quot;three&quot;"},
        {"**<a href='x'>link</a>**", "<b>&lt;a href='x'&gt;link&lt;/a&gt;</b>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssistantTranscriptModel::richText(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

} // namespace assistant_host_test
} // namespace pellum::assistant::test
