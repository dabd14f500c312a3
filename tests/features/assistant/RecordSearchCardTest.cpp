// What a record search's results card shows: the fields of its rows and table, the table's
// column widths, and its rows loaded once, or its failure.
#include "features/assistant/state/RecordSearchCardState.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "tests/services/dorvik/FakeRecordLookups.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace record_search_card_test {

using collection::FieldType;
using dorvik::varnel::test::makeField;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

//! A collection of \a count text fields "t0".."t<count-1>", "t0" its primary field.
collection::Collection textCollection(int count, bool withPrimary = true)
{
    collection::Collection::Make make;
    const QString uid = QStringLiteral("notes");
    make.uid = uid;
    make.organisation = QStringLiteral("org");
    make.name = QStringLiteral("Notes");
    make.prefix = QStringLiteral("NOT");
    for (int i = 0; i < count; ++i)
        make.fields.push_back(makeField(FieldType::text, QStringLiteral("t%1").arg(i), uid, i, QStringLiteral("T%1").arg(i)));
    if (withPrimary)
        make.primaryFieldUid = QStringLiteral("t0");
    return collection::Collection::make(std::move(make));
}

//! A record of \a collection holding \a text in each field of \a uids ("" for an empty value).
collection::Record recordWith(const collection::Collection& collection, const char* uid,
                              const std::vector<std::pair<QString, QString>>& values)
{
    collection::Record::Make make;
    make.collection = collection.uid();
    const QString recordUid = QString::fromLatin1(uid);
    make.uid = recordUid;
    make.organisationId = QStringLiteral("org");
    for (const auto& [fieldUid, text] : values) {
        for (const collection::SchemaFieldPtr& field : collection.fields()) {
            if (field->uid() == fieldUid)
                make.values.push_back(std::make_shared<collection::TextFieldValue>(
                    collection::FieldValue::fresh(field, recordUid), text));
        }
    }
    return collection::Record::make(std::move(make));
}

QStringList uidsOf(const std::vector<collection::SchemaFieldPtr>& fields)
{
    QStringList out;
    for (const auto& field : fields)
        out << field->uid();
    return out;
}

TEST(RecordSearchFields, ShowsFilteredFieldsFirstAndOnlyFieldsARecordHolds)
{
    const collection::CollectionEnvironment environment;
    const collection::Collection notes = textCollection(10);
    const std::vector<collection::Record> records{
        recordWith(notes, "r1", {{"t0", "title"}, {"t1", "a"}, {"t2", ""}, {"t3", "b"}, {"t5", "c"}}),
        recordWith(notes, "r2", {{"t4", "d"}, {"t6", "e"}, {"t7", "f"}, {"t8", "g"}, {"t9", "h"}}),
    };
    const struct
    {
        QStringList filtered;
        QStringList shown;
        QStringList columns;
    } cases[] = {
        // No filter: collection order, without the primary field and the empty t2.
        {{}, {"t1", "t3", "t4", "t5", "t6", "t7", "t8", "t9"}, {"t1", "t3", "t4", "t5"}},
        // Two filtered fields first, then two others: four columns.
        {{"t7", "t4"}, {"t4", "t7", "t1", "t3", "t5", "t6", "t8", "t9"}, {"t4", "t7", "t1", "t3"}},
        // Six filtered fields that hold values: those six only.
        {{"t1", "t3", "t4", "t5", "t6", "t7"}, {"t1", "t3", "t4", "t5", "t6", "t7", "t8", "t9"},
         {"t1", "t3", "t4", "t5", "t6", "t7"}},
        // Six filtered of which two are empty: the four others, then two unfiltered fields.
        {{"t1", "t2", "t3", "t0", "t4", "t5"}, {"t1", "t3", "t4", "t5", "t6", "t7", "t8", "t9"},
         {"t1", "t3", "t4", "t5", "t6", "t7"}},
    };
    for (const auto& c : cases) {
        const auto shown = RecordSearchFields::shownFields(notes, records, c.filtered, environment);
        EXPECT_EQ(uidsOf(shown), c.shown) << c.filtered.join(',').toStdString();
        EXPECT_EQ(uidsOf(RecordSearchFields::tableColumns(shown, int(c.filtered.size()))), c.columns)
            << c.filtered.join(',').toStdString();
    }
    EXPECT_TRUE(RecordSearchFields::shownFields(notes, {}, {}, environment).empty()) << "no record: no field";
    EXPECT_EQ(RecordSearchFields::valueOf(records[0], *notes.fields()[2], environment), nullptr) << "an empty value";
    EXPECT_NE(RecordSearchFields::valueOf(records[0], *notes.fields()[1], environment), nullptr);
    EXPECT_EQ(RecordSearchFields::valueOf(records[1], *notes.fields()[1], environment), nullptr) << "no value";
}

TEST(RecordSearchFields, TheLastColumnTakesTheSpareWidthOrTheTableScrolls)
{
    const QString c = QStringLiteral("x");
    const std::vector<collection::SchemaFieldPtr> columns{
        makeField(FieldType::person, "p", c, 0, "P"), makeField(FieldType::text, "t", c, 1, "T"),
        makeField(FieldType::date, "d", c, 2, "D")};
    const struct
    {
        qreal available;
        std::vector<qreal> widths;
        qreal width;
        bool scrolls;
    } cases[] = {
        // 200 + 180 + 220 + 130 = 730 beside a 48 send column.
        {900, {200, 180, 220, 252}, 852, false},
        {778, {200, 180, 220, 130}, 730, false},
        {600, {200, 180, 220, 130}, 730, true},
    };
    for (const auto& k : cases) {
        const RecordTableLayout layout = RecordSearchFields::tableLayout(columns, k.available);
        EXPECT_EQ(layout.widths, k.widths) << k.available;
        EXPECT_EQ(layout.width, k.width) << k.available;
        EXPECT_EQ(layout.scrolls, k.scrolls) << k.available;
    }
    const struct
    {
        FieldType type;
        qreal width;
    } kinds[] = {{FieldType::multiPerson, 180}, {FieldType::contact, 180}, {FieldType::file, 180},
                 {FieldType::multiSelect, 180}, {FieldType::location, 220}, {FieldType::price, 130},
                 {FieldType::boolean, 130},     {FieldType::status, 130}};
    for (const auto& k : kinds)
        EXPECT_EQ(RecordSearchFields::columnWidth(k.type), k.width) << int(k.type);
}

//! Lookups whose record fetches fail.
class FailingLookups final : public dorvik::RecordLookups
{
public:
    Future<std::vector<dorvik::RankedRecord>> findRanked(collection::Collection, std::optional<utils::Instant>,
                                                         std::optional<double>, std::optional<QString>) override
    {
        return Future<std::vector<dorvik::RankedRecord>>::ready({});
    }
    Future<std::vector<collection::Record>> fetchRecords(collection::Collection, std::vector<collection::FieldValuePtr>,
                                                         std::optional<QString>, int, int) override
    {
        return Future<std::vector<collection::Record>>::failed(std::make_exception_ptr(std::runtime_error("disk")));
    }
    Future<int> countRecords(collection::Collection, std::vector<collection::FieldValuePtr>, std::optional<QString>) override
    {
        return Future<int>::ready(40);
    }
    Future<std::map<QString, int>> countPins(collection::Collection, std::vector<collection::SchemaFieldPtr>) override
    {
        return Future<std::map<QString, int>>::ready({});
    }
};

dorvik::RecordSearch searchOver(std::shared_ptr<dorvik::RecordLookups> lookups)
{
    return ::pellum::test::await(dorvik::RecordSearch::create(std::make_shared<dorvik::KnownRecords>(), std::move(lookups),
                                                              textCollection(3), "all", {}, {}, "s1", std::nullopt));
}

TEST(RecordSearchCard, LoadsItsRowsOnceOrStartsWithThoseTheSearchLoaded)
{
    const collection::Collection notes = textCollection(3);
    for (const int count : {3, 5, 6, 40}) {
        auto lookups = std::make_shared<dorvik::test::FakeRecordLookups>();
        for (int i = 0; i < count; ++i)
            lookups->records.push_back(recordWith(notes, qPrintable(QStringLiteral("r%1").arg(i)), {{"t1", "x"}}));
        dorvik::RecordSearch search = searchOver(lookups);
        RecordSearchCardState card(search);
        EXPECT_EQ(card.phase(), RecordSearchCardState::Phase::loading) << count;
        EXPECT_EQ(card.loadingHeight(), 52.0 * std::min(count, 5)) << count;
        EXPECT_EQ(card.moreCount(), 0) << "no show-more row while loading";
        ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::loaded; })) << count;
        EXPECT_EQ(card.records().size(), std::size_t(std::min(count, 5))) << count;
        EXPECT_EQ(card.moreCount(), std::max(0, count - 5)) << count;

        // A second card of the same search finds its rows loaded and runs no query.
        const std::size_t fetches = lookups->fetches.size();
        RecordSearchCardState again(search);
        EXPECT_EQ(again.phase(), RecordSearchCardState::Phase::loaded);
        EXPECT_EQ(again.records().size(), card.records().size());
        settle();
        EXPECT_EQ(lookups->fetches.size(), fetches);
    }
}

TEST(RecordSearchCard, AFailedLoadShowsTheFailureAndNoShowMoreRow)
{
    RecordSearchCardState card(searchOver(std::make_shared<FailingLookups>()));
    ASSERT_TRUE(spinUntil([&] { return card.phase() == RecordSearchCardState::Phase::failed; }));
    EXPECT_TRUE(card.records().empty());
    EXPECT_EQ(card.moreCount(), 0);

    // A load that ends after the card went away changes nothing (and does not crash).
    auto gone = std::make_unique<RecordSearchCardState>(searchOver(std::make_shared<FailingLookups>()));
    gone.reset();
    settle();
}

} // namespace record_search_card_test
} // namespace pellum::assistant::test
