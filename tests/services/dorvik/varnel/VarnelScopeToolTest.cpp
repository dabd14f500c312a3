// The pick_chats tool: which card it shows for settled and open chats, what the model's
// suggestions open the from-when card with, and the calls it refuses.
#include "services/dorvik/varnel/VarnelChatScopeCards.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_scope_tool_test {

using ::pellum::test::await;

// Only the id and the name are set; the other fields keep their defaults. The name is read as
// UTF-8, so it may hold any script, while the id is taken as Latin-1.
chat::ChatRoom roomNamed(const char* id, const char* name)
{
    chat::ChatRoom::Fields fields;
    fields.name = QString::fromUtf8(name);
    return chat::ChatRoom(QString::fromLatin1(id), fields);
}

class VarnelScopeToolTest : public ::testing::Test
{
protected:
    // The ports must be complete before the controller is made, because it takes them by move. The
    // start-up is awaited, so a test's first call doesn't race with it.
    void SetUp() override
    {
        VarnelControllerPorts ports = harness.ports();
        ports.text = tableText;
        ports.plural = tablePlural;
        ports.collections.types = [] {
            return std::vector<collection::Collection>{collectionNamed("c-orders", "Orders"), collectionNamed("c-leads", "Leads")};
        };
        ports.scope.visibleRooms = [](std::optional<bool>) {
            return Future<std::vector<QString>>::ready({"!g1", "!g2", "!d1"});
        };
        ports.scope.lastRead = [](QStringList, QSet<QString>) { return Future<std::map<QString, QDateTime>>::ready({}); };
        // Each asked room counts four messages, whatever day is passed, so no chat looks empty to
        // the cards.
        ports.scope.messageCounts = [](QSet<QString> rooms, std::optional<QDateTime>) {
            QHash<QString, std::int64_t> counts;
            for (const QString& room : rooms)
                counts.insert(room, 4);
            return Future<QHash<QString, std::int64_t>>::ready(counts);
        };
        ports.scope.nthNewest = [](QSet<QString>, int) { return Future<QHash<QString, QDateTime>>::ready({}); };
        // The room search: visible chats whose name holds the words, letter case aside.
        ports.readPath.searchRooms = [](QString query) {
            std::vector<QString> hits;
            for (const auto& [id, name] : {std::pair{"!g1", "Suppliers"}, std::pair{"!d1", "Amira"}})
                if (QString::fromLatin1(name).contains(query, Qt::CaseInsensitive))
                    hits.push_back(QString::fromLatin1(id));
            return Future<std::vector<QString>>::ready(std::move(hits));
        };
        ports.visibleChats = [] {
            return Future<std::vector<chat::ChatRoom>>::ready({roomNamed("!g1", "Suppliers"), roomNamed("!d1", "Amira")});
        };
        controller = std::make_unique<VarnelController>(std::move(ports));
        await(controller->initialize());
    }

    //! Runs pick_chats with \a arguments; answers its text.
    std::string call(const char* arguments)
    {
        const DorvikLlmTool tool = controller->pickChatsTool();
        return await(tool.handler()("call_pick", Json::parse(arguments), {}, controller->conversation())).text;
    }

    //! The problems a call fails with.
    std::vector<std::string> failing(const char* arguments)
    {
        try {
            call(arguments);
        } catch (const ToolValidationException& failed) {
            return failed.errors();
        }
        return {"(no failure)"};
    }

    // Needs a card to be pending: both the optional and the pointer are followed without a check.
    // The answer is the card of the moment, so ask again after another call.
    const VarnelQuestion& pending() const { return *controller->conversationState().pendingQuestion->question; }

    VarnelHarness harness;
    std::unique_ptr<VarnelController> controller;
};

TEST_F(VarnelScopeToolTest, ItShowsTheWhichChatsCardFirstWithTheSuggestions)
{
    // The name comes with blanks around it and in lower case, yet it matches: " orders " finds
    // Orders, and the title below shows the stored spelling.
    EXPECT_EQ(call(R"({"collections":[" orders "],"suggested_chats":"groups","suggested_from":"last_7_days"})"),
              kVarnelWaitingText);
    ASSERT_TRUE(controller->conversationState().pendingQuestion);
    const VarnelQuestion& chats = pending();
    EXPECT_EQ(chats.title, "Which chats, for Orders?");
    ASSERT_EQ(chats.options.size(), 4u);
    // The options are known by position: picking index 1 gives VarnelChatSelect::groups further
    // down, and the suggestion "groups" marks that same option. Reordering the options would break
    // both checks.
    EXPECT_TRUE(chats.options[1].recommended);
    ASSERT_TRUE(chats.progress);
    // The progress counts from zero: 0 is the first of the two named steps, and the follow-up card
    // carries 1.
    EXPECT_EQ(chats.progress->first, 0);
    EXPECT_EQ(chats.progress->second, (std::vector<QString>{"Chats", "From when"}));

    // Groups: the from-when card follows, second of two, opening on the suggested span.
    const VarnelAfterWords after = await(chats.onReply(VarnelPicked{1}));
    const auto* followUp = std::get_if<VarnelFollowUp>(&after);
    ASSERT_NE(followUp, nullptr);
    const VarnelQuestion& from = *followUp->question;
    EXPECT_EQ(from.title, "From when, for Orders?");
    ASSERT_TRUE(from.scopeAsk);
    EXPECT_EQ(from.scopeAsk->current(), (VarnelChatScopeSelection{VarnelChatSelect::groups, {}, VarnelSpan::last7Days, {}}));
    EXPECT_EQ(from.scopeAsk->initial().span, VarnelSpan::last7Days);
    ASSERT_TRUE(from.progress);
    EXPECT_EQ(from.progress->first, 1);
}

TEST_F(VarnelScopeToolTest, SettledChatsGoStraightToTheFromWhenCard)
{
    struct Case
    {
        const char* arguments;
        VarnelChatScopeSelection selection;
    };
    // In the second case "amira" and "Amira" are one chat: the search ignores letter case and the
    // duplicate is dropped. What remains stands in the order of first mention, Amira and then
    // Suppliers, with the stored names instead of the typed ones.
    const std::vector<Case> cases{
        {R"({"collections":["Orders"],"chats":"all","suggested_from":"only_new","note":"Orders read these before."})",
         {VarnelChatSelect::all, {}, VarnelSpan::onlyNew, {}}},
        {R"({"collections":["Orders"],"chats":"named","chat_names":["amira","Suppliers","Amira"],"suggested_from":"since","suggested_since":"2025-02-01"})",
         {VarnelChatSelect::selected, {{"!d1", "Amira"}, {"!g1", "Suppliers"}}, VarnelSpan::since, QDate(2025, 2, 1)}},
        // A since without its day opens with no span chosen.
        {R"({"collections":["Orders","Leads"],"chats":"all","suggested_from":"since"})", {VarnelChatSelect::all, {}, {}, {}}},
    };
    // The cards are not answered between the cases. Each call puts its own card in place of the
    // one before, so pending() shows the card of the current case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(call(c.arguments), kVarnelWaitingText);
        const VarnelQuestion& from = pending();
        ASSERT_TRUE(from.scopeAsk);
        // With the chats settled there is just one card, so it has no steps to count.
        EXPECT_FALSE(from.progress);
        EXPECT_EQ(from.scopeAsk->current(), c.selection);
    }
    // The card of the last case is still pending. It names two collections, which the title joins
    // with "&".
    EXPECT_EQ(pending().title, "From when, for Orders & Leads?");
}

TEST_F(VarnelScopeToolTest, ItRefusesUnknownCollectionsChatsAndDaysThatAreNotPast)
{
    // The harness's today is 3 March 2025.
    EXPECT_EQ(failing(R"({"collections":["Orders","Invoices"]})"),
              (std::vector<std::string>{"Collection `Invoices` does not exist. Existing collections: Orders, Leads. To make "
                                        "a new collection, call organise with `wants` \"new\" and its name in `request`."}));
    EXPECT_EQ(failing(R"({"collections":["c-orders"]})").size(), 1u) << "an id is no name";
    EXPECT_EQ(failing(R"({"collections":["Orders"],"suggested_from":"since","suggested_since":"3 March"})"),
              (std::vector<std::string>{
                  "`from` must be a day written YYYY-MM-DD, such as 2025-03-03. Leave it out to read what is new."}));
    // 30 February has the right shape but is no day of the calendar, so the shape alone is not
    // enough to pass.
    EXPECT_EQ(failing(R"({"collections":["Orders"],"suggested_from":"since","suggested_since":"2025-02-30"})").size(), 1u);
    // One day after the harness's today, the nearest day that must be refused.
    EXPECT_EQ(failing(R"({"collections":["Orders"],"suggested_from":"since","suggested_since":"2025-03-04"})"),
              (std::vector<std::string>{
                  "`from` is in the future. Give a day that has passed, or leave it out to read what is new."}));
    // "Gone" matches no chat either, but the answer names just "Nobody": the check stops at the
    // first name without a match.
    EXPECT_EQ(failing(R"({"collections":["Orders"],"chats":"named","chat_names":["Amira","Nobody","Gone"]})"),
              (std::vector<std::string>{
                  "No chat matches \"Nobody\". Find it with list_chats first, or use `chats` \"ask\"."}));
    // A name of blanks counts as no name, so the list is treated as empty. Leaving out the
    // collections is no problem of its own here.
    EXPECT_EQ(failing(R"({"chats":"named","chat_names":["  "]})"),
              (std::vector<std::string>{"\"named\" needs `chat_names`."}));
    EXPECT_EQ(failing(R"({"collections":["Orders"],"chats":"open"})"),
              (std::vector<std::string>{"No chat is open. Use `chats` \"ask\" to ask which chats."}));
    EXPECT_EQ(failing(R"({"chats":"attached"})"),
              (std::vector<std::string>{"No chats are attached. Use `chats` \"ask\" to ask which chats."}));
    EXPECT_FALSE(controller->conversationState().pendingQuestion) << "a refused call shows no card";
}

TEST_F(VarnelScopeToolTest, WithoutCollectionsTheCardsShowNoNames)
{
    EXPECT_EQ(call(R"({"suggested_chats":"one_to_one"})"), kVarnelWaitingText);
    const VarnelQuestion& chats = pending();
    ASSERT_EQ(chats.options.size(), 4u);
    // Index 2 is the one-to-one option, as index 1 is the one for groups.
    EXPECT_TRUE(chats.options[2].recommended);
    // With collections the title goes on with ", for" and their names. Without them that whole
    // tail must go, not just the names.
    EXPECT_EQ(chats.title.indexOf(QStringLiteral("for")), -1) << chats.title.toStdString();
}

} // namespace varnel_scope_tool_test
} // namespace pellum::dorvik::varnel::test
