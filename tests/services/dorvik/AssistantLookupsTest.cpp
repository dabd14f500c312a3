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

TEST(TextQueryRejection, RefusesDatesAndQueriesWithoutTerms)
{
    const std::string dates = "Dates are not searched as text: put a date in `date`.";
    const std::string nothing = "`query` contains nothing searchable — use letters or digits.";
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
        made.push_back(DorvikLlmConversation::withSystemPrompt(key));
        cache.add(key, made.back());
    }
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    const ConversationPtr again = DorvikLlmConversation::withSystemPrompt("b2");
    cache.add("b", again);
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"a", "c", "d", "b"})) << "replaced, as the newest";
    EXPECT_EQ(cache.find("b"), again);
    cache.add("e", DorvikLlmConversation::withSystemPrompt("e"));
    EXPECT_EQ(cache.keys(), (std::vector<std::string>{"d", "b", "e"}));
    EXPECT_EQ(cache.find("a"), nullptr);
    EXPECT_EQ(cache.find("d"), made[3]);
}

TEST(RecordSearch, CountsOnCreateAndLoadsItsSampleOnce)
{
    test::DraftingEnvironment workspace;
    const auto listings = test::collectionOf("listings", "Listings", {{"text", "Title"}}, 0);
    auto lookups = std::make_shared<test::FakeRecordLookups>();
    for (int i = 0; i < 25; ++i)
        lookups->records.push_back(test::recordOf("listings", "r" + std::to_string(i), {}));
    lookups->records.push_back(test::recordOf("other", "x", {}));
    auto seen = std::make_shared<SeenRecords>();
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
    RecordSearch copy = search;
    EXPECT_EQ(::pellum::test::await(copy.sample()).size(), 20u);
    ASSERT_EQ(lookups->fetches.size(), 1u) << "loaded once, shared by copies";
    EXPECT_EQ(lookups->fetches[0].limit, 20);
    EXPECT_EQ(lookups->fetches[0].offset, 0);
    EXPECT_EQ(lookups->fetches[0].textQuery, std::optional<QString>("Mitte"));
    EXPECT_EQ(lookups->fetches[0].filters.size(), 1u);

    RecordSearch none = RecordSearch::notSearched(seen, lookups, listings, "everything", {"no criteria"}, "s2");
    EXPECT_FALSE(none.searched());
    EXPECT_EQ(none.count(), 0);
    EXPECT_TRUE(none.filters().empty());
    EXPECT_TRUE(::pellum::test::await(none.sample()).empty());
    EXPECT_EQ(lookups->fetches.size(), 1u);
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
    EXPECT_EQ(std::dynamic_pointer_cast<DorvikRoomMessageExtended>(conversation->messages.back())->event()->id(),
              "$e1:pellum.test");
}

} // namespace pellum::dorvik
