// The which-chats and from-when cards: what they show, where each reply leads, and the
// answer the model reads once the user confirms.
#include "services/dorvik/varnel/VarnelChatScopeCards.h"

#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::dorvik::varnel {
namespace {

// Drives the two scope cards with canned inputs and checks their wording, their options and the
// outcome of a reply. The inputs carry a small text table, reads that answer at once and a fixed
// clock, so expected titles, counts and dates can be worked out by hand. A test builds a card,
// passes a reply to onReply or words to onWords, awaits the outcome and looks at which alternative
// it holds: a follow-up question or a finished text.
VarnelScopeCardInputs inputsFor(QStringList names, QStringList uids)
{
    static const std::map<QString, QString> table = {
        {"varnel.chat_scope.all", "All chats"},
        {"varnel.chat_scope.groups", "Groups"},
        {"varnel.chat_scope.individuals", "One-to-one"},
        {"varnel.chat_scope.pick", "Pick chats…"},
        {"varnel.chat_scope.chats_title", "Which chats, for {}?"},
        {"varnel.chat_scope.chats_title_plain", "Which chats?"},
        {"varnel.chat_scope.title", "From when, for {}?"},
        {"varnel.chat_scope.title_plain", "From when?"},
        {"varnel.chat_scope.confirm", "Read"},
        {"varnel.chat_scope.choice_groups", "Group chats"},
        {"varnel.chat_scope.last_7_days", "Last 7 days"},
        {"varnel.collection.plan.list_separator", ", "},
        {"varnel.collection.plan.list_last_separator", " and "},
    };
    VarnelScopeCardInputs inputs;
    // A key missing from the table comes back as itself, which is why the skip label is expected
    // as the raw varnel.question.not_now. The table is static, so the lambda needs no capture and
    // stays valid after this function returns.
    inputs.texts.text = [](const QString& key) { return table.count(key) ? table.at(key) : key; };
    inputs.texts.plural = [](const QString& key, qint64) { return key; };
    inputs.texts.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // An explicit false narrows the answer to the two groups; the other values get three ids.
    inputs.reads.visibleRooms = [](std::optional<bool> direct) {
        return Future<std::vector<QString>>::ready(direct == std::optional<bool>(false) ? std::vector<QString>{"!g1", "!g2"}
                                                                                          : std::vector<QString>{"!g1", "!g2", "!d1"});
    };
    inputs.reads.lastRead = [](QStringList, QSet<QString>) { return Future<std::map<QString, QDateTime>>::ready({}); };
    // Gives 6 messages to each room asked about and ignores the start time, so a total shows which
    // rooms were counted: two groups make 12.
    inputs.reads.messageCounts = [](QSet<QString> rooms, std::optional<QDateTime>) {
        QHash<QString, std::int64_t> counts;
        for (const QString& room : rooms)
            counts.insert(room, 6);
        return Future<QHash<QString, std::int64_t>>::ready(counts);
    };
    inputs.reads.nthNewest = [](QSet<QString>, int) { return Future<QHash<QString, QDateTime>>::ready({}); };
    // Local noon on 3 March 2025, so a seven-day span starts on 24 February. The value is built at
    // call time, in whichever zone is local then.
    inputs.reads.now = [] { return QDateTime(QDate(2025, 3, 3), QTime(12, 0), Qt::LocalTime); };
    inputs.collectionNames = std::move(names);
    inputs.collectionUids = std::move(uids);
    return inputs;
}

chat::ChatRoom room(const char* id, const char* name)
{
    chat::ChatRoom::Fields fields;
    fields.name = QString::fromUtf8(name);
    return chat::ChatRoom(QString::fromLatin1(id), fields);
}

// Returns a marker instead of dereferencing null when the outcome is something else, so a wrong
// outcome shows up as a readable text mismatch.
std::string doneText(const VarnelAfterWords& after)
{
    const auto* done = std::get_if<VarnelDone>(&after);
    return done ? done->text : std::string("(not done)");
}

TEST(VarnelScopeChatsCardTest, ItOffersTheThreeKindsAndAPickWithTheSuggestionRecommended)
{
    const VarnelScopeCardInputs inputs = inputsFor({"Orders", "Leads"}, {"c1", "c2"});
    // The callback's empty question is a filler, since no reply is sent here. The suggestion is
    // groups, so index 1 is the option expected to be recommended.
    const VarnelQuestionPtr card = varnelScopeChatsQuestion(
        inputs, [](VarnelChatScopeSelection) { return std::make_shared<VarnelQuestion>(); },
        std::make_pair(0, std::vector<QString>{"Chats", "From when"}), VarnelChatSelect::groups);
    // Two names are joined by the last separator alone, then replace the {} of the title.
    EXPECT_EQ(card->title, "Which chats, for Orders and Leads?");
    ASSERT_EQ(card->options.size(), 4u);
    const std::vector<QString> labels{"All chats", "Groups", "One-to-one", "Pick chats…"};
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(card->options[i].label, labels[i]);
        EXPECT_EQ(card->options[i].recommended, i == 1);
        EXPECT_EQ(card->options[i].picksChats, i == 3);
        EXPECT_FALSE(card->options[i].primary);
    }
    EXPECT_TRUE(card->canSkip);
    EXPECT_EQ(card->skipLabel, "varnel.question.not_now");
    EXPECT_EQ(card->progress->first, 0);

    // Without collection names the title comes from the plain key, with no placeholder to fill.
    EXPECT_EQ(varnelScopeChatsQuestion(inputsFor({}, {}), {}, std::nullopt, std::nullopt)->title, "Which chats?");
}

TEST(VarnelScopeChatsCardTest, EachReplyLeadsToTheFromWhenCardOrEndsTheQuestion)
{
    std::vector<VarnelChatScopeSelection> handed;
    auto fromWhen = std::make_shared<VarnelQuestion>();
    // The callback records what it is handed and returns the same question each time, so comparing
    // pointers below proves that the follow-up is the callback's own result.
    const VarnelQuestionPtr card = varnelScopeChatsQuestion(
        inputsFor({"Orders"}, {"c1"}),
        [&](VarnelChatScopeSelection selection) {
            handed.push_back(std::move(selection));
            return fromWhen;
        },
        std::nullopt, std::nullopt);

    struct Case
    {
        VarnelReply reply;
        VarnelChatScopeSelection selection;
    };
    // Index 2 is one-to-one, and index 9, past the four options, falls back to all chats. Picked
    // rooms become id and name pairs in reply order, Ben before Anna. Span and day stay empty
    // because this card settles just the chats.
    const std::vector<Case> cases = {
        {VarnelPicked{2}, {VarnelChatSelect::individuals, {}, std::nullopt, std::nullopt}},
        {VarnelPicked{9}, {VarnelChatSelect::all, {}, std::nullopt, std::nullopt}},
        {VarnelChatsPicked{{room("!b", "Ben"), room("!a", "Anna")}},
         {VarnelChatSelect::selected, {{"!b", "Ben"}, {"!a", "Anna"}}, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        // Cleared per case, so a size of 1 means this reply called the callback exactly once.
        handed.clear();
        const VarnelAfterWords after = pellum::test::await(card->onReply(c.reply));
        const auto* follow = std::get_if<VarnelFollowUp>(&after);
        ASSERT_NE(follow, nullptr);
        EXPECT_EQ(follow->question, fromWhen);
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(handed[0], c.selection);
    }

    // Skipping and free words both end the question, and the empty list afterwards shows that
    // neither built the from-when card.
    handed.clear();
    EXPECT_EQ(QString::fromStdString(doneText(pellum::test::await(card->onReply(VarnelSkipped{})))), varnelScopeClosedText());
    EXPECT_EQ(doneText(pellum::test::await(card->onWords("only the bakery group"))),
              "The user wrote: \"only the bakery group\"");
    EXPECT_TRUE(handed.empty());
}

TEST(VarnelScopeCardTest, ConfirmingTellsTheModelTheChoiceItsSizeAndTheArguments)
{
    // Set before the inputs and the card, because the start day in the answer depends on the local
    // calendar.
    const pellum::test::ScopedLocalZone newYork("America/New_York");
    const VarnelScopeCardInputs inputs = inputsFor({"Orders"}, {"c1"});
    // The size callback yields a default size, so the 12 messages expected below have to come from
    // the counts in the inputs instead.
    auto ask = std::make_shared<VarnelScopeAsk>(
        QStringLiteral("Most orders come in the groups."), [](VarnelChatScopeSelection) { return Future<VarnelScopeSize>::ready({}); },
        VarnelChatScopeSelection{VarnelChatSelect::groups, {}, VarnelSpan::onlyNew, std::nullopt});
    const VarnelQuestionPtr card = varnelScopeQuestion(inputs, ask, std::make_pair(1, std::vector<QString>{"Chats", "From when"}));
    EXPECT_EQ(card->title, "From when, for Orders?");
    ASSERT_EQ(card->options.size(), 1u);
    EXPECT_TRUE(card->options[0].primary);
    EXPECT_EQ(card->options[0].label, "Read");
    EXPECT_EQ(card->scopeAsk, ask);

    // The card changes the choice; the label and the answer follow it, the initial stays.
    ask->selection().publish(ask->current().copyWith(VarnelSpan::last7Days));
    EXPECT_EQ(ask->initial().span, VarnelSpan::onlyNew);
    EXPECT_EQ(card->pickedLabel(), "Group chats · Last 7 days");
    // The published choice is what gets confirmed: 3 March less seven days gives 2025-02-24, and
    // two groups with 6 messages each give 12.
    EXPECT_EQ(doneText(pellum::test::await(card->onReply(VarnelPicked{0}))),
              "The user chose their group chats, messages from 2025-02-24 on.\n"
              "That is about 12 messages in 2 chats.\n"
              "As read_chats arguments: {\"collections\":[\"Orders\"],\"chats\":\"groups\",\"from\":\"2025-02-24\"}, "
              "with \"again\": true when they asked to organise again.");
    // Skipping gives the closed text even though a complete choice was already made on the card.
    EXPECT_EQ(QString::fromStdString(doneText(pellum::test::await(card->onReply(VarnelSkipped{})))), varnelScopeClosedText());
    EXPECT_EQ(varnelScopeQuestion(inputsFor({}, {}), ask)->title, "From when?");
}

} // namespace
} // namespace pellum::dorvik::varnel
