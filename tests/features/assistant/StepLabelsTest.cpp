// The labels of the assistant's tool calls and steps, in the English text table: what a
// call does while it runs, what came of it, and what a step expands to.
#include "features/assistant/state/VarnelStepLabels.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/VarnelViewModel.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/tools/VarnelChatTools.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "tests/features/assistant/SearchFixture.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::assistant::test {
namespace step_labels_test {

using namespace dorvik;
using namespace dorvik::varnel;
using dorvik::varnel::test::tablePlural;
using dorvik::varnel::test::tableText;

//! A search of the Orders collection that \a count of its records match.
RecordSearch searchCounting(int count)
{
    return ordersSearch("s1", count);
}

ToolCallPtr callOf(const char* name, DorvikLlmToolCallStatus status, const char* preview = nullptr, std::any result = {})
{
    auto call = std::make_shared<DorvikLlmToolCall>(std::string("id-") + name, name, "{}");
    call->status = status;
    if (preview) {
        call->preview = preview;
        call->hasPreview = true;
    }
    call->result = std::move(result);
    return call;
}

class StepLabelsTest : public ::testing::Test
{
protected:
    StepLabelsTest()
    {
        context.texts.text = [](const QString& key) { return tableText(key); };
        context.texts.plural = [](const QString& key, qint64 count) { return tablePlural(key, count); };
        context.run = [this](const QString& uid) -> std::shared_ptr<const extraction::ExtractionRun> {
            const auto found = runs.find(uid);
            return found == runs.end() ? nullptr : found->second;
        };
    }

    void knowRun(const char* uid, int messages, int created, int updated, bool progress = true)
    {
        extraction::ExtractionRunMake make;
        make.organisation = QStringLiteral("org");
        make.uid = QString::fromLatin1(uid);
        auto run = std::make_shared<extraction::ExtractionRun>(make, [] { return utils::nowInstant(); });
        if (progress)
            run->setProgress(extraction::Json{{"total", {{"messages", messages}}}});
        run->setDraftsCreated(created);
        run->setDraftsUpdated(updated);
        runs[QString::fromLatin1(uid)] = run;
    }

    QString label(const ToolCallPtr& call) const { return varnelCallLabel(*call, context); }

    VarnelLabelContext context;
    std::map<QString, std::shared_ptr<const extraction::ExtractionRun>> runs;
};

TEST(StepLabels, TrimsOneTrailingEllipsisWithTheBlanksBeforeIt)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Reading ...", "Reading"}, {"Reading\u2026", "Reading"}, {"Reading  \u2026", "Reading"},
        {"a\u2026b", "a\u2026b"},    {"Wait....", "Wait."},      {"plain", "plain"},
        {"...", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(varnelTrimEllipsis(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

TEST_F(StepLabelsTest, LabelsEachCallByItsStatusAndWhatItsResultSays)
{
    using S = DorvikLlmToolCallStatus;
    knowRun("run-1", 12, 2, 1);
    knowRun("run-2", 40, 0, 0);
    knowRun("run-odd", 5, 1, 0, false);
    auto plan = std::make_shared<CollectionPlan>();
    plan->collections.emplace_back(QStringLiteral("p1"), QStringLiteral("Leads"), QStringLiteral("d"), std::nullopt);
    plan->collections.emplace_back(QStringLiteral("p2"), QStringLiteral("Deals"), QStringLiteral("d"), std::nullopt);
    CollectionEditMake orders;
    orders.collectionName = QStringLiteral("Orders");
    CollectionEditMake leads;
    leads.collectionName = QStringLiteral("Leads");
    const std::vector<CollectionEditPtr> edits{std::make_shared<CollectionEdit>(orders),
                                               std::make_shared<CollectionEdit>(leads)};
    extraction::ExtractionRunResult ran;
    ran.run = QStringLiteral("run-1");
    extraction::ExtractionRunResult quiet;
    quiet.run = QStringLiteral("run-2");
    extraction::ExtractionRunResult gone;
    gone.run = QStringLiteral("run-gone");
    extraction::ExtractionRunResult odd;
    odd.run = QStringLiteral("run-odd");

    const struct
    {
        ToolCallPtr call;
        const char* label;
    } cases[] = {
        {callOf("read_chats", S::pending, "Reading 3 chats..."), "Reading 3 chats"},
        {callOf("read_chats", S::cancelled, "Reading"), "Stopped"},
        {callOf("read_chats", S::fail, "Reading"), "Adjusting that step"},
        {callOf("read_chats", S::success, "Reading\u2026"), "Read your chats"},
        {callOf("my_helper", S::success, "Helping out \u2026"), "Helping out"},
        {callOf("search_records", S::success, nullptr,
                RecordSearch::notSearched(nullptr, nullptr, dorvik::varnel::test::ordersCollection(), "x", {}, "s0")),
         "Couldn't search Orders"},
        {callOf("search_records", S::success, nullptr, searchCounting(0)), "No matches in Orders"},
        {callOf("search_records", S::success, nullptr, searchCounting(1)), "Found 1 match in Orders"},
        {callOf("search_records", S::success, nullptr, searchCounting(7)), "Found 7 matches in Orders"},
        {callOf("present_understanding", S::success, nullptr, VarnelUnderstanding{}), "Went through your chats"},
        {callOf("propose_plan", S::success, nullptr, plan), "Proposed 2 collections"},
        {callOf("organise", S::success, nullptr, VarnelPlanProposal{plan, std::nullopt}), "Proposed 2 collections"},
        {callOf("update_collection", S::success, nullptr, edits), "Proposed changes to Orders, Leads"},
        {callOf("fill_records", S::success, nullptr, ran), "Went through 12 messages \u00b7 Drafted 3 records"},
        {callOf("fill_records", S::success, nullptr, quiet),
         "Went through 40 messages \u2014 Nothing worth a record in those messages"},
        {callOf("fill_records", S::success, nullptr, gone),
         "Went through 0 messages \u2014 Nothing worth a record in those messages"},
        {callOf("fill_records", S::success, nullptr, odd), "Went through 0 messages \u00b7 Drafted 1 record"},
        {callOf("list_chats", S::success, nullptr, ChatRoomsResult{std::nullopt, 14}), "Looked through 14 chats"},
        {callOf("list_chats", S::success, nullptr, ChatRoomsResult{QStringLiteral("Anna"), 0}),
         "Searched chats for \"Anna\""},
        {callOf("fetch_chat_messages", S::success, nullptr, ChatMessagesResult{QStringLiteral("Anna"), 30, false}),
         "Read 30 messages from Anna"},
        {callOf("fetch_chat_messages", S::success, nullptr, ChatMessagesResult{QStringLiteral("Anna"), 0, false}),
         "No matching messages"},
        {callOf("search_chat_messages", S::success, nullptr, ChatMessagesResult{QStringLiteral("invoice"), 4, true}),
         "Found 4 messages matching \"invoice\""},
        {callOf("search_chat_messages", S::success, nullptr, ChatMessagesResult{QStringLiteral("invoice"), 0, true}),
         "No matching messages"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(label(c.call).toStdString(), c.label) << c.call->name << " " << c.call->preview;
}

TEST_F(StepLabelsTest, ARunningCallShowsItsHandlersPreviewElseItsToolsRunningText)
{
    using S = DorvikLlmToolCallStatus;
    EXPECT_EQ(varnelRunningLabel(*callOf("read_chats", S::pending, "Reading Anna..."), context.texts),
              QStringLiteral("Reading Anna...")) << "the handler's own words, unchanged";
    auto fresh = std::make_shared<DorvikLlmToolCall>("c1", "read_chats", "{}");
    EXPECT_EQ(varnelRunningLabel(*fresh, context.texts), tableText(QStringLiteral("varnel.tool.running.read_chats")));
    auto unknown = std::make_shared<DorvikLlmToolCall>("c2", "my_helper", "{}");
    EXPECT_EQ(varnelRunningLabel(*unknown, context.texts), QStringLiteral("My helper"));
}

TEST_F(StepLabelsTest, AStepIsLabelledByItsLastSuccessfulCall)
{
    using S = DorvikLlmToolCallStatus;
    const ToolCallPtr failed = callOf("read_chats", S::fail);
    const ToolCallPtr done = callOf("list_chats", S::success);
    const ToolCallPtr stopped = callOf("read_document", S::cancelled);
    EXPECT_EQ(varnelStepLabel({failed, done, callOf("read_chats", S::fail)}, context),
              QStringLiteral("Looked through your chats"));
    EXPECT_EQ(varnelStepLabel({failed, stopped}, context), QStringLiteral("Stopped")) << "none succeeded: the last call";
    EXPECT_EQ(varnelStepLabel({}, context), QString());
}

TEST_F(StepLabelsTest, AStepExpandsToReasoningAndEarlierPreviewsOrItsCallsLabels)
{
    using S = DorvikLlmToolCallStatus;
    // One call: its earlier previews, without those that read as its label.
    const ToolCallPtr reading = callOf("my_helper", S::success, "Reading Anna");
    reading->previewHistory = {"My helper", "", "Reading Anna...", "Looking at 3 photos\u2026"};
    VarnelStepSegment one;
    one.calls = {reading};
    one.items = {{nullptr, QStringLiteral("I should check Anna first.")}, {reading, std::nullopt}};
    const std::vector<VarnelStepDetail> details = varnelStepDetails(one, context);
    EXPECT_EQ(details, (std::vector<VarnelStepDetail>{{true, QStringLiteral("I should check Anna first.")},
                                                      {false, QStringLiteral("My helper")},
                                                      {false, QStringLiteral("Looking at 3 photos")}}));

    // One call whose earlier previews all read as its label: nothing to open.
    const ToolCallPtr same = callOf("my_helper", S::success, "Reading");
    same->previewHistory = {"Reading...", "Reading \u2026"};
    VarnelStepSegment quiet;
    quiet.calls = {same};
    quiet.items = {{same, std::nullopt}};
    EXPECT_TRUE(varnelStepDetails(quiet, context).empty());

    // Several calls: each one's label.
    const ToolCallPtr failed = callOf("read_chats", S::fail);
    const ToolCallPtr listed = callOf("list_chats", S::success);
    VarnelStepSegment several;
    several.calls = {failed, listed};
    several.items = {{failed, std::nullopt}, {listed, std::nullopt}};
    EXPECT_EQ(varnelStepDetails(several, context),
              (std::vector<VarnelStepDetail>{{false, QStringLiteral("Adjusting that step")},
                                             {false, QStringLiteral("Looked through your chats")}}));
}

} // namespace step_labels_test
} // namespace pellum::assistant::test
