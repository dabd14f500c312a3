// The search tools run by an assistant conversation against the model stand-in over the
// backend's routing proxy, the stand-in's demo model driving the sub-agents.
#include "tests/services/dorvik/DraftingFixtures.h"
#include "tests/services/dorvik/ProxiedModelFixture.h"
#include "tests/services/dorvik/SearchAgentFixtures.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/dorvik/agents/AgentSearchLocation.h"
#include "services/dorvik/agents/AgentSearchRecord.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "testing/model/DemoModel.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace search_agents_stand_in_test {

using ::pellum::test::await;
using ::pellum::test::spinUntil;

// Noon in local time keeps the instant away from midnight: for zones up to 11 hours from UTC, the
// UTC date is the same day.
utils::Instant dayOf(int year, int month, int day)
{
    return utils::Instant(std::chrono::milliseconds(QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch()));
}

//! \brief Record lookups over records in memory that apply number, price and date filters
//! and the text query (every word in some text value, ignoring case); other filter kinds
//! match nothing.
class InMemoryRecordLookups final : public RecordLookups
{
public:
    //! \a environment shows the values a text query looks in.
    explicit InMemoryRecordLookups(std::shared_ptr<const collection::CollectionEnvironment> environment)
        : m_environment(std::move(environment))
    {
    }

    // Searched in insertion order, which keeps pages stable between calls. The collection argument
    // is ignored by the lookups below, so whatever is added here belongs to any collection asked
    // for.
    std::vector<collection::Record> records;

    Future<std::vector<RankedRecord>> findRanked(collection::Collection, std::optional<utils::Instant>,
                                                 std::optional<double>, std::optional<QString>) override
    {
        return Future<std::vector<RankedRecord>>::ready({});
    }
    Future<std::vector<collection::Record>> fetchRecords(collection::Collection, std::vector<collection::FieldValuePtr> filters,
                                                         std::optional<QString> textQuery, int offset, int limit) override
    {
        std::vector<collection::Record> page;
        int skipped = 0;
        for (const collection::Record& record : records) {
            if (!matches(record, filters, textQuery))
                continue;
            // The offset counts matching records, not stored ones, because the filter check comes
            // first. With offset 2 the comparisons are 0 < 2, 1 < 2 and 2 < 2, so two matches are
            // skipped and the third opens the page.
            if (skipped++ < offset)
                continue;
            if (static_cast<int>(page.size()) < limit)
                page.push_back(record);
        }
        return Future<std::vector<collection::Record>>::ready(std::move(page));
    }
    Future<int> countRecords(collection::Collection, std::vector<collection::FieldValuePtr> filters,
                             std::optional<QString> textQuery) override
    {
        // Uses the same matches() as fetchRecords(), so the count equals the number of records
        // that paging through all results would return.
        int count = 0;
        for (const collection::Record& record : records)
            count += matches(record, filters, textQuery) ? 1 : 0;
        return Future<int>::ready(count);
    }
    Future<std::map<QString, int>> countPins(collection::Collection, std::vector<collection::SchemaFieldPtr>) override
    {
        return Future<std::map<QString, int>>::ready({});
    }

private:
    static const collection::FieldValue* valueOf(const collection::Record& record, const QString& fieldUid)
    {
        for (const collection::FieldValuePtr& value : record.values()) {
            if (value->fieldUid() == fieldUid)
                return value.get();
        }
        return nullptr;
    }
    static bool passes(const collection::Record& record, const collection::FieldValue& filter)
    {
        // May be null when the record has no value for the field. The casts below turn null into
        // null, so such a record fails the filter without a separate check.
        const collection::FieldValue* value = valueOf(record, filter.fieldUid());
        if (const auto* range = dynamic_cast<const collection::QuantityFieldFilter*>(&filter)) {
            std::optional<double> amount;
            // Prices and plain numbers share one filter. For a price only the amount is compared
            // and the currency is ignored, so 600 EUR and 600 USD are equal here.
            if (const auto* price = dynamic_cast<const collection::PriceValue*>(value))
                amount = price->amount();
            else if (const auto* number = dynamic_cast<const collection::NumberFieldValue*>(value))
                amount = number->number();
            // Both bounds are inclusive and an unset bound does not restrict. With a minimum of
            // 500, the amount 470 fails and 507 passes. A value that is missing or not numeric
            // fails even if no bound is set.
            return amount && (!range->min() || *amount >= *range->min()) && (!range->max() || *amount <= *range->max())
                   && (!range->equals() || *amount == *range->equals());
        }
        if (const auto* dates = dynamic_cast<const collection::DateFieldFilter*>(&filter)) {
            const auto* date = dynamic_cast<const collection::DateFieldValue*>(value);
            // Inclusive at both ends like the number range; an open start or end leaves that side
            // unrestricted.
            return date && (!dates->start() || date->date() >= *dates->start())
                   && (!dates->end() || date->date() <= *dates->end());
        }
        return false;
    }
    bool matches(const collection::Record& record, const std::vector<collection::FieldValuePtr>& filters,
                 const std::optional<QString>& textQuery) const
    {
        // Filters are combined with AND, and an empty list lets every record through to the text
        // check.
        for (const collection::FieldValuePtr& filter : filters) {
            if (!passes(record, *filter))
                return false;
        }
        if (!textQuery)
            return true;
        // Each word may be found in a different value, and part of a displayed text is enough:
        // "ann" finds "Anna Berg". Empty parts are dropped, so a query of spaces alone matches
        // everything.
        for (const QString& word : textQuery->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            bool found = false;
            for (const collection::FieldValuePtr& value : record.values())
                found = found || value->display(*m_environment).contains(word, Qt::CaseInsensitive);
            if (!found)
                return false;
        }
        return true;
    }

private:
    std::shared_ptr<const collection::CollectionEnvironment> m_environment;
};

class SearchAgentsProxyTest : public ::pellum::test::ProxiedModelTest
{
protected:
    void SetUp() override
    {
        // Has to come first: the model, routing repository, client and port used below are set up
        // by the base fixture.
        ProxiedModelTest::SetUp();
        m_model->setHandler([](const model::CapturedRequest& request) -> std::optional<model::Script> {
            return model::demoAnswer(request, 0);
        });
        // Fetched before the provider is used, since its context asks the repository for the
        // routing update time on demand.
        await(m_routing->getRoutingAccess());
        ProviderContext context;
        context.routingUpdatedAt = [this] { return m_routing->routingUpdatedAt(); };
        AgentLoopPorts ports;
        // The access token is copied here once, so the provider keeps using the session as it was
        // during set-up.
        ports.provider = std::make_shared<OpenAiProvider>(
            context, LanguageModel{QStringLiteral("demo")}, QStringLiteral("http://127.0.0.1:%1/functions/v1").arg(m_port),
            QString::fromStdString(m_client->auth().currentSession()->accessToken));
        m_loop = std::make_unique<AgentLoop>(std::move(ports));
        // Replaces the empty placeholder collection; the records below look up their fields in it,
        // so it must exist before the loop.
        m_orders = collectionOf("orders", "Orders",
                                {{"text", "Title"}, {"text", "Customer"}, {"price", "Amount"}, {"date", "Ordered on"}}, 0);
        const char* customers[] = {"Anna Berg", "Ben Cole", "Chloe Dunn", "Dan Eyre", "Eva Fox"};
        // Customer, month and day repeat with different periods (5, 12 and 28) while the amount
        // grows by 37, so a combination of filters can single out one order. Days stop at 28,
        // which keeps every date valid in February.
        for (int i = 0; i < 50; ++i) {
            const std::string uid = "o-" + std::to_string(i + 1);
            m_lookups->records.push_back(recordOf(
                "orders", uid,
                {textValue(fieldNamed(m_orders, "title"), uid, "Order " + std::to_string(i + 1)),
                 textValue(fieldNamed(m_orders, "customer"), uid, customers[i % 5]),
                 priceValue(fieldNamed(m_orders, "amount"), uid, 100.0 + 37.0 * i, "EUR"),
                 std::make_shared<collection::DateFieldValue>(
                     collection::FieldValue::fresh(fieldNamed(m_orders, "ordered_on"), QString::fromStdString(uid)),
                     dayOf(2025, 1 + (i % 12), 1 + (i % 28)))}));
        }
    }

    CompleteConversation complete()
    {
        // Called while the assistant's own run is still waiting for its tool, so the loop is
        // entered a second time for the sub-agent's conversation.
        return [this](ConversationPtr conversation, std::function<void()> onUpdate) {
            LlmProvider::CallOptions options;
            options.onUpdate = std::move(onUpdate);
            return m_loop->run(std::move(conversation), std::move(options));
        };
    }

    AgentSearchRecord::ToolPorts recordPorts()
    {
        AgentSearchRecord::ToolPorts ports;
        // The cache and lookups are the fixture's own shared objects, which lets a test inspect
        // the sub-agent after the tool has finished.
        ports.services = AgentSearchRecord::Services{complete(), m_places, m_cache, m_lookups, m_texts.sharedEnvironment()};
        ports.collections = [this] { return std::vector<collection::Collection>{m_orders}; };
        // Made anew for each call, so tools built by separate calls do not share the records they
        // know.
        ports.knownRecords = std::make_shared<KnownRecords>();
        // Stands in for displaying the results: it answers at once and drops the search it was
        // given.
        ports.show = [](RecordSearch) { return Future<std::string>::ready(std::string("Shown.")); };
        return ports;
    }

    //! The result texts of \a conversation's tool messages.
    static std::vector<std::string> results(const DorvikLlmConversation& conversation) { return resultsOf(conversation); }

    // Declared before m_lookups because members are initialised in declaration order and that
    // initialiser reads the shared environment from here.
    SearchAgentEnvironment m_texts;
    std::unique_ptr<AgentLoop> m_loop;
    std::shared_ptr<FakePlaceSearch> m_places = FakePlaceSearch::paris();
    std::shared_ptr<VarnelSubAgentCache> m_cache = std::make_shared<VarnelSubAgentCache>();
    std::shared_ptr<InMemoryRecordLookups> m_lookups = std::make_shared<InMemoryRecordLookups>(m_texts.sharedEnvironment());
    collection::Collection m_orders = collectionOf("none", "None", {});
};

// Follows one sentence through the whole chain: the assistant calls the search tool, the sub-agent
// turns the words into filters, the lookups apply them, and the report returns as the tool's
// result.
TEST_F(SearchAgentsProxyTest, ARecordSearchSetsATextQueryANumberAndADateFilterAndReportsTheMatches)
{
    auto assistant = DorvikLlmConversation::withSystemPrompt("You are the assistant.");
    assistant->addTools({AgentSearchRecord::asTool(recordPorts())});
    assistant->addMessage(DorvikLlmMessage::user("Orders: orders from Anna over 500 in May 2025"));
    await(m_loop->run(assistant));

    ASSERT_EQ(results(*assistant).size(), 1u) << assistant->toString();
    const std::string report = results(*assistant)[0];
    EXPECT_NE(report.find("Searched Orders: 1 matching record (search_id `"), std::string::npos) << report;
    // "over 500" becomes a minimum of 500.0, which the lookups treat as inclusive, and "May 2025"
    // becomes the first and last day of the month. The customer's name travels as text, not as a
    // filter.
    EXPECT_NE(report.find("Applied: ordered_on {\"start\":\"2025-05-01\",\"end\":\"2025-05-31\"}; amount "
                          "{\"min\":500.0}; text \"Anna\"."),
              std::string::npos)
        << report;
    // Order 41 has i = 40: customer 40 % 5 = 0 is Anna Berg, month 1 + 40 % 12 = 5 is May, and the
    // amount is 100 + 37 * 40 = 1580. The other May orders, i = 4, 16 and 28, belong to other
    // customers.
    EXPECT_NE(report.find("- \"Order 41\" — record_uid `o-41`"), std::string::npos) << report;
    EXPECT_NE(report.find("Amount: EUR 1580"), std::string::npos) << report;
    EXPECT_NE(report.find("Search agent notes: Done: the demo model read the results."), std::string::npos);
    // The key is not known to the test, so the first one in the cache is taken. The empty check
    // makes a missing sub-agent fail the assertion below instead of reading the front of an empty
    // list.
    const ConversationPtr child = m_cache->keys().empty() ? nullptr : m_cache->find(m_cache->keys().front());
    ASSERT_TRUE(child);
    std::vector<std::string> calls;
    for (const MessagePtr& message : child->messages) {
        for (const ToolCallPtr& call : message->toolCalls())
            calls.push_back(call->name);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"set_text_query", "set_filter", "finish"}));
    // The sub-agent ends because of its finish call, while the assistant goes on to a normal final
    // reply; the two stop reasons keep these endings apart.
    EXPECT_EQ(child->stopReason, "stop_after_call");
    EXPECT_EQ(assistant->stopReason, "terminal:stop");
    EXPECT_EQ(assistant->listenerCount(), 0u);
    // The right report alone would not prove the path taken. A request carrying the sub-agent's
    // span name shows that its model calls went over the proxy as well.
    bool subAgentThroughProxy = false;
    for (const model::CapturedRequest& request : m_model->requests())
        subAgentThroughProxy = subAgentThroughProxy || request.header("x-span-name") == "search_record";
    EXPECT_TRUE(subAgentThroughProxy);
}

TEST_F(SearchAgentsProxyTest, APlaceSearchTakesTheFirstPredictionAndAnswersFound)
{
    auto assistant = DorvikLlmConversation::withSystemPrompt("You are the assistant.");
    assistant->addTools({AgentSearchLocation::asTool(complete(), m_places, m_cache, m_texts.sharedEnvironment())});
    assistant->addMessage(DorvikLlmMessage::user("Where is \"Eiffel Tower, Paris\"?"));
    await(m_loop->run(assistant));

    ASSERT_EQ(results(*assistant).size(), 1u);
    const std::string result = results(*assistant)[0];
    // Results have the form "id: text", so everything up to the first ": " is cut off before
    // comparing.
    EXPECT_EQ(result.substr(result.find(": ") + 2), "Found: Av. Gustave Eiffel, 75007 Paris, France (48.8584, 2.2945)");
    EXPECT_EQ(m_places->searches, (std::vector<QString>{QStringLiteral("Eiffel Tower, Paris")}));
    // The fake returns two predictions, but details are requested only for the first; "p-louvre"
    // must not appear.
    EXPECT_EQ(m_places->detailsAsked, (std::vector<QString>{QStringLiteral("p-eiffel")}));
    EXPECT_EQ(assistant->listenerCount(), 0u);
}

TEST_F(SearchAgentsProxyTest, AnAssistantStoppedDuringASearchEndsWithTheCancelTextAndNoListener)
{
    // The sub-agent's first request hangs at the stand-in until the stop aborts it.
    model::Script hang;
    hang.headers = {{"Content-Type", "text/event-stream"}};
    hang.ending = model::Ending::hang;
    // Queued for the sub-agent's span name only, so the assistant's first request is still
    // answered by the demo model and gets as far as calling the tool.
    m_model->enqueueFor(model::Format::openAi, "search_record", hang);
    auto assistant = DorvikLlmConversation::withSystemPrompt("You are the assistant.");
    assistant->addTools({AgentSearchRecord::asTool(recordPorts())});
    assistant->addMessage(DorvikLlmMessage::user("Orders: orders from Anna over 500 in May 2025"));
    // Kept as a future and not awaited yet, because the run cannot finish while the sub-agent's
    // request hangs.
    Future<AgentRunResult> run = m_loop->run(assistant);
    ASSERT_TRUE(spinUntil([&] {
        for (const model::CapturedRequest& request : m_model->requests()) {
            if (request.header("x-span-name") == "search_record")
                return true;
        }
        return false;
    }));
    // Checked in the middle of the search so that the zero at the end proves listeners were
    // removed, not that none were ever added.
    EXPECT_EQ(assistant->listenerCount(), 2u);
    await(assistant->stopGeneration());
    // The run has to complete normally after a stop; an error in it would surface at this await.
    await(run);

    EXPECT_EQ(assistant->stopReason, "cancelled");
    const std::vector<std::string> texts = results(*assistant);
    // The interrupted call still receives exactly one result, the cancel text, so the conversation
    // holds no tool call without an answer.
    ASSERT_EQ(texts.size(), 1u) << assistant->toString();
    EXPECT_EQ(texts[0].substr(texts[0].find(": ") + 2), "<system>user cancelled process</system>");
    EXPECT_EQ(assistant->listenerCount(), 0u);
}

} // namespace search_agents_stand_in_test
} // namespace pellum::dorvik::test
