// The ranking behind the extraction agent's record search, made of plain record look-ups.
#include "DraftingFixtures.h"

#include "services/collection/models/FieldFilter.h"
#include "services/dorvik/agents/RecordLookups.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <map>

namespace pellum::dorvik::test {
namespace {

using collection::Collection;
using collection::Record;
using namespace std::chrono_literals;

//! Answers each look-up by what it asks: a word, or one filter on a field.
class AskedLookups final : public RecordLookups
{
public:
    // What one fetchRecords call asked for, noted in call order so that tests can check both the
    // number of look-ups and their sequence.
    struct Asked
    {
        std::optional<QString> word;
        //! The filtered field's name, its bounds.
        QString field;
        std::optional<double> min;
        std::optional<double> max;
        std::optional<utils::Instant> start;
        std::optional<utils::Instant> end;
        int limit = 0;
    };

    // The prepared answers, keyed by the exact word or by the field's name. A look-up with no
    // entry finds nothing, so a test lists just the hits.
    std::map<QString, std::vector<Record>> byWord;
    std::map<QString, std::vector<Record>> byField;
    std::vector<Asked> asked;

    Future<std::vector<collection::Record>> fetchRecords(Collection collection, std::vector<collection::FieldValuePtr> filters,
                                                         std::optional<QString> textQuery, int offset, int limit) override
    {
        // The ranking is expected to read the first page only.
        EXPECT_EQ(offset, 0);
        Asked one;
        one.word = textQuery;
        one.limit = limit;
        // Only the first filter is noted; the ranking looks at one field per call.
        if (!filters.empty()) {
            const QString& uid = filters.front()->fieldUid();
            // A filter carries the field's uid, while the tests speak of names, so the uid is
            // looked up in the collection's schema.
            for (const collection::SchemaFieldPtr& field : collection.fields())
                if (field->uid() == uid)
                    one.field = field->name();
            // The filter's type tells a number look-up from a date look-up; the bounds of the
            // other kind stay unset.
            if (auto quantity = std::dynamic_pointer_cast<const collection::QuantityFieldFilter>(filters.front())) {
                one.min = quantity->min();
                one.max = quantity->max();
            }
            if (auto dated = std::dynamic_pointer_cast<const collection::DateFieldFilter>(filters.front())) {
                one.start = dated->start();
                one.end = dated->end();
            }
        }
        asked.push_back(one);
        // A text query decides the map even if a filter came along with it.
        const auto& from = textQuery ? byWord : byField;
        const auto found = from.find(textQuery ? *textQuery : one.field);
        return Future<std::vector<Record>>::ready(found == from.end() ? std::vector<Record>{} : found->second);
    }
    Future<std::vector<RankedRecord>> findRanked(Collection collection, std::optional<utils::Instant> date,
                                                 std::optional<double> number, std::optional<QString> query) override
    {
        // Runs the real ranking on top of this fake: rankByFetches calls back into fetchRecords
        // above, which is how `asked` gets filled.
        return rankByFetches(*this, std::move(collection), date, number, std::move(query));
    }
    Future<int> countRecords(Collection, std::vector<collection::FieldValuePtr>, std::optional<QString>) override
    {
        return Future<int>::ready(0);
    }
    Future<std::map<QString, int>> countPins(Collection, std::vector<collection::SchemaFieldPtr>) override
    {
        return Future<std::map<QString, int>>::ready({});
    }
};

// Three number-like and two date fields. Their order matters, as the tests expect look-ups in
// schema order and the first matching field to be named.
Collection orders()
{
    return collectionOf("orders", "Orders",
                        {{"text", "Name"}, {"number", "Boxes"}, {"price", "Total"}, {"number", "Weight"}, {"date", "Due"},
                         {"date", "Paid on"}});
}

//! A record \a uid, last changed \a minutes after a fixed hour.
Record changedAt(const std::string& uid, int minutes, bool updated = true)
{
    // Sets the update time, or with \a updated false the creation time, which is how a test gets a
    // record dated by its creation.
    Record::Make make = recordOf("orders", uid, {}).data();
    const utils::Instant at = utils::Instant{std::chrono::sys_days{std::chrono::year{2024} / 5 / 1}} + std::chrono::minutes(minutes);
    if (updated)
        make.updatedAt = at;
    else
        make.createdAt = at;
    return Record::make(std::move(make));
}

std::vector<std::string> uidsOf(const std::vector<RankedRecord>& ranked)
{
    std::vector<std::string> out;
    for (const RankedRecord& entry : ranked)
        out.push_back(entry.record.uid().toStdString());
    return out;
}

TEST(RecordRankingTest, RepeatedWordsInAnyCaseAreAskedOnceAndARecordFoundByBothScoresTwo)
{
    AskedLookups lookups;
    lookups.byWord[QStringLiteral("blue")] = {changedAt("a", 1), changedAt("b", 2)};
    lookups.byWord[QStringLiteral("box")] = {changedAt("b", 2)};
    // Four words separated by blanks and a tab come down to two look-ups: they are lower-cased,
    // repeats are dropped and the first appearance sets the order.
    const auto ranked = ::pellum::test::await(
        lookups.findRanked(orders(), std::nullopt, std::nullopt, QStringLiteral("  Blue blue\tBLUE  box ")));

    ASSERT_EQ(lookups.asked.size(), 2u);
    EXPECT_EQ(lookups.asked[0].word, QStringLiteral("blue"));
    EXPECT_EQ(lookups.asked[1].word, QStringLiteral("box"));
    EXPECT_EQ(lookups.asked[0].limit, 50);
    // b is found by both words and scores two, a by one. wordsAsked counts the distinct words, so
    // it is 2 and not 4.
    ASSERT_EQ(uidsOf(ranked), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(ranked[0].words, 2);
    EXPECT_EQ(ranked[0].wordsAsked, 2);
    EXPECT_EQ(ranked[1].words, 1);
    EXPECT_FALSE(ranked[0].numberField);
}

TEST(RecordRankingTest, ANumberIsLookedUpInEachNumberAndPriceFieldAndTheFirstFieldInSchemaOrderIsNamed)
{
    AskedLookups lookups;
    lookups.byField[QStringLiteral("Boxes")] = {changedAt("older", 1)};
    // "newer" has just a creation time, at minute 5, and must still sort ahead of "older", updated
    // at minute 1. "older" is listed under two fields but may come back once.
    lookups.byField[QStringLiteral("Total")] = {changedAt("newer", 5, false), changedAt("older", 1)};
    const auto ranked = ::pellum::test::await(lookups.findRanked(orders(), std::nullopt, 2500.0, std::nullopt));

    ASSERT_EQ(lookups.asked.size(), 3u) << "Boxes, Total and Weight; no text and no date field";
    std::vector<QString> fields;
    for (const auto& one : lookups.asked) {
        fields.push_back(one.field);
        EXPECT_FALSE(one.word);
        // The number is searched as a narrow range, 0.005 to each side, so 2500 also finds values
        // that differ by less than half a hundredth.
        EXPECT_DOUBLE_EQ(*one.min, 2499.995);
        EXPECT_DOUBLE_EQ(*one.max, 2500.005);
    }
    EXPECT_EQ(fields, (std::vector<QString>{"Boxes", "Total", "Weight"}));
    // Only a number: every entry scores one, the latest change (creation when never updated) first.
    ASSERT_EQ(uidsOf(ranked), (std::vector<std::string>{"newer", "older"}));
    EXPECT_EQ(ranked[0].numberField, QStringLiteral("Total"));
    EXPECT_EQ(ranked[1].numberField, QStringLiteral("Boxes")) << "found through two fields: the first one is named";
    EXPECT_EQ(ranked[1].words, 0);
    EXPECT_EQ(ranked[1].wordsAsked, 0);
}

TEST(RecordRankingTest, ADateCoversTheDayBeforeThroughTheDayAfterInEachDateField)
{
    AskedLookups lookups;
    lookups.byField[QStringLiteral("Paid on")] = {changedAt("paid", 1)};
    lookups.byWord[QStringLiteral("anna")] = {changedAt("paid", 1), changedAt("other", 9)};
    // The time of day is given to show that it is dropped: 10 March 15:20 searches from 9 March
    // 00:00:00 to 11 March 23:59:59.
    const utils::Instant tenthOfMarch =
        utils::Instant{std::chrono::sys_days{std::chrono::year{2024} / 3 / 10}} + 15h + 20min;
    const auto ranked = ::pellum::test::await(lookups.findRanked(orders(), tenthOfMarch, std::nullopt, QStringLiteral("Anna")));

    ASSERT_EQ(lookups.asked.size(), 3u) << "the word first, then Due and Paid on";
    EXPECT_EQ(lookups.asked[1].field, QStringLiteral("Due"));
    EXPECT_EQ(lookups.asked[2].field, QStringLiteral("Paid on"));
    EXPECT_EQ(*lookups.asked[1].start, utils::Instant{std::chrono::sys_days{std::chrono::year{2024} / 3 / 9}});
    EXPECT_EQ(*lookups.asked[1].end,
              utils::Instant{std::chrono::sys_days{std::chrono::year{2024} / 3 / 11}} + 23h + 59min + 59s);
    // "paid" scores one for the word and one for the date; "other" has the word alone, so its
    // later change, minute 9 against minute 1, does not lift it.
    ASSERT_EQ(uidsOf(ranked), (std::vector<std::string>{"paid", "other"})) << "a word and a date beat a later word alone";
    EXPECT_EQ(ranked[0].dateField, QStringLiteral("Paid on"));
}

TEST(RecordRankingTest, AtMostTenComeBack)
{
    // Fourteen hits, r0 to r13, each a minute later than the one before and all with the same
    // score, so the time alone decides and r13 to r4 remain.
    AskedLookups lookups;
    for (int i = 0; i < 14; ++i)
        lookups.byWord[QStringLiteral("cake")].push_back(changedAt("r" + std::to_string(i), i));
    const auto ranked = ::pellum::test::await(lookups.findRanked(orders(), std::nullopt, std::nullopt, QStringLiteral("cake")));
    ASSERT_EQ(ranked.size(), 10u);
    EXPECT_EQ(ranked.front().record.uid(), QStringLiteral("r13")) << "the latest change first";
    // With no date, number or query the result is empty, not a list of the latest records.
    EXPECT_TRUE(::pellum::test::await(lookups.findRanked(orders(), std::nullopt, std::nullopt, std::nullopt)).empty());
}

} // namespace
} // namespace pellum::dorvik::test
