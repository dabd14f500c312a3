// The assistant view's host over a controller with fake neighbours: the transcript rows of a
// turn and the rating of its answer, the footer while it runs, the send-error bar, the
// consent asked on a mounted view, the page it follows, and the rich text of replies that
// cannot carry markup.
#include "features/assistant/MarkdownText.h"
#include "features/assistant/state/AssistantAnswerRatingState.h"
#include "features/assistant/state/CollectionReviewCardsState.h"
#include "features/assistant/state/RecordSearchCardState.h"
#include "features/assistant/state/VarnelDraftRefs.h"
#include "features/assistant/state/VarnelDetailState.h"
#include "features/collection/state/CollectionScopeState.h"
#include "tests/features/assistant/AssistantHostFixture.h"
#include "tests/features/assistant/SearchFixture.h"
#include "services/dorvik/varnel/ChatDraftRoute.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/VarnelFillTools.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/extraction/models/ExtractionRunResult.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

namespace pellum::assistant::test {
namespace assistant_host_test {

using namespace assistant_host_fixture;

// The fake model's call stays unanswered until the test completes it, so the state of a run under
// way can be looked at between the two halves: first the user's bubble alone, then bubble and
// reply.
TEST_F(AssistantHostTest, ATurnShowsTheBubbleThenTheReplyAndTheRunningState)
{
    EXPECT_TRUE(host->empty());
    host->send(QStringLiteral("What is the rent?"));
    // The model is called some time after send() returns, so the test spins until the call is
    // recorded. It asserts rather than expects because h.calls[0] below would be out of range
    // without it.
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    EXPECT_TRUE(host->running());
    EXPECT_FALSE(host->activity()->activityText().isEmpty());
    EXPECT_EQ(kinds(*host->transcript()->model()), std::vector<std::string>{"user:What is the rent?"});
    h.calls[0]->answer("It is **900** <script>");
    settle();
    EXPECT_FALSE(host->running());
    // The row keeps the reply as the model wrote it, asterisks and angle brackets included. Markup
    // is made later, when a block is turned into html.
    EXPECT_EQ(kinds(*host->transcript()->model()),
              (std::vector<std::string>{"user:What is the rent?", "text:It is **900** <script>"}));
    const QVariantList blocks = host->transcript()->model()->rows().back().blocks;
    // One paragraph makes one block, and the assert guards blocks[0]. In its html the model's **
    // becomes a bold tag while the literal <script> comes out as &lt;script&gt;, so a reply can
    // style its text but cannot bring in tags of its own.
    ASSERT_EQ(blocks.size(), 1);
    EXPECT_EQ(blocks[0].value<MarkdownBlock>().html(Qt::white, QStringLiteral("Icons")),
              QStringLiteral("It is <b>900</b> &lt;script&gt;"))
        << "the reply is drawn from escaped text";
    EXPECT_FALSE(host->empty());
}

TEST_F(AssistantHostTest, TheLastAnswerOfAnEndedTurnIsRatedUpOrDown)
{
    AssistantAnswerRatingState& rating = *host->answerRating();
    EXPECT_TRUE(rating.traceId().isEmpty()) << "nothing to rate before an answer";
    host->send(QStringLiteral("What is the rent?"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    // The reply is built by hand here because it needs a trace id: that id is what a rating is
    // recorded under.
    DorvikLlmMessage::AssistantParts parts;
    parts.content = std::string("It is 900.");
    MessagePtr reply = DorvikLlmMessage::assistant(std::move(parts));
    reply->traceId = "trace-1";
    // The reply joins the conversation before the run is completed, so that when the run ends its
    // answer is already the last message and can be offered for rating.
    h.calls[0]->conversation->addMessage(reply);
    DorvikLlmUsageDetails usage;
    h.calls[0]->done.complete(AgentRunResult{h.calls[0]->conversation, {usage}});
    settle();
    host->refresh();
    EXPECT_EQ(rating.traceId(), QStringLiteral("trace-1"));
    EXPECT_TRUE(rating.rating().isEmpty());
    for (const AssistantRow& row : host->transcript()->model()->rows())
        EXPECT_NE(row.kind, QStringLiteral("rating")) << "the rating stands in the footer, not among the rows";

    // The second argument is the direction, false for down and true for up; a reason and a comment
    // may follow.
    rating.rate(QStringLiteral("trace-1"), false, QStringLiteral("wrong"), QStringLiteral("it is 950"));
    EXPECT_EQ(rating.rating(), QStringLiteral("down"));
    rating.rate(QStringLiteral("trace-1"), true, QStringLiteral("wrong"), QStringLiteral("ignored"));
    EXPECT_EQ(rating.rating(), QStringLiteral("up")) << "a second rating replaces the first";
    // The rating is also read back from the controller's reactions, keyed by the trace, so the
    // footer's state and the stored rating are shown to agree.
    EXPECT_EQ(controller->reactions().ratingOf("trace-1"), std::optional<QString>(QStringLiteral("up")));
    // The direction passed is down while the rating stands at up, so an unchanged "up" proves the
    // call had no effect.
    rating.rate(QString(), false);
    EXPECT_EQ(rating.rating(), QStringLiteral("up")) << "a rating without its answer's trace records nothing";
}

TEST_F(AssistantHostTest, TheSendErrorBarShowsTheErrorAndTryAgainAnswers)
{
    host->send(QStringLiteral("hi"));
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    // The failure reaches the host as an exception on the run. The bar may put its own words
    // around the message, so the test looks for the text inside it instead of comparing the whole.
    h.calls[0]->fail(std::make_exception_ptr(std::runtime_error("Bad request: model refused")));
    settle();
    EXPECT_FALSE(host->sendError().isEmpty());
    EXPECT_NE(host->sendError().indexOf(QStringLiteral("Bad request: model refused")), -1);
    // A retry makes a second model call and does not reuse the first, which stays at index 0; the
    // answer therefore goes to h.calls[1]. Once it succeeds the error bar is empty again.
    host->retry();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 2; }));
    h.calls[1]->answer("Hello.");
    settle();
    EXPECT_TRUE(host->sendError().isEmpty());
    EXPECT_EQ(kinds(*host->transcript()->model()).back(), "text:Hello.");
}

TEST_F(AssistantHostTest, ConsentIsAskedOnlyOnAMountedView)
{
    // The result is an optional, so EXPECT_FALSE checks that it holds no value at all. A user's
    // refusal would be an optional holding false and would fail here.
    EXPECT_FALSE(await(host->askConsent())) << "no view: no one to ask";
    host->viewMounted(true);
    // The future is kept and not awaited yet: nothing would complete it before answerConsent() is
    // called, and the pending state has to be seen in between.
    Future<std::optional<bool>> asked = host->askConsent();
    EXPECT_TRUE(host->consentPending());
    host->answerConsent(true);
    EXPECT_EQ(await(asked), std::optional<bool>(true));
    EXPECT_FALSE(host->consentPending());
    Future<std::optional<bool>> again = host->askConsent();
    // Unmounting the view completes the open question with no value instead of leaving the caller
    // waiting. The caller can tell this from a refusal, which carries false.
    host->viewMounted(false);
    EXPECT_EQ(await(again), std::nullopt) << "the view went away: no answer";
}

TEST_F(AssistantHostTest, ThePageFollowsTheShellsContextAndLocation)
{
    // The location is percent-encoded: %21 is an exclamation mark and %3A a colon, so the path's
    // last part decodes to !room:pellum.test. The page must hold the decoded room id.
    host->setPage(QStringLiteral("chat"), QStringLiteral("/home/chat/%21room%3Apellum.test"));
    settle();
    ASSERT_TRUE(controller->pageContext().state().openPage);
    EXPECT_EQ(controller->pageContext().state().openPage->roomId, QStringLiteral("!room:pellum.test"));
    // A collection page takes its uid from the path and its record from the recordId query item,
    // here listings and r1.
    host->setPage(QStringLiteral("collection"), QStringLiteral("/home/collections/listings?recordId=r1"));
    settle();
    EXPECT_EQ(*controller->pageContext().state().openPage, VarnelPage::collection(QStringLiteral("listings"), QStringLiteral("r1")));
    // An empty context clears the page that was open before; the earlier collection must not
    // linger as the page the user is said to be looking at.
    host->setPage(QString(), QStringLiteral("/home/ai"));
    settle();
    EXPECT_FALSE(controller->pageContext().state().openPage) << "the assistant on its own page";
}

TEST_F(AssistantHostTest, AScreensPanesOpenASearchShownElsewhereAndCloseWithTheConversation)
{
    // A bare QObject stands in for the screen, since its lifetime is what matters to the panes.
    // The QPointer turns null when the panes are destroyed, which lets the end of the test check
    // that without touching a dead object.
    auto screen = std::make_unique<QObject>();
    QPointer<VarnelDetailState> details = host->makeDetails(screen.get());
    ASSERT_TRUE(details);
    ASSERT_TRUE(controller->pageContext().state().searchOpener) << "the screen's opener is in the slot while it lives";

    // The model shows a search while the user is elsewhere: the screen leaves for its collection.
    const dorvik::RecordSearch search = ordersSearch("s1", 3);
    // The pane is opened first so that there is something to close when the search is then shown
    // through the page context, the way the model shows it.
    details->openMatches(search, std::nullopt);
    await(controller->pageContext().showSearch(search));
    EXPECT_EQ(details->kind(), "") << "the pane closes as the screen leaves";
    EXPECT_EQ(opened, QStringList{QStringLiteral("go /home/collections/orders")});

    // A new conversation closes an open pane.
    details->showDrafts(QStringLiteral("orders"));
    host->newChat();
    // The pane closes some time after newChat() returns, so the test spins for it instead of
    // checking at once.
    EXPECT_TRUE(spinUntil([&] { return details->kind().isEmpty(); }));

    // Destroying the screen takes the panes along and empties the opener slot. An opener left
    // there would lead to a screen that is gone.
    screen.reset();
    EXPECT_FALSE(details) << "the panes go with their screen";
    EXPECT_FALSE(controller->pageContext().state().searchOpener) << "and so does its opener";
}

//! An open collection screen's scope over no records.
std::unique_ptr<collection::CollectionScopeState> openScopeOf(const collection::Collection& shown)
{
    collection::CollectionScopePorts ports;
    // The collection is captured by value: the ports move into the scope, which outlives this
    // function and its reference parameter.
    ports.collections = [shown] { return std::vector<collection::Collection>{shown}; };
    ports.countEntities = [](collection::EntityQuery) { return Future<int>::ready(0); };
    ports.getEntities = [](collection::EntityQuery) { return Future<std::vector<collection::Record>>::ready({}); };
    ports.reviewStatesOf = [](QStringList) {
        return Future<QHash<QString, collection::RecordReviewState>>::ready({});
    };
    auto scope = std::make_unique<collection::CollectionScopeState>(std::move(ports));
    collection::CollectionScopeConfig config;
    // The config names the one collection that the ports list, so the scope opens on a collection
    // it can find.
    config.collectionId = shown.uid();
    scope->open(std::move(config));
    return scope;
}

TEST_F(AssistantHostTest, TheCollectionPageAPaneLeavesForShowsItsSearch)
{
    auto screen = std::make_unique<QObject>();
    VarnelDetailState* details = host->makeDetails(screen.get());
    const dorvik::RecordSearch search = ordersSearch("s1", 3);

    // Left for a page not open yet: its screen shows the search once it attaches.
    details->openMatches(search, std::nullopt);
    // No screen for orders is attached yet, so all that can be seen now is the navigation. The
    // search is kept until a scope attaches under that collection's uid, and then becomes its
    // query, "anna".
    details->openMatchesCollection();
    EXPECT_EQ(opened, QStringList{QStringLiteral("go /home/collections/orders")});
    const std::unique_ptr<collection::CollectionScopeState> arriving = openScopeOf(search.collection());
    host->attachCollectionView(QStringLiteral("orders"), arriving.get());
    EXPECT_TRUE(spinUntil([&] { return arriving->searchQuery() == QStringLiteral("anna"); }));

    // Already open beside the side panel: shown at once; a later screen is left alone.
    const std::unique_ptr<collection::CollectionScopeState> open = openScopeOf(search.collection());
    // The first screen is detached before the next attaches under the same uid, so the search
    // shown below has the new scope as its target.
    host->detachCollectionView(QStringLiteral("orders"), arriving.get());
    host->attachCollectionView(QStringLiteral("orders"), open.get());
    // An empty query right after attaching shows that the first search was used up by the screen
    // it was meant for and is not handed to the next one.
    EXPECT_TRUE(open->searchQuery().isEmpty());
    details->openShownSearch(search);
    EXPECT_TRUE(spinUntil([&] { return open->searchQuery() == QStringLiteral("anna"); }));
    const std::unique_ptr<collection::CollectionScopeState> later = openScopeOf(search.collection());
    host->attachCollectionView(QStringLiteral("orders"), later.get());
    // settle() gives a late delivery time to happen; without it the empty query below could pass
    // just because nothing had run yet.
    settle();
    EXPECT_TRUE(later->searchQuery().isEmpty()) << "the search was shown once";
    // The host was given raw pointers, so both scopes are detached while they still exist. The
    // unique_ptrs destroy them when the test body ends.
    host->detachCollectionView(QStringLiteral("orders"), open.get());
    host->detachCollectionView(QStringLiteral("orders"), later.get());
}

TEST_F(AssistantHostTest, SuggestedStepsShowAsButtonsThatOpenAPlaceOrSendTheirWords)
{
    AssistantSuggestionsState& suggestions = *host->nextSteps();
    EXPECT_FALSE(suggestions.shown());
    // The steps arrive as the arguments of a tool call by the model, one with a place under "open"
    // and one with words under "says". The refresh that follows brings them into the host's state.
    modelCalls("suggest-1", controller->suggestNextTool(),
               Json::parse(R"({"ask":"Where next?","steps":[{"label":"Open chats","open":"app:chats"},)"
                           R"({"label":"What can you do?","says":"What can you do, in short?"}]})"));
    host->refresh();
    ASSERT_TRUE(suggestions.shown());
    EXPECT_EQ(suggestions.ask(), QStringLiteral("Where next?"));
    // Each expected step reads as label, words, and whether it opens a place. The first has no
    // words and true, the second its words and false.
    EXPECT_EQ(suggestions.steps(),
              (QList<AssistantSuggestedStep>{{QStringLiteral("Open chats"), QString(), true},
                                             {QStringLiteral("What can you do?"), QStringLiteral("What can you do, in short?"),
                                              false}}));

    // The second argument says that the tap came from the sheet. The order in the list matters:
    // "hide" comes before the navigation, and app:chats has been turned into the route /home/chat.
    suggestions.tap(0, true);
    EXPECT_EQ(opened, (QStringList{"hide", "go /home/chat"})) << "from the sheet, the sheet is hidden first";
    opened.clear();
    // There are two steps, at 0 and 1, so index 7 is out of range and has to be ignored rather
    // than looked up.
    suggestions.tap(7);
    EXPECT_TRUE(opened.isEmpty()) << "a tap beside the buttons does nothing";

    // The words button sends its words as the user's message; the run clears the steps.
    h.autoAnswer = "In short: I organise your chats.";
    suggestions.tap(1);
    spinUntil([this] { return !controller->isRunning(); });
    host->refresh();
    EXPECT_FALSE(suggestions.shown());
    bool sent = false;
    // The words are searched for within each user message, since the stored text may carry more
    // than the words themselves.
    for (const MessagePtr& message : controller->conversation()->messages)
        sent = sent || (message->role() == DorvikLlmMessageRole::user
                        && dorvik::varnel::test::textOf(message).find("What can you do, in short?") != std::string::npos);
    EXPECT_TRUE(sent);
}

//! A step's words win over its place; a step with neither does nothing when pressed.
TEST(AssistantSuggestions, AStepSaysItsWordsElseOpensItsPlace)
{
    // Each case gives what the step holds and what one press must cause. In "both" the words are
    // sent and the list of opened places stays empty, which is how the precedence shows.
    const struct
    {
        const char* name;
        std::optional<QString> open;
        std::optional<QString> says;
        QStringList sent;
        QStringList opened;
    } cases[] = {
        {"both", QStringLiteral("app:chats"), QStringLiteral("show my chats"), {QStringLiteral("show my chats")}, {}},
        {"words", std::nullopt, QStringLiteral("go on"), {QStringLiteral("go on")}, {}},
        {"place", QStringLiteral("app:chats"), std::nullopt, {}, {QStringLiteral("app:chats")}},
        {"neither", std::nullopt, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        QStringList sent;
        QStringList opened;
        AssistantSuggestionsState::Ports ports;
        // The ports write to the lists and read the case by reference. That holds because the
        // state is declared after them in the loop body and so is destroyed first.
        ports.steps = [&] { return std::vector<dorvik::varnel::VarnelSuggestedStep>{{QStringLiteral("Go"), c.open, c.says}}; };
        ports.ask = [] { return std::optional<QString>(); };
        ports.busy = [] { return false; };
        ports.send = [&](const QString& text) { sent << text; };
        ports.open = [&](const QString& place, bool) { opened << place; };
        AssistantSuggestionsState state(std::move(ports));
        state.refresh();
        // Even the step with neither words nor place is shown as a button, so the press below
        // reaches a visible step and still comes to nothing.
        ASSERT_TRUE(state.shown()) << c.name;
        state.tap(0);
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(opened, c.opened) << c.name;
    }
}

TEST_F(AssistantHostTest, SuggestedStepsHideWhileAQuestionWaits)
{
    modelCalls("suggest-1", controller->suggestNextTool(), Json::parse(R"({"steps":[{"label":"Go on","says":"go on"}]})"));
    host->refresh();
    ASSERT_TRUE(host->nextSteps()->shown());
    // The question is asked after the steps are already showing, so the refresh has to hide steps
    // that still exist, not merely leave out ones that never came.
    modelAsks(Json{{"questions", Json::array({Json{{"question", "Which one?"},
                                                     {"options", Json::array({Json{{"label", "A"}}, Json{{"label", "B"}}})}}})}});
    host->refresh();
    EXPECT_FALSE(host->nextSteps()->shown());
    // Index 0 is a valid step whose words would start a run if it were pressed while shown. The
    // state must therefore refuse the tap itself and not rely on the button being out of sight.
    host->nextSteps()->tap(0);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(controller->isRunning()) << "a hidden button sends nothing";
}

TEST_F(AssistantHostTest, ASearchThatMatchedShowsAResultsCardThatLastsWhileItsSearchIsShown)
{
    const ConversationPtr conversation = controller->conversation();
    conversation->addMessage(DorvikLlmMessage::user("orders from Anna"));
    DorvikLlmMessage::AssistantParts parts;
    ToolCallList calls;
    // Both searches belong to one assistant message, one with six matches and one with none. Each
    // has two ids: "call-s-six" ties the call to its tool message, while the card is looked up by
    // the search's own id, "s-six".
    const struct
    {
        const char* id;
        int count;
    } searches[] = {{"s-six", 6}, {"s-none", 0}};
    for (const auto& s : searches) {
        auto call = std::make_shared<DorvikLlmToolCall>(std::string("call-") + s.id, "search_records", "{}");
        call->status = DorvikLlmToolCallStatus::success;
        call->result = std::any(ordersSearch(s.id, s.count));
        calls.push_back(call);
    }
    parts.toolCalls = std::make_shared<ToolCallList>(calls);
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    // The trace is set before the tool messages are added, while back() is still the assistant's
    // message; after them it would be a tool's answer.
    conversation->messages.back()->traceId = "trace-7";
    for (const auto& s : searches)
        conversation->addMessage(DorvikLlmMessage::tool(std::string("call-") + s.id, "found",
                                                        DorvikLlmTool("search_records", "d", {}, {})));
    host->refresh();

    std::vector<std::string> searchRows;
    for (const AssistantRow& row : host->transcript()->model()->rows()) {
        if (row.kind == QStringLiteral("search"))
            searchRows.push_back(row.itemId.toStdString());
    }
    EXPECT_EQ(searchRows, std::vector<std::string>{"s-six"}) << "a search without matches shows no card";
    EXPECT_EQ(host->transcript()->searchCard(QStringLiteral("s-none")), nullptr);
    // The QPointer does not keep the card alive. It turns null when the card is deleted, which the
    // end of the test relies on.
    QPointer<QObject> card = host->transcript()->searchCard(QStringLiteral("s-six"));
    ASSERT_TRUE(card);
    auto* state = qobject_cast<RecordSearchCardState*>(card.data());
    ASSERT_TRUE(state);
    ASSERT_TRUE(spinUntil([&] { return state->phase() == RecordSearchCardState::Phase::loaded; }));
    // The search has six matches and the card counts one as more, the one beyond those it lists.
    EXPECT_EQ(state->moreCount(), 1);
    EXPECT_EQ(state->traceId(), "trace-7") << "what the card opens is reported under its answer's trace";

    host->refresh();
    EXPECT_EQ(host->transcript()->searchCard(QStringLiteral("s-six")), card.data()) << "the same search keeps its card";

    // The new conversation removes the search from the transcript, and the next refresh drops its
    // card: the lookup by id gives null first, and the object itself goes once its deferred
    // deletion is delivered.
    controller->newConversation();
    host->refresh();
    EXPECT_EQ(host->transcript()->searchCard(QStringLiteral("s-six")), nullptr);
    // Deferred deletions run outside any event loop only when sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(card.isNull()) << "a card whose search left the transcript goes";
}

TEST_F(AssistantHostTest, ASummaryShowsAsASeparatorAndOnlyTheLastMessagesErrorOffersARetry)
{
    const ConversationPtr conversation = controller->conversation();
    const auto answer = [&](const char* text) {
        DorvikLlmMessage::AssistantParts parts;
        parts.content = text;
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    };
    // The rows show stored text without its wrapping. The user_message tags are taken off, and
    // "::error::  first failure " loses its prefix and outer spaces to become an error row reading
    // "first failure".
    conversation->addMessage(std::make_shared<VarnelSummaryMessage>("we talked about rent"));
    conversation->addMessage(DorvikLlmMessage::user("<user_message>hi</user_message>"));
    answer("::error::  first failure ");
    conversation->addMessage(DorvikLlmMessage::user("<user_message>again</user_message>"));
    answer("::error::second failure");
    host->refresh();
    EXPECT_EQ(kinds(*host->transcript()->model()),
              (std::vector<std::string>{"separator:varnel.summarised", "user:hi", "error:first failure", "user:again",
                                        "error:second failure"}));
    const auto& rows = host->transcript()->model()->rows();
    // The size is asserted before indexing. Rows 2 and 4 are the two errors, and the retry state
    // belongs to row 4 because its message is the last one in the conversation.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].state, QString()) << "an earlier error offers no retry";
    EXPECT_EQ(rows[4].state, QStringLiteral("retry"));

    host->transcript()->retry();
    ASSERT_TRUE(spinUntil([&] { return h.calls.size() == 1; }));
    EXPECT_EQ(kinds(*host->transcript()->model()).back(), "user:Retry") << "the retry goes out as a new message";
}

TEST_F(AssistantHostTest, WhatAShownResultSaysFollowsItsKind)
{
    const auto understanding = [](std::optional<QString> business, QStringList did, int chats) {
        return std::any(VarnelUnderstanding{std::move(business), QStringLiteral("You sell bread."), std::move(did), chats});
    };
    extraction::ExtractionRunResult ran;
    ran.run = QStringLiteral("run-9");
    // A run that the app does not know reads as a count of zero and "nothing found", joined by an
    // em dash. Both the step line and the run row use this same text.
    const std::string unknownRun = "varnel.extraction.read#0 \u2014 varnel.extraction.nothing_found";
    // For an understanding, the log decides whether there is a reading line and the chat count
    // decides its words: a log with 0 chats gives the line without a number, while an empty log
    // gives no line even with 3 chats. A missing or blank business gives no business row, so "  "
    // leaves just the text.
    const struct
    {
        const char* name;
        std::any outcome;
        std::vector<std::string> rows;
    } cases[] = {
        {"an understanding that logged its reading",
         understanding(QStringLiteral("A bakery"), {"Read Anna", "Read Bob"}, 2),
         {"step:varnel.research.went_through#2", "business:A bakery", "text:You sell bread."}},
        {"an understanding that read no chat", understanding(std::nullopt, {"Looked at the list"}, 0),
         {"step:varnel.design.read_chats", "text:You sell bread."}},
        {"an understanding that logged nothing, with a blank business", understanding(QStringLiteral("  "), {}, 3),
         {"text:You sell bread."}},
        {"a fill that found nothing new", std::any(VarnelNothingToFill{}),
         {"step:varnel.tool.done.organise#1", "nothingNew:varnel.fill.nothing_new"}},
        {"an extraction run", std::any(ran), {"step:" + unknownRun, "run:" + unknownRun}},
    };
    for (const auto& c : cases) {
        // Each case starts a new conversation, as otherwise the rows of the cases before it would
        // be compared too.
        controller->newConversation();
        showOutcome(c.outcome);
        EXPECT_EQ(kinds(*host->transcript()->model()), c.rows) << c.name;
    }

    // The reading line opens to what the design did, under a key that survives rebuilds.
    controller->newConversation();
    showOutcome(understanding(QStringLiteral("A bakery"), {"Read Anna", "Read Bob"}, 2));
    // The row is copied, not referenced, because the refresh below rebuilds the rows and the old
    // id is still needed to compare with the new one.
    const AssistantRow line = host->transcript()->model()->rows()[0];
    ASSERT_EQ(line.details.size(), 2);
    EXPECT_EQ(line.details[1].toMap().value("text").toString(), QStringLiteral("Read Bob"));
    EXPECT_EQ(line.details[1].toMap().value("kind").toString(), QStringLiteral("line")) << "not the model's reasoning";
    // The expansion is kept under the row's item id. If a rebuild gave the row another id, a line
    // the user had opened would fold shut on the next refresh.
    host->transcript()->toggleExpanded(line.itemId);
    host->refresh();
    EXPECT_EQ(host->transcript()->model()->rows()[0].itemId, line.itemId);
    EXPECT_TRUE(host->transcript()->model()->rows()[0].expanded);
}

// An understanding whose step also holds the work before it keeps the step line of both
// calls above its own rows; alone in its step it shows no step line (the cases above).
TEST_F(AssistantHostTest, AnUnderstandingAfterOtherWorkKeepsItsStepLine)
{
    const ConversationPtr conversation = controller->conversation();
    conversation->addMessage(DorvikLlmMessage::user("organise my chats"));
    auto look = std::make_shared<DorvikLlmToolCall>("list-1", "list_chats", "{}");
    auto organise = std::make_shared<DorvikLlmToolCall>("org-1", "organise", "{}");
    DorvikLlmMessage::AssistantParts parts;
    // Both calls sit in one assistant message and so form one step. The understanding has no
    // business and an empty log, so apart from that step line it can add just its text: two rows
    // in all.
    parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{look, organise});
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    // The calls are shared with the message already in the conversation, so a status or result set
    // here is seen there as well.
    look->status = DorvikLlmToolCallStatus::success;
    organise->status = DorvikLlmToolCallStatus::success;
    organise->result = std::any(VarnelUnderstanding{std::nullopt, QStringLiteral("You sell bread."), {}, 0});
    conversation->addMessage(DorvikLlmMessage::tool("list-1", "c1 Anna", DorvikLlmTool("list_chats", "d", {}, {})));
    conversation->addMessage(DorvikLlmMessage::tool("org-1", "Understood.", DorvikLlmTool("organise", "d", {}, {})));
    host->refresh();
    const std::vector<std::string> rows = kinds(*host->transcript()->model());
    ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
    // rfind with position 0 can match at the very start alone, which makes this a test for the
    // prefix. The rest of the step's wording is left open.
    EXPECT_EQ(rows[0].rfind("step:", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "text:You sell bread.");
}

TEST_F(AssistantHostTest, AFinishedFillShowsAsItsCardWhileOtherSystemEventsStayHidden)
{
    const ConversationPtr conversation = controller->conversation();
    conversation->addMessage(DorvikLlmMessage::user("<user_message>fill them</user_message>"));
    DorvikLlmMessage::AssistantParts parts;
    parts.content = "On it.";
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    // Four messages give three rows: the event about the opened collection leaves none, while the
    // finished fill becomes a card.
    conversation->addMessage(VarnelSystemEventMessage::event("the user opened Orders"));
    conversation->addMessage(VarnelFillFinishedMessage::make("done", QStringLiteral("run-3"), {"Orders", "Leads"}));
    host->refresh();
    EXPECT_EQ(kinds(*host->transcript()->model()),
              (std::vector<std::string>{"user:fill them", "text:On it.", "fillFinished:varnel.fill.card_title_done"}));
    const AssistantRow card = host->transcript()->model()->rows().back();
    // The card's id is the uid of the run it reports, not one made from its place in the
    // transcript.
    EXPECT_EQ(card.itemId, QStringLiteral("run-3"));
    EXPECT_EQ(card.answer, QStringLiteral("varnel.extraction.read#0 \u2014 varnel.extraction.nothing_found"))
        << "a run not known here still gets its line";
}

//! A draft_records call's outcomes as review references: what it left to review, a change
//! with its uid, once per record at the place of its last mention; nothing from a call that
//! failed or of another tool.
TEST(VarnelDraftRefs, WhatTheDraftingCallsLeftToReviewOncePerRecord)
{
    using varnel::ChatDraftOutcome;
    const auto result = [](ChatDraftOutcome outcome, const char* record, std::optional<QString> collection,
                           std::optional<QString> change = std::nullopt) {
        return varnel::ChatDraftResult{outcome, QString::fromLatin1(record), std::move(collection), std::move(change), std::nullopt};
    };
    const auto call = [](const char* name, DorvikLlmToolCallStatus status, std::vector<varnel::ChatDraftResult> results) {
        auto made = std::make_shared<DorvikLlmToolCall>("c", name, "{}");
        made->status = status;
        made->result = varnel::ChatDraftBatchResult{std::move(results)};
        return made;
    };
    const QString orders = QStringLiteral("orders");
    const auto success = DorvikLlmToolCallStatus::success;
    // Of the first call r2 and r7 stay in place. r3 is dropped because its pending change has no
    // uid, r4 and r5 because gone and unchanged leave nothing to review, r6 because it names no
    // collection. r1 is created first and amended in the last call, so it moves to the end: r2,
    // r7, r1.
    const std::vector<ToolCallPtr> calls{
        call("draft_records", success,
             {result(ChatDraftOutcome::created, "r1", orders), result(ChatDraftOutcome::changePending, "r2", orders, QStringLiteral("ch2")),
              result(ChatDraftOutcome::changePending, "r3", orders), result(ChatDraftOutcome::gone, "r4", orders),
              result(ChatDraftOutcome::unchanged, "r5", orders), result(ChatDraftOutcome::created, "r6", std::nullopt),
              result(ChatDraftOutcome::savedLocally, "r7", orders)}),
        call("draft_records", DorvikLlmToolCallStatus::fail, {result(ChatDraftOutcome::created, "r8", orders)}),
        call("search_records", success, {result(ChatDraftOutcome::created, "r9", orders)}),
        call("draft_records", success, {result(ChatDraftOutcome::amended, "r1", orders)}),
    };
    const std::vector<review::ReviewRef> expected{
        {QStringLiteral("r2"), orders, QStringLiteral("ch2")},
        {QStringLiteral("r7"), orders, std::nullopt},
        {QStringLiteral("r1"), orders, std::nullopt},
    };
    EXPECT_EQ(varnelDraftRefs(calls), expected);
    // These are the failed call and the search call, each holding a created record. Alone they
    // must give nothing, so the status and the tool's name count as well as the outcome.
    EXPECT_TRUE(varnelDraftRefs({calls[1], calls[2]}).empty());
}

//! A step whose drafting left records to review has their review cards under it; one that
//! left nothing has none.
TEST_F(AssistantHostTest, AStepThatDraftedRecordsHasTheirReviewCardsUnderIt)
{
    // Each use begins a new conversation, so the review rows returned come from this one drafting
    // call. They are copies and stay valid when a later use rebuilds the transcript.
    const auto drafted = [this](std::vector<varnel::ChatDraftResult> results) {
        controller->newConversation();
        const ConversationPtr conversation = controller->conversation();
        conversation->addMessage(DorvikLlmMessage::user("<user_message>add these orders</user_message>"));
        auto call = std::make_shared<DorvikLlmToolCall>("d-1", "draft_records", "{}");
        DorvikLlmMessage::AssistantParts parts;
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
        call->status = DorvikLlmToolCallStatus::success;
        call->result = varnel::ChatDraftBatchResult{std::move(results)};
        conversation->addMessage(DorvikLlmMessage::tool("d-1", "#1: created", DorvikLlmTool("draft_records", "d", {}, {})));
        host->refresh();
        std::vector<AssistantRow> reviews;
        for (const AssistantRow& row : host->transcript()->model()->rows())
            if (row.kind == QLatin1String("review"))
                reviews.push_back(row);
        return reviews;
    };
    const QString orders = QStringLiteral("orders");
    const std::vector<AssistantRow> shown = drafted(
        {{varnel::ChatDraftOutcome::created, QStringLiteral("r1"), orders, std::nullopt, 1},
         {varnel::ChatDraftOutcome::changePending, QStringLiteral("r2"), orders, QStringLiteral("ch2"), 2}});
    // Two records from one call share a single review row, whose details list both references in
    // the order they were drafted.
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].details, CollectionReviewCardsState::refListOf({{QStringLiteral("r1"), orders, std::nullopt},
                                                                       {QStringLiteral("r2"), orders, QStringLiteral("ch2")}}));
    const std::vector<AssistantRow> rows = host->transcript()->model()->rows();
    const auto at = std::find_if(rows.begin(), rows.end(), [](const AssistantRow& row) { return row.kind == QLatin1String("review"); });
    // The row before the cards is read with std::prev, which is not allowed at the beginning. The
    // size check above already showed that a review row exists, so the search cannot have ended at
    // end().
    ASSERT_NE(at, rows.begin());
    EXPECT_EQ(std::prev(at)->kind, QStringLiteral("step")) << "the cards stand under their step";
    EXPECT_TRUE(drafted({{varnel::ChatDraftOutcome::gone, QStringLiteral("r3"), orders, std::nullopt, 1}}).empty());
}

//! Results and finished fills carry what they belong to, the same over rebuilds, and may wipe
//! in only while they belong to the latest reply or are the last message.
TEST_F(AssistantHostTest, ArrivingRowsNameTheirSubjectAndPlayOnlyWhileTheyAreTheNewest)
{
    extraction::ExtractionRunResult ran;
    ran.run = QStringLiteral("run-9");
    // One call shows two outcomes together, which is what lets the test tell the owner, shared by
    // both rows, from the key, which differs.
    showOutcome(std::any(VarnelOutcomeList{std::any(VarnelNothingToFill{}), std::any(ran)}));
    // Returns a copy of the first row of that kind. A missing kind is reported as a failure and
    // gives an empty row, so the checks after it can still run.
    const auto rowOf = [this](const char* kind) {
        for (const AssistantRow& row : host->transcript()->model()->rows())
            if (row.kind == QLatin1String(kind))
                return row;
        ADD_FAILURE() << "no row " << kind;
        return AssistantRow();
    };
    const AssistantRow nothing = rowOf("nothingNew");
    const AssistantRow run = rowOf("run");
    // The owner must be set before the two are compared, because two rows without any owner would
    // also count as equal.
    ASSERT_TRUE(nothing.arrivalOwner);
    EXPECT_EQ(nothing.arrivalOwner, run.arrivalOwner) << "both belong to the call that showed them";
    EXPECT_NE(nothing.arrivalKey, run.arrivalKey) << "each has its own place";
    EXPECT_TRUE(nothing.arrives && run.arrives);
    EXPECT_FALSE(rowOf("step").arrivalOwner) << "a step line does not wipe in";

    host->refresh();
    EXPECT_EQ(rowOf("nothingNew").arrivalOwner, nothing.arrivalOwner);
    EXPECT_EQ(rowOf("nothingNew").arrivalKey, nothing.arrivalKey) << "a rebuild names the same subject";

    const ConversationPtr conversation = controller->conversation();
    conversation->addMessage(DorvikLlmMessage::user("<user_message>and now?</user_message>"));
    DorvikLlmMessage::AssistantParts parts;
    parts.content = "Done.";
    conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
    // The fill's message comes after the new reply, so two things are checked at once: the older
    // call's result no longer arrives, and the card of the last message does.
    conversation->addMessage(VarnelFillFinishedMessage::make("done", QStringLiteral("run-3"), {"Orders"}));
    host->refresh();
    EXPECT_FALSE(rowOf("nothingNew").arrives) << "a result of an older reply shows at once";
    AssistantRow fill = rowOf("fillFinished");
    // A finished fill belongs to its own message, unlike the results above, which belong to the
    // call that showed them.
    EXPECT_EQ(fill.arrivalOwner, conversation->messages.back());
    EXPECT_TRUE(fill.arrives) << "the last message's card wipes in";
    EXPECT_FALSE(rowOf("text").arrivalOwner);
    // A user message is enough to end the fill's arrival, since for this card being the last
    // message is what counts and no newer reply is needed.
    conversation->addMessage(DorvikLlmMessage::user("<user_message>thanks</user_message>"));
    host->refresh();
    EXPECT_FALSE(rowOf("fillFinished").arrives);
}

//! A user bubble shows the action label of the button pressed, then the typed words.
TEST_F(AssistantHostTest, AUserBubbleReadsTheButtonsActionThenTheTypedWords)
{
    // A pressed button known by a tool's name shows that action's label, any other text shows as
    // it stands, and typed words follow after a space. Escapes are undone, so &lt;Anna&gt; reads
    // <Anna>. An empty expected text stands for no bubble at all.
    const struct
    {
        const char* content;
        const char* shown;
    } cases[] = {
        {"<button_pressed>search_records</button_pressed>", "chat.input.quick_actions.search_inventory"},
        {"<button_pressed>draft_records</button_pressed><user_message>from &lt;Anna&gt;</user_message>",
         "chat.input.quick_actions.create_inventory from <Anna>"},
        {"<button_pressed>Keep it up to date</button_pressed>", "Keep it up to date"},
        {"<user_message>just words</user_message>", "just words"},
        {"<button_pressed>search_records", ""},
    };
    for (const auto& c : cases) {
        controller->newConversation();
        controller->conversation()->addMessage(DorvikLlmMessage::user(c.content));
        host->refresh();
        const auto& rows = host->transcript()->model()->rows();
        // This case has no row to look at, so it ends here, before the size check and the indexing
        // meant for the others.
        if (*c.shown == '\0') {
            EXPECT_TRUE(rows.empty()) << c.content << ": a tag left open gives no bubble";
            continue;
        }
        ASSERT_EQ(rows.size(), 1u) << c.content;
        EXPECT_EQ(rows[0].kind, QStringLiteral("user"));
        EXPECT_EQ(rows[0].text, QString::fromUtf8(c.shown)) << c.content;
    }
}

} // namespace assistant_host_test
} // namespace pellum::assistant::test
