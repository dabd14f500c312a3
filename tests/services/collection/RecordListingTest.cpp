// Record pages, counts, the full-text search and its index.

#include "services/collection/data/enums/EntitySort.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/database/service/DatabaseService.h"
#include "tests/services/collection/RecordQueryFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <nlohmann/json.hpp>


namespace pellum::test {
namespace {

using namespace collection;
using database::Value;

// Builders for records of collection c1 in workspace org-1, and readers that reduce pages and
// search hits to uids. The tests do not count on store() to fill the full-text index: those that
// search rebuild it first, with reindexAll() or reindexSearch().
class RecordListingTest : public RecordQueryTest
{
protected:
    // A value names the record it belongs to, so callers pass the same uid here and to make().
    FieldValuePtr text(const QString& entity, const QString& value)
    {
        return std::make_shared<TextFieldValue>(FieldValue::fresh(field(0), entity), value);
    }
    FieldValuePtr place(const QString& entity, double lat, double lng)
    {
        return std::make_shared<LocationValue>(FieldValue::fresh(field(8), entity), lat, lng,
                                               QStringLiteral("Somewhere"), Json());
    }
    // The result can still be changed: tests set the reference, number, review state or times on
    // it before they call store().
    Record::Make make(const QString& uid, std::int64_t created, std::vector<FieldValuePtr> values = {})
    {
        return recordData(uid, "c1", "org-1", std::move(values), created);
    }
    //! Record r1, reference "OR-7", with a value of every field of the collection.
    void storeOneOfEveryKind()
    {
        std::vector<FieldValuePtr> values;
        for (const SchemaFieldPtr& f : m_collection->fields())
            values.push_back(sampleValue(f, "r1"));
        auto m = make("r1", 1, values);
        m.reference = "OR-7";
        store(m);
    }
    QStringList pageOf(EntityQuery q) { return uidsOf(await(records().getEntities(std::move(q)))); }
    void reindexAll()
    {
        // The uids come straight from the table, so drafts, declined records and those of other
        // workspaces are indexed too. Keeping them out of the results is left to the search
        // itself.
        QSet<QString> all;
        for (const auto& row : query("SELECT uid FROM collection_records"))
            all.insert(row.at("uid").toQString());
        await(records().reindexSearch(all));
    }
    // Hits keep the order of the search, by rank or by reference. Tests that care only about which
    // records are found sort the list.
    QStringList hitsOf(const QString& text, ReviewScope scope = ReviewScope::reviewedOnly())
    {
        QStringList out;
        for (const RecordSearchHit& hit : await(records().search(text, 50, "org-1", scope)))
            out.append(hit.recordUid);
        return out;
    }
};

TEST_F(RecordListingTest, WhereConditionsComeInTheirOrderWithEveryValueBound)
{
    // The query text "abc de" covers both kinds of term: "abc" has the three characters a trigram
    // needs and goes to the full-text match, "de" is too short and becomes a LIKE.
    const auto filter = std::make_shared<TextFieldFilter>(filterCommon(field(0)), std::nullopt, QStringLiteral("ab"));
    const database::Statement where = CollectionRecordDataAccess::buildGetFilters(
        "org-1", {"c1"}, ReviewScope::withMine("u1"), {"r1"}, {filter}, QStringLiteral("abc de"));
    const std::vector<std::string> steps = {R"("organisation" = ?)", R"("deleted_on" IS NULL)", R"("reviewed" = ?)",
                                            R"("collection_records"."uid" IN (?))", R"("collection" IN (?))",
                                            "collection_record_field_values", "record_search MATCH ?",
                                            "\"content\" LIKE"};
    // Each fragment has to start after the one before it, so this checks the order of the
    // conditions as well as their presence.
    std::size_t last = 0;
    for (const std::string& step : steps) {
        const std::size_t at = where.sql.find(step);
        ASSERT_NE(at, std::string::npos) << step << " in " << where.sql;
        EXPECT_GT(at, last) << step;
        last = at;
    }
    // The values stand in the order of their conditions. The review scope binds three of them: the
    // reviewed flag, the user and the "reject" state. The match term is wrapped in double quotes
    // and the LIKE terms in percent signs.
    const std::vector<Value> args = {Value("org-1"), Value(true),           Value("u1"),    Value("reject"),
                                     Value("r1"),    Value("c1"),           Value(field(0)->uid()), Value("%ab%"),
                                     Value("\"abc\""), Value("%de%")};
    ASSERT_EQ(where.args.size(), args.size());
    for (std::size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(where.args[i], args[i]) << i;
    // The text typed by the user may appear among the bound values alone, not in the SQL.
    EXPECT_EQ(where.sql.find("abc"), std::string::npos) << "no input in the text";
}

TEST_F(RecordListingTest, EachOrderSortsByItsTerms)
{
    // b and d share their creation time and reference, so the uid has to break the tie between
    // them. b has no number and no update time, which shows where missing values go.
    auto m = make("a", 100);
    m.seqNo = 2, m.updatedAt = at(400), m.reference = "B";
    store(m);
    m = make("b", 200);
    m.reference = "A";
    store(m);
    m = make("c", 300);
    m.seqNo = 1, m.updatedAt = at(150), m.reference = "C";
    store(m);
    m = make("d", 200);
    m.seqNo = 3, m.updatedAt = at(300), m.reference = "A";
    store(m);
    // Missing values count as highest by number descending and as lowest by update time: b leads
    // the first case and closes updatedAtDesc. Ties follow the direction of the sort, so b, d
    // turns into d, b. Without a location filter "nearby" falls back to newest first, as does
    // having no sort.
    const std::vector<std::pair<std::optional<EntitySort>, QStringList>> cases = {
        {EntitySort::numberDesc, {"b", "d", "a", "c"}},    {EntitySort::createdAtAsc, {"a", "b", "d", "c"}},
        {EntitySort::createdAtDesc, {"c", "d", "b", "a"}}, {EntitySort::updatedAtAsc, {"b", "c", "d", "a"}},
        {EntitySort::updatedAtDesc, {"a", "d", "c", "b"}}, {EntitySort::referenceAsc, {"b", "d", "a", "c"}},
        {EntitySort::referenceDesc, {"c", "a", "d", "b"}}, {EntitySort::nearby, {"c", "d", "b", "a"}},
        {std::nullopt, {"c", "d", "b", "a"}},
    };
    for (const auto& [sort, expected] : cases) {
        EntityQuery q = page();
        q.sort = sort;
        EXPECT_EQ(pageOf(q), expected) << (sort ? toString(*sort).toStdString() : "none");
    }
    EntityQuery q = page();
    q.sort = EntitySort::createdAtDesc;
    q.limit = 2;
    q.offset = 1;
    // The full order is c, d, b, a; skipping one and taking two leaves d and b.
    EXPECT_EQ(pageOf(q), (QStringList{"d", "b"}));
    EXPECT_EQ(await(records().countEntities(page())), 4);
}

TEST_F(RecordListingTest, AttentionFirstPutsMyDraftsAndOpenChangesFirstNewestFirst)
{
    store(make("old", 100));
    auto draft = make("draft", 50);
    draft.reviewed = false, draft.createdByUid = "u1";
    store(draft);
    store(make("changed", 10));
    // A failed change of this user puts the record in the attention group. The change of another
    // user and the applied one below do not.
    seedChange("ch1", "changed", "u1", "failed", 500);
    store(make("theirs", 20));
    seedChange("ch2", "theirs", "u2", "pending", 900);
    store(make("settled", 30));
    seedChange("ch3", "settled", "u1", "applied", 950);

    EntityQuery q = page(ReviewScope::withMine("u1"));
    q.attentionFirst = true;
    // Within the group the time of the change counts, not the record's creation: "changed" was
    // created at 10 but its change dates from 500, so it stands before the draft from 50. The
    // others follow by creation, newest first: 100, 30, 20.
    EXPECT_EQ(pageOf(q), (QStringList{"changed", "draft", "old", "settled", "theirs"}));

    // Without a user in the scope there is no attention group.
    EntityQuery plain = page();
    EntityQuery attention = page();
    attention.attentionFirst = true;
    EXPECT_EQ(pageOf(attention), pageOf(plain));
    // The draft is outside this scope, and "changed" falls back to the end by its creation time of
    // 10.
    EXPECT_EQ(pageOf(attention), (QStringList{"old", "settled", "theirs", "changed"}));
}

TEST_F(RecordListingTest, NearbyMeasuresFromTheFirstLocationFilter)
{
    // The three places differ only in latitude, by equal steps, so swapping the starting point has
    // to reverse the order exactly.
    store(make("south", 1, {place("south", 52.50, 13.25)}));
    store(make("middle", 2, {place("middle", 52.52, 13.25)}));
    store(make("north", 3, {place("north", 52.54, 13.25)}));
    const auto fromNorth = std::make_shared<LocationFieldFilter>(filterCommon(field(8)), 52.54, 13.25, "N");
    const auto fromSouth = std::make_shared<LocationFieldFilter>(filterCommon(field(8)), 52.50, 13.25, "S");
    EntityQuery q = page();
    q.sort = EntitySort::nearby;
    q.fieldFilters = {fromNorth, fromSouth};
    // Distances are measured from the first filter in the list; the second has no say in the
    // order.
    EXPECT_EQ(pageOf(q), (QStringList{"north", "middle", "south"}));
    q.fieldFilters = {fromSouth, fromNorth};
    EXPECT_EQ(pageOf(q), (QStringList{"south", "middle", "north"}));

    // A record without coordinates in that field has no distance and comes first.
    const database::Statement order = CollectionRecordDataAccess::buildOrderingTerms(EntitySort::nearby, {fromNorth});
    // The ordering terms are run on the bare table, without the conditions a page would add, so
    // the record without a place takes part.
    const auto rows = query("SELECT uid FROM collection_records ORDER BY " + order.sql, order.args);
    EXPECT_EQ(rows.size(), 3u);
    store(make("nowhere", 4));
    const auto all = query("SELECT uid FROM collection_records ORDER BY " + order.sql, order.args);
    ASSERT_EQ(all.size(), 4u);
    // Its distance is NULL, which SQLite sorts before every number in ascending order.
    EXPECT_EQ(all.front().at("uid").toText(), "nowhere");
}

TEST_F(RecordListingTest, RecordTimeFiltersCompareCreationOrLastActivity)
{
    store(make("never-updated", 100));
    auto m = make("updated", 100);
    m.updatedAt = at(1000);
    store(m);
    const Collection c = *m_collection;
    // The flag picks the time to compare: false for the creation, true for the last activity.
    const auto created = DateSchemaField::recordTime(c, false, m_environment->environment());
    const auto updated = DateSchemaField::recordTime(c, true, m_environment->environment());
    const auto filter = [](std::shared_ptr<const DateSchemaField> f, std::optional<std::int64_t> from,
                           std::optional<std::int64_t> to) -> FieldValuePtr {
        return std::make_shared<DateFieldFilter>(filterCommon(f), from ? std::optional(at(*from)) : std::nullopt,
                                                 to ? std::optional(at(*to)) : std::nullopt);
    };
    // A record that was not updated counts with its creation time as its last activity, so it
    // matches "up to 200". Both ends belong to the range, as 100 to 100 finds both records, and a
    // filter without bounds excludes nothing.
    const std::vector<std::tuple<FieldValuePtr, QStringList>> cases = {
        {filter(updated, 500, std::nullopt), {"updated"}},
        {filter(created, 500, std::nullopt), {}},
        {filter(updated, std::nullopt, 200), {"never-updated"}},
        {filter(created, 100, 100), {"updated", "never-updated"}},
        {filter(updated, std::nullopt, std::nullopt), {"updated", "never-updated"}},
    };
    for (const auto& [f, expected] : cases) {
        EntityQuery q = page();
        q.sort = EntitySort::referenceAsc;
        q.fieldFilters = {f};
        QStringList got = pageOf(q);
        got.sort();
        QStringList want = expected;
        want.sort();
        EXPECT_EQ(got, want) << f->summary(m_environment->environment()).toStdString();
        // The count has to agree with the page, since both apply the same filter.
        EXPECT_EQ(await(records().countEntities(q)), want.size());
    }
}

TEST_F(RecordListingTest, FieldFiltersSelectThroughTheValueRows)
{
    store(make("r1", 1, {text("r1", "Blue bike")}));
    store(make("r2", 2, {text("r2", "Red car")}));
    store(make("r3", 3));
    EntityQuery q = page();
    // The last argument looks for part of the text and ignores case, so "BIKE" finds "Blue bike".
    // The one before it, used below, asks for a whole value.
    q.fieldFilters = {std::make_shared<TextFieldFilter>(filterCommon(field(0)), std::nullopt, QStringLiteral("BIKE"))};
    EXPECT_EQ(pageOf(q), (QStringList{"r1"}));
    q.fieldFilters.push_back(std::make_shared<TextFieldFilter>(filterCommon(field(0)), QStringLiteral("Red car"), std::nullopt));
    // Several filters have to hold together. r1 passes the first and r2 the second, but no record
    // passes both.
    EXPECT_EQ(pageOf(q), (QStringList{}));
    EXPECT_EQ(await(records().countEntities(q)), 0);
}

TEST_F(RecordListingTest, ShortAndLongTermsSearchBySubstringAndFullText)
{
    // The references run against the order of the uids (r1 has OR-2, r2 has OR-1), so sorting by
    // uid could not pass for sorting by reference in general.
    auto m = make("r1", 1, {text("r1", "Lamp repair xy")});
    m.reference = "OR-2";
    store(m);
    m = make("r2", 2, {text("r2", "Lamp shade")});
    m.reference = "OR-1";
    store(m);
    m = make("r3", 3, {text("r3", "Table xy")});
    m.reference = "OR-3";
    store(m);
    reindexAll();

    const std::vector<std::tuple<QString, QStringList, bool>> cases = {
        // query, hits in order, full-text score
        {"xy", {"r1", "r3"}, false},     // ordered by reference
        {"lamp xy", {"r1"}, true},       // full-text match and substring together
        {"amp", {"r1", "r2"}, true},     // trigram inside a word
        {"shade", {"r2"}, true},
        {"   ", {}, false},
        {"%_", {}, false},               // wildcards match only themselves
    };
    for (const auto& [text, expected, scored] : cases) {
        const auto hits = await(records().search(text, 10, "org-1", ReviewScope::reviewedOnly()));
        QStringList got;
        for (const auto& hit : hits) {
            got.append(hit.recordUid);
            // A score of 0 marks hits found by substring alone; as soon as one term goes through
            // the full-text match, hits carry a rank.
            EXPECT_EQ(hit.score != 0.0, scored) << text.toStdString();
            EXPECT_EQ(hit.collectionUid, "c1");
        }
        // Full-text hits come by rank, which the test does not pin; the others by reference.
        QStringList want = expected;
        if (scored) {
            got.sort();
            want.sort();
        }
        EXPECT_EQ(got, want) << text.toStdString();

        // The same text narrows a page.
        EntityQuery q = page();
        q.textQuery = text;
        QStringList listed = pageOf(q);
        listed.sort();
        // Blank text finds nothing as a search but puts no condition on a page, so all three
        // records are listed.
        QStringList all = text.trimmed().isEmpty() ? QStringList{"r1", "r2", "r3"} : want;
        all.sort();
        EXPECT_EQ(listed, all) << text.toStdString();
    }
    const auto hits = await(records().search("xy", 10, "org-1", ReviewScope::reviewedOnly()));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].reference, "OR-2");
    // The indexed content starts with the reference, followed by the record's texts.
    EXPECT_EQ(hits[0].content, "OR-2 Lamp repair xy");
    EXPECT_TRUE(hits[0].reviewed);
}

TEST_F(RecordListingTest, SearchFollowsBothScopeFormsAndTheWorkspace)
{
    store(make("mine", 1, {text("mine", "Garden chair")}));
    auto m = make("draft", 2, {text("draft", "Garden table")});
    m.reviewed = false, m.createdByUid = "u1";
    store(m);
    m = make("declining", 3, {text("declining", "Garden bench")});
    // This record contains "Garden" and is indexed, yet it appears in none of the scopes below
    // because its rejection is pending.
    m.pendingReview = PendingReview::reject;
    store(m);
    store(make("changed", 4, {text("changed", "Garden hose")}));
    seedChange("ch", "changed", "u1", "pending", 10);
    Record::Make other = recordData("elsewhere", "c1", "org-2", {text("elsewhere", "Garden gnome")}, 5);
    store(other);
    reindexAll();
    // "changed" is a reviewed record with an open change by u1, so it shows in the reviewed scopes
    // and in ownPending, but not among the unreviewed ones. The record of org-2 is missing from
    // all of them.
    const std::vector<std::pair<ReviewScope, QStringList>> cases = {
        {ReviewScope::reviewedOnly(), {"changed", "mine"}},
        {ReviewScope::withMine("u1"), {"changed", "draft", "mine"}},
        {ReviewScope::unreviewedMine("u1"), {"draft"}},
        {ReviewScope::ownPending("u1", "org-1"), {"changed", "draft"}},
    };
    for (const auto& [scope, expected] : cases) {
        QStringList got = hitsOf("garden", scope);
        got.sort();
        EXPECT_EQ(got, expected) << scope.toString().toStdString();
        EntityQuery q = page(scope);
        q.textQuery = "garden";
        QStringList listed = pageOf(q);
        listed.sort();
        EXPECT_EQ(listed, expected) << scope.toString().toStdString();
    }
}

TEST_F(RecordListingTest, TheIndexHoldsEveryContentPart)
{
    storeOneOfEveryKind();
    await(records().reindexSearch({"r1"}));
    const QString content = indexed("r1");
    // The day is worked out in the machine's own zone, as the index does, so the test holds
    // wherever it runs.
    const QDate day = QDateTime::fromSecsSinceEpoch(1700003600).toLocalTime().date();
    for (const QString& part : {QStringLiteral("OR-7"), QStringLiteral("hello 0"), QStringLiteral("o1"),
                                QStringLiteral("o2"), QStringLiteral("Main Street 0"), day.toString(Qt::ISODate),
                                QStringLiteral("Anna"), QStringLiteral("+49 30 5550"), QStringLiteral("anna@example.org"),
                                QStringLiteral("+49 30 1234"), QStringLiteral("Ben Ito"), QStringLiteral("ben@example.org"),
                                QStringLiteral("+1 555 0101"), QStringLiteral("Cleo Park"), QStringLiteral("+1 555 0202")})
        EXPECT_TRUE(content.contains(part)) << part.toStdString() << " in " << content.toStdString();
    // The reference comes first, separated from the rest by a space.
    EXPECT_TRUE(content.startsWith("OR-7 "));
    // Contact and member uids are not indexed, only what they name.
    const QStringList words = content.split(QLatin1Char(' '));
    // Compared word by word, because a short uid might also occur inside a longer word of the
    // content.
    for (const char* uid : {"c1", "c2", "u1", "u2"})
        EXPECT_FALSE(words.contains(QString::fromLatin1(uid))) << uid;
    // Anna appears by her contact value and her place in the contacts list.
    EXPECT_EQ(content.count("Anna"), 2);

    // A contact's phone number finds the record that names the contact.
    EXPECT_EQ(hitsOf("5550"), (QStringList{"r1"}));
}

TEST_F(RecordListingTest, TheIndexKeepsItsPartsInOrderForOneRecordOrManyHoweverManyFieldsTheWorkspaceHas)
{
    storeOneOfEveryKind();
    // One record is rewritten with each value joined with its field; from
    // kSearchListsFrom records on, through lists of the fields of each type.
    const QSet<QString> one{"r1"};
    // r1 and kSearchListsFrom further records make one more than the threshold, so this set takes
    // the second form.
    QSet<QString> many = one;
    for (int i = 0; i < CollectionRecordDataAccess::kSearchListsFrom; ++i) {
        const QString uid = QStringLiteral("n%1").arg(i);
        store(make(uid, 2 + i, {text(uid, "Filler")}));
        many.insert(uid);
    }
    // The parts come kind by kind, each kind in the order of the record's fields, and are
    // shown as they stand in a search hit.
    const QString day = QDateTime::fromSecsSinceEpoch(1700003600).toLocalTime().date().toString(Qt::ISODate);
    const QString expected = "OR-7 hello 0 o1 o2 o1 o2 Main Street 0 " + day
                             + " Anna +49 30 5550 anna@example.org Ben Ito ben@example.org +1 555 0101 Anna +49 30 5550 "
                               "anna@example.org +49 30 1234 Ben Ito Cleo Park ben@example.org +1 555 0101 +1 555 0202";
    // Runs both forms and expects the same text from each. It is called again once the workspace
    // has grown, when foreign fields must not disturb the content or its order.
    const auto check = [&](const char* when) {
        for (const QSet<QString>& uids : {one, many}) {
            await(records().reindexSearch(uids));
            EXPECT_EQ(indexed("r1").toStdString(), expected.toStdString()) << when << ", " << uids.size() << " records";
            if (uids.contains("n0")) {
                // A record without a reference starts with its first text, with no space in front.
                EXPECT_EQ(indexed("n0").toStdString(), "Filler") << when;
            }
        }
    };
    check("the record's collection alone");
    // A hundred more collections, each with a field of every kind, none of them the record's.
    for (int copy = 0; copy < 100; ++copy) {
        const QString uid = QStringLiteral("many-%1").arg(copy);
        storeCollection(makeCollection(uid, "org-1", everyKindOfField(uid)));
    }
    check("a hundred more collections");

    // Both forms read the values by their record alone: listed, looking each field of a
    // type up among them would cost a lookup per field of the workspace.
    for (const QSet<QString>& uids : {one, many}) {
        // The first statement clears the old rows and the second writes the new ones, so the plan
        // of the second is the one to look at.
        const auto statements = CollectionRecordDataAccess::searchRewrite(uids);
        ASSERT_EQ(statements.size(), 2u);
        int valueReads = 0;
        int fieldLookups = 0;
        // The plan has one row per step. v and f are the aliases of the values and the fields in
        // the statement, and their steps are recognised by them.
        for (const auto& row : query("EXPLAIN QUERY PLAN " + statements[1].sql, statements[1].args)) {
            const std::string step = row.at("detail").toQString().toStdString();
            if (step.find(" v USING") != std::string::npos) {
                ++valueReads;
                // "(entity=?)" means that the index is searched by the record alone, with no field
                // beside it.
                EXPECT_NE(step.find("(entity=?)"), std::string::npos) << step;
            }
            fieldLookups += step.find("SEARCH f USING") != std::string::npos;
        }
        EXPECT_EQ(valueReads, 14) << uids.size();
        // For a single record 13 of the value reads look up their field by a join. The form for
        // many records takes the fields from lists and makes no such lookup.
        EXPECT_EQ(fieldLookups, uids.size() == 1 ? 13 : 0) << uids.size();
    }
}

TEST_F(RecordListingTest, ReindexingADeletedRecordDropsItsRowAndAnEmptyOneGetsItsReference)
{
    auto m = make("gone", 1, {text("gone", "Old thing")});
    store(m);
    auto bare = make("bare", 2);
    bare.reference = "OR-9";
    store(bare);
    store(make("empty", 3));
    await(records().reindexSearch({"gone", "bare", "empty"}));
    EXPECT_EQ(indexed("gone"), "Old thing");
    EXPECT_EQ(indexed("bare"), "OR-9");
    EXPECT_EQ(indexed("empty"), "");
    // The record is marked as deleted behind the repository's back, so its row in the index stays
    // until the next reindexing drops it.
    query("UPDATE collection_records SET deleted_on = 5 WHERE uid = 'gone'");
    await(records().reindexSearch({"gone"}));
    EXPECT_EQ(indexed("gone"), "<none>");
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search").toInt(), 2);
    // The repeated uid does no harm: one row goes and that of "empty" is left.
    await(records().deleteSearch({"bare", "bare"}));
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search").toInt(), 1);
    // A list that is not a JSON array adds nothing and fails nothing.
    query("INSERT INTO collection_record_field_values (entity, field, list, created_at) VALUES ('empty', ?, '[oops', 0)",
          {Value(field(5)->uid())});
    await(records().reindexSearch({"empty"}));
    EXPECT_EQ(indexed("empty"), "");
    // Empty lists are accepted and must not be taken to mean every record; the row count below
    // would show it.
    await(records().reindexSearch({}));
    await(records().deleteSearch({}));
    EXPECT_EQ(scalar("SELECT count(*) FROM record_search").toInt(), 1);
}

TEST_F(RecordListingTest, ADateIsIndexedByTheLocalDayTheScreensShow)
{
    const ScopedTimeZone tokyo("UTC-9");
    const auto dayField = readField(fieldJson("date", "Due", 0, Json::parse(R"({"dateType":"date"})")));
    const Collection c = makeCollection("c-1", "org-1", {dayField});
    storeCollection(c);
    // Local midnight of 5 March 2024, nine hours east of UTC: 4 March 15:00 in UTC.
    const utils::Instant midnight = at(QDateTime(QDate(2024, 3, 5), QTime(0, 0)).toSecsSinceEpoch());
    // Makes sure the zone is in effect before anything rests on it: midnight in UTC would be
    // 1709596800, which is 32400 seconds later.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(midnight.time_since_epoch()).count(), 1709564400);
    const auto value = std::make_shared<DateFieldValue>(FieldValue::fresh(dayField, "due"), midnight);
    ASSERT_EQ(value->display(m_environment->environment()), "05/03/2024");
    store(recordData("due", "c-1", "org-1", {value}, 1));
    await(records().reindexSearch({"due"}));
    // The index holds the ISO form whatever the screens show, but the day is the local one. Taken
    // in UTC it would be 4 March.
    EXPECT_EQ(indexed("due"), "2024-03-05");
    EXPECT_EQ(hitsOf("2024-03-05"), (QStringList{"due"}));
    EXPECT_EQ(hitsOf("2024-03-04"), (QStringList{}));
}

TEST_F(RecordListingTest, UidListsGoToSqliteInChunks)
{
    storeBulk(40000);
    std::vector<std::size_t> bound;
    // The observer notes how many values each statement binds. It refers to the local vector, so
    // it is taken off again at the end of the test.
    m_database->database().connection().setStatementObserver(
        [&](const database::Statement& s) { bound.push_back(s.args.size()); });
    const auto uids = [](int n) {
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out.append(QStringLiteral("bulk-%1").arg(i));
        return out;
    };
    // A record outside every list keeps its row throughout.
    await(records().reindexSearch({"bulk-40000"}));
    // The rows to replace go in one statement, whatever the length (the uid is no index of
    // the full-text table: each statement reads all of it); the new rows one per chunk.
    const std::vector<std::pair<int, std::size_t>> cases = {{200, 2}, {201, 3}, {39999, 201}};
    // One statement removes the old rows and one per 200 uids adds the new: 200 gives 1 + 1, 201
    // gives 1 + 2, and 39999 gives 1 + 200.
    for (const auto& [n, statements] : cases) {
        const QStringList list = uids(n);
        // The first pass adds the rows and the second replaces them. The count stays at n + 1, so
        // rewriting leaves no duplicates.
        for (int twice = 0; twice < 2; ++twice) {
            bound.clear();
            await(records().reindexSearch(QSet<QString>(list.begin(), list.end())));
            EXPECT_EQ(bound.size(), statements) << n;
            EXPECT_EQ(scalar("SELECT count(*) FROM record_search").toInt(), n + 1);
            // This holds for the removal too, which covers up to 39999 uids in a single statement
            // and so cannot bind them one by one.
            for (std::size_t b : bound)
                EXPECT_LE(b, 200u);
        }
        bound.clear();
        await(records().deleteSearch(list));
        EXPECT_EQ(bound.size(), 1u) << n;
        EXPECT_EQ(scalar("SELECT count(*) FROM record_search").toInt(), 1);
        EXPECT_EQ(scalar("SELECT record_uid FROM record_search").toQString(), QStringLiteral("bulk-40000"));

        EntityQuery q = page();
        q.entityUids = list;
        bound.clear();
        EXPECT_EQ(await(records().countEntities(q)), n);
        ASSERT_EQ(bound.size(), 1u);
        // The count stays a single statement for any length of list. The bound leaves a little
        // room above 200 for the values of the other conditions.
        EXPECT_LE(bound.front(), 210u);
        q.limit = 3;
        q.sort = EntitySort::createdAtAsc;
        // The bulk records were created in the order of their numbers, so the first three of the
        // list come first.
        EXPECT_EQ(pageOf(q), (QStringList{"bulk-1", "bulk-2", "bulk-3"}));
    }
    m_database->database().connection().setStatementObserver(nullptr);
}

TEST_F(RecordListingTest, AVisibleRecordIsOneTheScopeShowsAndNotDeleted)
{
    auto draft = make("draft", 1);
    draft.reviewed = false, draft.createdByUid = "u1";
    store(draft);
    auto gone = make("gone", 2);
    gone.deletedOn = at(3);
    store(gone);
    store(recordData("other-org", "c1", "org-2", {}, 4));
    // The same draft is hidden or shown by the scope alone: reviewedOnly() leaves it out, and its
    // creator's scope lets it through.
    EXPECT_FALSE(await(records().getVisibleByUid("draft", ReviewScope::reviewedOnly())));
    EXPECT_TRUE(await(records().getVisibleByUid("draft", ReviewScope::withMine("u1"))));
    // Deletion outweighs the scope, which would otherwise show this record.
    EXPECT_FALSE(await(records().getVisibleByUid("gone", ReviewScope::withMine("u1"))));
    // No workspace condition.
    const auto found = await(records().getVisibleByUid("other-org", ReviewScope::reviewedOnly()));
    // Has to hold before the optional is read in the next check.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->organisationId(), "org-2");
}

} // namespace
} // namespace pellum::test
