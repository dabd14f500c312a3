// What the agents share with the assistant's tools: text-query refusals, record searches
// over the lookups, the sub-agent cache and the chat message of a model conversation.

#include "DraftingFixtures.h"
#include "FakeRecordLookups.h"

#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/agents/VarnelSubAgentCache.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {

// Runs the query refusal, the sub-agent cache, record searches and the room message against
// in-memory fakes, awaiting each asynchronous result in place. The record tests follow one path: a
// search counts its matches when it is created, loads records later through its sample, preview or
// pages, and notes what it loaded in a KnownRecords map the test also holds. The fake lookups keep
// a log of counts and fetches, so the tests check how often and with which offset and limit they
// were asked, as well as the answer. That log grows over a whole test, so an expected fetch count
// includes every earlier load on the same fake.
TEST(TextQueryRejection, RefusesDatesAndQueriesWithoutTerms)
{
    const std::string dates = "Dates are not searched as text: put a date in `date`.";
    const std::string nothing = "`query` contains nothing searchable — use letters or digits.";
    // A null expectation means the query may be searched. Four digits, a dash and a two-digit
    // month are enough for a refusal, even after other words, as in `invoice 2026-03`. Near misses
    // pass: `PO-2026-0933` has four digits after the dash, `2026-3-14` a one-digit month and
    // `20260314` no dashes. The characters `%` and `_` count for as little as spaces, while quotes
    // around a word leave it searchable.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"invoice 2026-03", dates},
        {"2026-03-14", dates},
        {"  PO-2026-0933 ", std::nullopt},
        {"2026-3-14", std::nullopt},
        {"20260314", std::nullopt},
        {"Anna", std::nullopt},
        {"ab", std::nullopt},
        {"", nothing},
        {"   ", nothing},
        {"% _ %_", nothing},
        {"\"quoted\" name", std::nullopt},
    };
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(textQueryRejection(QString::fromUtf8(query)), expected) << query;
}

TEST(VarnelSubAgentCache, KeepsTheNewestAndDropsTheTwoOldestAtFive)
{
    VarnelSubAgentCache cache;
    std::vector<ConversationPtr> made;
    for (const char* key : {"a", "b", "c", "d"}) {
        // The conversations are kept here as well, so that find can be checked for returning the
        // very same object and not just an equal one.
        made.push_back(DorvikLlmConversation::withSystemPrompt(key));
        cache.add(key, made.back());
    }
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    const ConversationPtr again = DorvikLlmConversation::withSystemPrompt("b2");
    // Adding a key that is already there removes its old place and appends it at the end. The
    // cache still has four entries afterwards, so nothing is dropped.
    cache.add("b", again);
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"a", "c", "d", "b"})) << "replaced, as the newest";
    EXPECT_EQ(cache.find("b"), again);
    // The fifth entry reaches the default limit. From a, c, d, b, e the two oldest, a and c, go.
    // The replaced b survives although its key was first added before c, because age counts from
    // the latest add.
    cache.add("e", DorvikLlmConversation::withSystemPrompt("e"));
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"d", "b", "e"}));
    EXPECT_EQ(cache.find("a"), nullptr);
    EXPECT_EQ(cache.find("d"), made[3]);
}

// At its limit the cache drops the oldest quarter of its entries, rounded up; clear empties it.
TEST(VarnelSubAgentCache, DropsTheOldestQuarterAtItsLimitAndClears)
{
    struct Case
    {
        std::size_t limit;
        int added;
        std::vector<std::string> kept;
    };
    // Dropping happens when an add reaches the limit, not when it passes it. A quarter of 5 is
    // 1.25, so two entries go; 8 loses two and 9 loses three, as 2.25 rounds up. In the second row
    // the fifth add leaves k2 to k4, and the sixth only brings the cache to four, below the limit.
    const std::vector<Case> cases{
        {5, 5, {"k2", "k3", "k4"}},
        {5, 6, {"k2", "k3", "k4", "k5"}},
        {8, 8, {"k2", "k3", "k4", "k5", "k6", "k7"}},
        {9, 9, {"k3", "k4", "k5", "k6", "k7", "k8"}},
    };
    for (const Case& c : cases) {
        VarnelSubAgentCache cache(c.limit);
        for (int i = 0; i < c.added; ++i)
            cache.add("k" + std::to_string(i), DorvikLlmConversation::withSystemPrompt("s"));
        EXPECT_EQ(cache.keys(), c.kept) << c.limit << " " << c.added;
        cache.clear();
        EXPECT_TRUE(cache.keys().empty());
        // This key was still listed just before the clear, so a null answer shows that the entry
        // itself is gone.
        EXPECT_EQ(cache.find(c.kept.front()), nullptr);
    }
}

TEST(RecordSearch, CountsOnCreateAndLoadsItsSampleOnce)
{
    test::DraftingEnvironment workspace;
    const auto listings = test::collectionOf("listings", "Listings", {{"text", "Title"}}, 0);
    auto lookups = std::make_shared<test::FakeRecordLookups>();
    // With 25 records the count is larger than the 20 a sample loads, so the two numbers cannot be
    // confused. The one record of another collection, added after the loop, must not be counted.
    for (int i = 0; i < 25; ++i)
        lookups->records.push_back(test::recordOf("listings", "r" + std::to_string(i), {}));
    lookups->records.push_back(test::recordOf("other", "x", {}));
    auto seen = std::make_shared<KnownRecords>();
    // The records are made without values, so the expected count does not come from applying this
    // filter. That filter and text reach the lookups is checked on the logged fetch instead.
    const auto filter = test::textValue(listings.fields()[0], "filter", "Flat");

    RecordSearch search = ::pellum::test::await(RecordSearch::create(seen, lookups, listings, "flats in Mitte", {filter},
                                                                     {"year assumed: 2026"}, "s1", QStringLiteral("Mitte")));
    EXPECT_EQ(search.id(), "s1");
    EXPECT_EQ(search.count(), 25);
    EXPECT_TRUE(search.searched());
    EXPECT_EQ(lookups->counts, 1);
    EXPECT_TRUE(seen->empty()) << "nothing is loaded before the sample";

    const std::vector<collection::Record> sample = ::pellum::test::await(search.sample());
    ASSERT_EQ(sample.size(), 20u);
    EXPECT_EQ(sample.front().uid(), "r0");
    EXPECT_EQ(seen->size(), 20u);
    EXPECT_TRUE(seen->count(QStringLiteral("r19")));
    // The copy is taken after the sample was loaded and answers from the same loaded records,
    // which is why the log still shows one fetch.
    RecordSearch copy = search;
    EXPECT_EQ(::pellum::test::await(copy.sample()).size(), 20u);
    ASSERT_EQ(lookups->fetches.size(), 1u) << "loaded once, shared by copies";
    EXPECT_EQ(lookups->fetches[0].limit, 20);
    EXPECT_EQ(lookups->fetches[0].offset, 0);
    EXPECT_EQ(lookups->fetches[0].textQuery, std::optional<QString>("Mitte"));
    EXPECT_EQ(lookups->fetches[0].filters.size(), 1u);

    // This search is built without waiting for anything, since no count is run. Its empty sample
    // adds no fetch, so the log stays at the one from above.
    RecordSearch none = RecordSearch::notSearched(seen, lookups, listings, "everything", {"no criteria"}, "s2");
    EXPECT_FALSE(none.searched());
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(none.filters().empty());
    EXPECT_TRUE(::pellum::test::await(none.sample()).empty());
    EXPECT_EQ(lookups->fetches.size(), 1u);
}

namespace {

// Searches made from one fixture share its lookups and its known records, so fetch logs and known
// entries add up across them. Records are numbered from r0 in the order they are stored.
struct SearchFixture
{
    test::DraftingEnvironment workspace;
    collection::Collection leads =
        test::collectionOf("leads", "Leads", {{"text", "Name"}, {"number", "Amount"}}, 0);
    std::shared_ptr<test::FakeRecordLookups> lookups = std::make_shared<test::FakeRecordLookups>();
    std::shared_ptr<KnownRecords> known = std::make_shared<KnownRecords>();

    explicit SearchFixture(int records)
    {
        for (int i = 0; i < records; ++i)
            lookups->records.push_back(test::recordOf("leads", "r" + std::to_string(i), {}));
    }
    RecordSearch searched(std::vector<collection::FieldValuePtr> filters = {},
                          std::optional<QString> text = std::nullopt)
    {
        return ::pellum::test::await(
            RecordSearch::create(known, lookups, leads, "leads", std::move(filters), {}, "s1", std::move(text)));
    }
};

} // namespace

// A page is asked for only if the offset is from 0 up to count - 1 and the limit is above 0. With
// 12 records, offset 12 is already past the end.
TEST(RecordSearch, ItemsOutOfRangeAnswerNothingWithoutAsking)
{
    SearchFixture f(12);
    RecordSearch search = f.searched();
    ASSERT_EQ(search.count(), 12);
    const std::pair<int, int> outOfRange[] = {{12, 10}, {-1, 10}, {0, 0}, {3, -2}};
    for (const auto& [offset, limit] : outOfRange)
        EXPECT_TRUE(::pellum::test::await(search.items(offset, limit)).empty()) << offset << "," << limit;
    EXPECT_TRUE(f.lookups->fetches.empty());

    RecordSearch none = RecordSearch::notSearched(f.known, f.lookups, f.leads, "all", {}, "s2");
    EXPECT_TRUE(::pellum::test::await(none.items(0, 10)).empty());
    EXPECT_TRUE(::pellum::test::await(none.preview()).empty());
    EXPECT_TRUE(f.lookups->fetches.empty()) << "a search that did not run never asks";

    // A page may run over the end: from offset 10 only r10 and r11 are left. The limit is passed
    // to the lookups as given, 25, and not cut down to the two remaining records.
    const std::vector<RecordSearch::RecordPtr> page = ::pellum::test::await(search.items(10, 25));
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0]->uid(), "r10");
    ASSERT_EQ(f.lookups->fetches.size(), 1u);
    EXPECT_EQ(f.lookups->fetches[0].offset, 10);
    EXPECT_EQ(f.lookups->fetches[0].limit, 25);
}

// The known records map does not keep records alive. A lookup succeeds only while a page or a
// loaded sample still owns the record.
TEST(RecordSearch, KnownRecordsResolveOnlyWhileSomethingHoldsThem)
{
    SearchFixture f(30);
    {
        // This block bounds the life of the search, its copy and the page, while the fixture and
        // its map live on for the checks after it.
        RecordSearch search = f.searched();
        std::vector<RecordSearch::RecordPtr> page = ::pellum::test::await(search.items(25, 25));
        ASSERT_EQ(page.size(), 5u);
        EXPECT_TRUE(knownRecord(*f.known, QStringLiteral("r27")));
        // The search is still alive here, yet r27 is lost once the page is cleared: unlike the
        // sample, pages from items are not kept by the search.
        page.clear();
        EXPECT_FALSE(knownRecord(*f.known, QStringLiteral("r27"))) << "a page nobody holds any more";
        EXPECT_TRUE(f.known->contains(QStringLiteral("r27"))) << "the entry stays, it just finds nothing";

        ::pellum::test::await(search.sample());
        EXPECT_TRUE(knownRecord(*f.known, QStringLiteral("r19")));
        EXPECT_FALSE(knownRecord(*f.known, QStringLiteral("r20")));
        RecordSearch copy = search;
        // The new search has loaded nothing, so r3 can now be owned only through the copy.
        search = f.searched();
        EXPECT_TRUE(knownRecord(*f.known, QStringLiteral("r3"))) << "the copy holds the sample";
    }
    EXPECT_FALSE(knownRecord(*f.known, QStringLiteral("r3"))) << "every holder of the search is gone";
    EXPECT_FALSE(knownRecord(*f.known, QStringLiteral("nobody")));
}

TEST(RecordSearch, PreviewIsTheSamplesFirstFiveAndLoadedPreviewWaitsForIt)
{
    const std::pair<int, std::size_t> cases[] = {{30, 5}, {3, 3}, {0, 0}};
    for (const auto& [records, shown] : cases) {
        SearchFixture f(records);
        RecordSearch search = f.searched();
        // No value means not loaded yet, which differs from a loaded preview with no records. The
        // case with 0 records shows both: first no value, then an empty list, without a single
        // fetch.
        EXPECT_FALSE(search.loadedPreview()) << records;
        const std::vector<collection::Record> preview = ::pellum::test::await(search.preview());
        EXPECT_EQ(preview.size(), shown) << records;
        ASSERT_TRUE(search.loadedPreview()) << records;
        EXPECT_EQ(search.loadedPreview()->size(), shown) << records;
        ::pellum::test::await(search.preview());
        EXPECT_EQ(f.lookups->fetches.size(), records ? 1u : 0u) << "the sample is loaded once";
    }
}

TEST(RecordSearch, SummaryCriteriaFieldIdsAndTextForm)
{
    SearchFixture f(1);
    const collection::SchemaFieldPtr amount = f.leads.fields()[1];
    const auto over = test::numberValue(amount, "filter", 500);
    const RecordSearch one = f.searched({over}, QStringLiteral("Anna"));
    const QString criteria = one.appliedCriteria(f.workspace.environment());
    // Only the start and the end of the criteria are fixed. How the number filter words its
    // comparison is left open, and the later checks reuse the string as it came.
    EXPECT_TRUE(criteria.startsWith(amount->key() + QLatin1Char(' '))) << criteria.toStdString();
    EXPECT_TRUE(criteria.endsWith(QStringLiteral("; text \"Anna\""))) << criteria.toStdString();
    EXPECT_EQ(one.summary(f.workspace.environment()), QStringLiteral("1 match in Leads for ") + criteria);
    EXPECT_EQ(one.filteredFieldIds(), (std::vector<QString>{amount->uid()}));
    EXPECT_EQ(one.toString(f.workspace.environment()),
              QStringLiteral("RecordSearch(id: s1, collection: Leads, searched: true, criteria: ") + criteria
                  + QStringLiteral(", count: 1)"));

    SearchFixture empty(0);
    const RecordSearch nothing = empty.searched();
    EXPECT_EQ(nothing.summary(empty.workspace.environment()), QStringLiteral("0 matches in Leads for every record"));
    EXPECT_TRUE(nothing.appliedCriteria(empty.workspace.environment()).isEmpty());
    EXPECT_TRUE(nothing.filteredFieldIds().empty());

    // Notes are joined with a semicolon inside one pair of brackets; without notes the brackets
    // are left out too. The search text `x` does not appear in the summary.
    const std::pair<std::vector<std::string>, const char*> notRun[] = {
        {{"a", "b"}, "couldn't search Leads (a; b)"},
        {{}, "couldn't search Leads"},
    };
    for (const auto& [notes, expected] : notRun) {
        const RecordSearch failed = RecordSearch::notSearched(f.known, f.lookups, f.leads, "x", notes, "s3");
        EXPECT_EQ(failed.summary(f.workspace.environment()), QString::fromUtf8(expected));
        EXPECT_EQ(failed.toString(f.workspace.environment()),
                  QStringLiteral("RecordSearch(id: s3, collection: Leads, searched: false, criteria: , count: 0)"));
    }
}

TEST(DorvikRoomMessageExtended, IsAUserMessageOfTheRenderedTextThatKeepsItsEvent)
{
    chat::ChatEvent::Fields fields;
    fields.id = QStringLiteral("$e1:pellum.test");
    fields.roomId = QStringLiteral("!room:pellum.test");
    fields.senderId = QStringLiteral("@anna:pellum.test");
    fields.content = QStringLiteral("Flat for rent");
    const auto event = std::make_shared<const chat::ChatEvent>(fields);
    const std::string rendered = R"(<chat_message id="$e1:pellum.test"><content>Flat for rent</content></chat_message>)";
    const auto message = std::make_shared<DorvikRoomMessageExtended>(event, rendered);
    EXPECT_EQ(message->role(), DorvikLlmMessageRole::user);
    EXPECT_EQ(message->content(), rendered);
    EXPECT_EQ(message->event(), event);
    EXPECT_FALSE(message->id().empty());
    const MessagePtr asMessage = message;
    auto conversation = DorvikLlmConversation::withSystemPrompt("");
    conversation->addMessage(asMessage);
    // The message went in through its base type, so this cast works only if the conversation keeps
    // the same object. A copy made as the base type would have lost the event.
    EXPECT_EQ(std::dynamic_pointer_cast<DorvikRoomMessageExtended>(conversation->messages.back())->event()->id(),
              "$e1:pellum.test");
}

} // namespace pellum::dorvik
