// The question card's state through the host: the card in its forms (asks, choice and
// action cards, the chat scope card with its estimate), the chat picker, and what each tap
// answers.
#include "tests/features/assistant/AssistantHostFixture.h"

namespace pellum::assistant::test {
namespace assistant_question_state_test {

using namespace assistant_host_fixture;
using AssistantQuestionStateTest = AssistantHostTest;

TEST_F(AssistantQuestionStateTest, AnAskCardIsTickedAndSubmittedAndItsAnswerShows)
{
    h.autoAnswer = "Noted.";
    await(controller->sendMessage(QStringLiteral("help")));
    modelAsks(Json{{"questions",
                    Json::array({Json{{"question", "Which flat?"},
                                      {"options", Json::array({Json{{"label", "Loft"}}, Json{{"label", "Studio"}}})}}})}});
    host->refresh();
    QVariantMap card = host->question()->card();
    EXPECT_EQ(card.value("kind").toString(), QStringLiteral("ask"));
    EXPECT_EQ(card.value("question").toString(), QStringLiteral("Which flat?"));
    EXPECT_FALSE(card.value("canNext").toBool());
    EXPECT_EQ(host->inputHint(), QStringLiteral("varnel.question.answer_hint"));
    EXPECT_EQ(card.value("pointer").toString(), QStringLiteral("varnel.question.pointer#1"));
    host->question()->tick(1);
    card = host->question()->card();
    EXPECT_TRUE(card.value("canNext").toBool());
    EXPECT_TRUE(card.value("options").toList().at(1).toMap().value("ticked").toBool());
    host->question()->setOwnAnswer(QStringLiteral("the big one"));
    EXPECT_FALSE(host->question()->card().value("options").toList().at(1).toMap().value("ticked").toBool())
        << "an own answer on a single-choice ask clears the ticks";
    host->question()->tick(0);
    EXPECT_TRUE(host->question()->card().value("own").toString().isEmpty()) << "a tick clears the own answer";
    host->question()->submit();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2 && !controller->isRunning(); }));
    settle();
    EXPECT_TRUE(host->question()->card().isEmpty());
    bool answered = false;
    for (const MessagePtr& message : controller->conversation()->messages) {
        if (message->role() == DorvikLlmMessageRole::tool && message->id() == "ask-1")
            answered = message->content() == std::optional<std::string>("The user answered \"Which flat?\" = \"Loft\".\nCarry on with that.");
    }
    EXPECT_TRUE(answered);
    const auto rows = host->transcript()->model()->rows();
    const auto exchange = std::find_if(rows.begin(), rows.end(), [](const AssistantRow& r) { return r.kind == "exchange"; });
    ASSERT_NE(exchange, rows.end());
    EXPECT_EQ(exchange->text, QStringLiteral("Which flat?"));
    EXPECT_EQ(exchange->answer, QStringLiteral("Loft"));
}

TEST_F(AssistantQuestionStateTest, AChoiceCardPreselectsTheRecommendedOptionAndAnActionCardSendsTaps)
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
    EXPECT_EQ(host->question()->card().value("kind").toString(), QStringLiteral("choice"));
    EXPECT_EQ(host->question()->card().value("chosen").toInt(), 1);
    host->question()->choose(0);
    EXPECT_EQ(host->question()->card().value("chosen").toInt(), 0);
    host->question()->pick(host->question()->card().value("chosen").toInt());
    ASSERT_TRUE(spinUntil([&] { return host->question()->card().value("kind").toString() == QLatin1String("action"); }));
    EXPECT_EQ(picked, std::vector<int>{0});
    EXPECT_EQ(host->question()->card().value("title").toString(), QStringLiteral("Start?"));
    EXPECT_EQ(host->question()->card().value("skipLabel").toString(), QStringLiteral("varnel.question.skip"));
    EXPECT_EQ(h.calls.size(), 0u) << "a follow-up card makes no model call";
}

TEST_F(AssistantQuestionStateTest, AnOptionThatPicksChatsOpensThePickerAndItsChatsGoWithTheAnswer)
{
    pickable = {roomNamed("!a", "Suppliers"), roomNamed("!b", "Amira"), roomNamed("!c", "Shop")};
    h.autoAnswer = "Noted.";
    await(controller->sendMessage(QStringLiteral("help")));
    modelAsks(Json{{"questions", Json::array({Json{{"question", "Which chats?"},
                                                   {"options", Json::array({Json{{"label", "All of them"}},
                                                                            Json{{"label", "Some"}, {"picks_chats", true}}})}}})}});
    host->refresh();
    const auto ticked = [&](int option) {
        return host->question()->card().value("options").toList().at(option).toMap().value("ticked").toBool();
    };
    EXPECT_EQ(host->question()->chatPicker(), nullptr);

    // Closed without a chat: nothing is ticked.
    host->question()->tick(1);
    settle();
    VarnelRoomPickerState* picker = host->question()->chatPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->rows().size(), 3);
    EXPECT_FALSE(picker->canConfirm());
    picker->confirm();
    EXPECT_EQ(host->question()->chatPicker(), picker) << "the picker ends only with a chat ticked";
    picker->dismiss();
    settle();
    EXPECT_EQ(host->question()->chatPicker(), nullptr);
    EXPECT_FALSE(ticked(1));

    host->question()->tick(1);
    settle();
    picker = host->question()->chatPicker();
    ASSERT_TRUE(picker);
    picker->toggle(QStringLiteral("!c"));
    picker->toggle(QStringLiteral("!a"));
    picker->toggle(QStringLiteral("!c"));
    picker->toggle(QStringLiteral("!unknown"));
    const QList<VarnelPickerRow> rows = picker->rows();
    EXPECT_TRUE(rows.at(0).chosen);
    EXPECT_FALSE(rows.at(2).chosen);
    EXPECT_EQ(picker->confirmLabel(), QStringLiteral("varnel.chat_scope.picker_confirm#1"));
    picker->confirm();
    settle();
    EXPECT_EQ(host->question()->chatPicker(), nullptr);
    EXPECT_TRUE(ticked(1)) << "picking chats ticks the option";
    EXPECT_FALSE(ticked(0));

    host->question()->submit();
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

TEST_F(AssistantQuestionStateTest, TheScopeCardShowsItsSpansAndTheLiveEstimateAndConfirmsTheChoice)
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
    EXPECT_EQ(host->question()->card().value("kind").toString(), QStringLiteral("choice"));
    host->question()->choose(1);
    host->question()->pick(1);
    ASSERT_TRUE(spinUntil([&] { return host->question()->card().value("kind").toString() == QLatin1String("scope"); }));
    const auto spans = [&] { return host->question()->card().value("spans").toList(); };
    ASSERT_EQ(spans().size(), 4);
    EXPECT_TRUE(spans().at(0).toMap().value("selected").toBool());
    EXPECT_TRUE(spans().at(0).toMap().value("recommended").toBool());
    EXPECT_FALSE(spans().at(1).toMap().value("recommended").toBool());
    // Only what's new for a collection that never read these chats: nothing to count from.
    ASSERT_TRUE(spinUntil([&] { return host->question()->card().value("estimate").toString() == QLatin1String("No messages in that stretch"); }));
    EXPECT_TRUE(countedFrom.empty());
    EXPECT_TRUE(host->question()->card().value("canConfirm").toBool());

    // The last 7 days: counted again from the 24th of February.
    host->question()->chooseSpan(1);
    EXPECT_TRUE(spans().at(1).toMap().value("selected").toBool());
    EXPECT_TRUE(spans().at(0).toMap().value("recommended").toBool()) << "the suggestion stays marked";
    ASSERT_TRUE(spinUntil([&] { return host->question()->card().value("estimate").toString() == QLatin1String("About 12 messages in 3 chats"); }));
    ASSERT_EQ(countedFrom.size(), 1u);
    EXPECT_EQ(countedFrom.back(), QDateTime(QDate(2025, 2, 24), QTime(0, 0)));
    host->question()->chooseSpan(1);
    settle();
    EXPECT_EQ(countedFrom.size(), 1u) << "the same choice is not counted again";

    // A day for since: its row names it and it counts from that day.
    host->question()->chooseSince(QDate(2025, 2, 10));
    EXPECT_TRUE(spans().at(3).toMap().value("selected").toBool());
    EXPECT_NE(spans().at(3).toMap().value("label").toString(), QStringLiteral("varnel.chat_scope.since"));
    ASSERT_TRUE(spinUntil([&] { return countedFrom.size() == 2; }));
    EXPECT_EQ(countedFrom.back(), QDateTime(QDate(2025, 2, 10), QTime(0, 0)));

    host->question()->chooseSpan(1);
    ASSERT_TRUE(spinUntil([&] { return host->question()->card().value("estimate").toString() == QLatin1String("About 12 messages in 3 chats"); }));
    host->question()->pick(0);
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

} // namespace assistant_question_state_test
} // namespace pellum::assistant::test
