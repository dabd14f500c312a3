// The record queries on a store of 10,000 records with members and contacts, each case
// printed with its statements, their parameters and the records it matched. The
// database stays in the build folder (record_queries/app.sqlite) to be read with sqlite3.

#include "services/collection/data/enums/EntitySort.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/database/service/DatabaseService.h"
#include "tests/services/collection/RecordQueryFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdio>
#include <functional>

namespace pellum::test {
namespace {

using namespace collection;
using database::Value;

constexpr int kSeenRecords = 10000;

// Fixture that fills a database by plain SQL, runs queries through seen() and keeps each answer
// under its case name. The test first runs all cases and then checks some of the answers, so a
// failed check does not cut the printout short.
class RecordQueriesSeenTest : public RecordQueryTest
{
protected:
    // Has a side effect: it empties the folder before returning it, so rows of an earlier run
    // cannot collide with the new ones. Calling it while the database is open would delete the
    // files in use.
    QString databaseDirectory() override
    {
        const QString dir = QStringLiteral(PELLUM_COLLECTION_BINARY_DIR) + QStringLiteral("/record_queries");
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        return dir;
    }

    //! The 10,000 records of c1 and their values, written in a few statements.
    void seedStore()
    {
        const std::string n = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                              + std::to_string(kSeenRecords) + ") ";
        const std::string uid = "printf('rec-%05d', i)";
        // Every rule hangs on i, so expected results can be worked out by hand. Multiples of 10
        // are drafts, and being even they were all created by u2: a scope of u1 sees none of them
        // and is left with 9,000 records. Multiples of 97 have no number, and multiples of 3 were
        // changed two hours after they were created.
        query(n + "INSERT INTO collection_records (uid, seq_no, reference, organisation, collection, created_at, "
                  "updated_at, created_by, reviewed, chats) SELECT " + uid
              + ", CASE WHEN i % 97 = 0 THEN NULL ELSE i END, 'OR-' || i, 'org-1', 'c1', 1700000000 + i * 600, "
                "CASE WHEN i % 3 = 0 THEN 1700000000 + i * 600 + 7200 END, CASE WHEN i % 2 THEN 'u1' ELSE 'u2' END, "
                "i % 10 <> 0, json_array(json_object('room_id', '!room-' || (i % 50), 'event_id', '$ev-' || i, "
                "'team_member_uid', 'u1', 'created_at', '2024-01-01T00:00:00.000Z', 'updated_at', NULL)) FROM n");
        // Writes one field's value for all records that meet the condition; the default "1" takes
        // every record. Column, expression and condition are pasted into the SQL and may use i,
        // while the field's uid is bound as a parameter.
        const auto values = [&](const SchemaFieldPtr& f, const char* column, const std::string& expression,
                                const char* where = "1") {
            query(n + "INSERT INTO collection_record_field_values (entity, field, " + column + ") SELECT " + uid
                      + ", ?, " + expression + " FROM n WHERE " + where,
                  {Value(f->uid())});
        };
        values(field(0), "string",
               "'Order ' || i || ' for ' || (CASE i % 5 WHEN 0 THEN 'Nairobi' WHEN 1 THEN 'Mombasa' WHEN 2 THEN "
               "'Kisumu' WHEN 3 THEN 'Nakuru' ELSE 'Eldoret' END)");
        values(field(1), "number", "i % 1000");
        values(field(4), "string", "CASE WHEN i % 2 THEN 'o1' ELSE 'o2' END");
        values(field(5), "list", "json_array('o' || (i % 3), 'old_' || (i % 7))", "i % 4 = 0");
        // Date-only values at local midnight nine hours east: 15:00 of the day before in UTC.
        values(field(7), "date", "1704067200 - 9 * 3600 + (i % 365) * 86400");
        // Latitudes rise by 0.001 with i % 100. The point used for the nearby query, -1.25, is
        // that of i % 100 = 30: -1.28 + 0.030.
        values(field(8), "json",
               "json_object('latitude', -1.28 + (i % 100) * 0.001, 'longitude', 36.82, 'address', 'Street ' || i)",
               "i % 2 = 0");
        values(field(9), "json",
               "json_object('files', json_array(json_object('name', 'a.png', 'path', 'org-1/c1/' || printf('rec-%05d', "
               "i) || '/a.png', 'fileType', CASE WHEN i % 11 = 0 THEN 'video' ELSE 'image' END)))",
               "i % 5 = 0");
        values(field(10), "string", "'c1'", "i % 100 = 1");
        values(field(11), "list", "json_array('c2', 'c1')", "i % 250 = 3");
        values(field(12), "string", "CASE WHEN i % 2 THEN 'u1' ELSE 'u2' END", "i % 3 = 0");
        // Multiples of 500 are also multiples of 10, so all holders of this field are drafts of u2
        // and lie outside the scope of u1.
        values(field(13), "list", "json_array('u1', 'u2')", "i % 500 = 0");
    }

    //! Runs \a body, printing the statements it sends (the per-record value reads of the
    //! mapping left out) and what it answers.
    void seen(const char* name, const std::function<QStringList()>& body)
    {
        std::vector<database::Statement> statements;
        // The observer refers to the local list of statements, so it is taken off again right
        // after the body has run. Reads made while printing or by later queries do not end up in
        // this list.
        m_database->database().connection().setStatementObserver([&](const database::Statement& s) {
            if (s.sql.find("FROM \"collection_record_field_values\" WHERE \"entity\" = ? ORDER BY") == std::string::npos)
                statements.push_back(s);
        });
        const QStringList answer = body();
        m_database->database().connection().setStatementObserver(nullptr);
        std::printf("== %s\n", name);
        for (const auto& s : statements) {
            std::string params;
            for (std::size_t i = 0; i < s.args.size() && i < 12; ++i)
                params += (i ? ", " : "") + database::toDebugString(s.args[i]);
            if (s.args.size() > 12)
                params += ", ... (" + std::to_string(s.args.size()) + " in all)";
            std::printf("   SQL: %s\n   params: [%s]\n", s.sql.c_str(), params.c_str());
        }
        std::printf("   statements: %zu; answer (%lld): %s\n", statements.size(), static_cast<long long>(answer.size()),
                    answer.mid(0, 12).join(", ").toStdString().c_str());
        // The checks at the end look answers up by this name. The text must match exactly, because
        // operator[] on the map gives an empty list for an unknown name instead of failing.
        m_answers[name] = answer;
    }

    std::map<std::string, QStringList> m_answers;
};

QStringList uidsOfHits(const std::vector<RecordSearchHit>& hits)
{
    QStringList out;
    for (const auto& h : hits)
        out.append(h.recordUid);
    return out;
}

// A QHash has no fixed order, so the lines are sorted to print the same way in each run.
QStringList numbers(const QHash<QString, int>& counts)
{
    QStringList out;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out.append(it.key() + "=" + QString::number(it.value()));
    out.sort();
    return out;
}

TEST_F(RecordQueriesSeenTest, EveryQueryOnTenThousandRecords)
{
    // In this POSIX notation the sign is reversed: UTC-9 lies nine hours east of UTC. It is set
    // before the search index is built, because the index holds dates as the local day shown.
    const ScopedTimeZone east("UTC-9");
    seedStore();
    QSet<QString> all;
    for (const auto& row : query("SELECT uid FROM collection_records"))
        all.insert(row.at("uid").toQString());
    ASSERT_EQ(all.size(), kSeenRecords);
    // The rows were inserted by SQL, past the repository, so their search texts have to be built
    // before any search can find them.
    await(records().reindexSearch(all));
    const ReviewScope mine = ReviewScope::withMine("u1");
    const auto filterOf = [&](int index) { return filterCommon(field(index)); };

    seen("page: numberDesc, attention first, WithMine", [&] {
        EntityQuery q = page(mine);
        q.sort = EntitySort::numberDesc, q.attentionFirst = true, q.limit = 25;
        return uidsOf(await(records().getEntities(q)));
    });
    // Record 111 shows that the conditions can meet: it is odd, so its option is o1; 111 % 1000
    // lies between 100 and 900; it is an odd multiple of 3, so its person is u1; its date is day
    // 111 of 200; and its text reads "Order 111 for Mombasa".
    EntityQuery five = page(mine);
    five.fieldFilters = {
        std::make_shared<TextFieldFilter>(filterOf(0), std::nullopt, QStringLiteral("order")),
        std::make_shared<SelectFieldFilter>(filterOf(4), QStringLiteral("o1"), std::nullopt),
        std::make_shared<DateFieldFilter>(filterOf(7), at(1704067200), at(1704067200 + 200 * 86400)),
        std::make_shared<NumberFieldFilter>(filterOf(1), std::nullopt, 100.0, 900.0),
        std::make_shared<PersonFieldFilter>(filterOf(12), QStringLiteral("u1"), std::nullopt),
    };
    five.textQuery = "Mombasa";
    five.sort = EntitySort::numberDesc, five.limit = 25;
    seen("page: five filters and a search term", [&] { return uidsOf(await(records().getEntities(five))); });
    seen("count: five filters and a search term",
         [&] { return QStringList{QString::number(await(records().countEntities(five)))}; });
    seen("page: nearby a place", [&] {
        EntityQuery q = page();
        q.fieldFilters = {std::make_shared<LocationFieldFilter>(filterOf(8), -1.25, 36.82, QStringLiteral("Here"))};
        q.sort = EntitySort::nearby, q.limit = 5;
        return uidsOf(await(records().getEntities(q)));
    });
    // The range starts 6,000,000 - 86,400 = 5,913,600 seconds after the first timestamp. An
    // updated_at lies i * 600 + 7200 seconds after it, so it falls in the range from i = 9844 on.
    seen("page: changed in the last day of the range", [&] {
        EntityQuery q = page();
        q.fieldFilters = {std::make_shared<DateFieldFilter>(filterCommon(DateSchemaField::recordTime(*m_collection, true, m_environment->environment())),
                                                            at(1700000000 + kSeenRecords * 600 - 86400), std::nullopt)};
        q.sort = EntitySort::updatedAtDesc, q.limit = 5;
        return uidsOf(await(records().getEntities(q)));
    });
    // 100 records name c1 in the single contact field and 40 in the list, none of them a draft.
    // These 140 stay below the limit of 500, so the full comparison further down is not cut off.
    seen("search: a contact's phone number",
         [&] { return uidsOfHits(await(records().search("+49 30 5550", 500, "org-1", mine))); });
    seen("search: the shown day of a date",
         [&] { return uidsOfHits(await(records().search("2024-03-05", 50, "org-1", mine))); });
    seen("search: a short term", [&] { return uidsOfHits(await(records().search("Ki 7", 5, "org-1", mine))); });
    seen("linkedToContacts c1, limit 5",
         [&] { return uidsOf(await(records().linkedToContacts("c1", {"c1"}, 5, "org-1", mine))); });
    // The ids run from $ev-7 to $ev-3500 in steps of 7, but the room holds the records with i % 50
    // = 7. Both hold for 7, 357 and so on up to 3157, which makes ten records.
    seen("linkedToEvents: 500 event ids in !room-7", [&] {
        QStringList ids;
        for (int i = 1; i <= 500; ++i)
            ids.append(QStringLiteral("$ev-%1").arg(i * 7));
        return uidsOf(await(records().linkedToEvents("c1", ids, "org-1", "!room-7", mine)));
    });
    seen("linkedToRoom !room-7, limit 5",
         [&] { return uidsOf(await(records().linkedToRoom("c1", 5, "org-1", "!room-7", mine))); });
    seen("heldOptionValues of the multi-select", [&] {
        QStringList held = await(records().heldOptionValues("c1", field(5)->uid(), "org-1", mine)).values();
        held.sort();
        return held;
    });
    seen("countHolding", [&] {
        return numbers(await(records().countHolding("c1", {field(0)->uid(), field(8)->uid(), field(13)->uid()}, "org-1", mine)));
    });
    seen("countHoldingOption old_3", [&] {
        return QStringList{QString::number(await(records().countHoldingOption("c1", field(5)->uid(), "old_3", "org-1", mine)))};
    });
    seen("holdingMisfitFiles (image field)", [&] {
        QStringList misfits = await(records().holdingMisfitFiles(
                                        "c1", std::static_pointer_cast<const FileSchemaField>(field(9)), "org-1", mine))
                                  .values();
        misfits.sort();
        return misfits;
    });
    seen("countPositioned", [&] { return numbers(await(records().countPositioned("c1", {field(8)->uid()}, "org-1", mine))); });
    seen("needingRefill: lacking a contact or holding old_6", [&] {
        return uidsOf(await(records().needingRefill({field(10)->uid()}, "c1", "org-1", mine, {{field(5)->uid(), {"old_6"}}})));
    });
    seen("referencedFilePaths under rec-00005",
         [&] { return await(records().referencedFilePaths("org-1", "org-1/c1/rec-00005/")).values(); });
    seen("getVisibleByUid rec-00010 (a draft of u2)", [&] {
        const auto r = await(records().getVisibleByUid("rec-00010", mine));
        return r ? QStringList{r->uid()} : QStringList{};
    });

    // The contact c1 has the phone +49 30 5550: the records naming it are found by it.
    QStringList naming;
    // Works out the expected records without the search, repeating the visibility rule of the
    // scope in SQL. The quotes around c1 in the LIKE pattern keep longer ids that begin with c1
    // from matching.
    for (const auto& row : query("SELECT DISTINCT v.entity FROM collection_record_field_values v JOIN collection_records r "
                                 "ON r.uid = v.entity WHERE (v.string = 'c1' OR v.list LIKE '%\"c1\"%') AND "
                                 "(r.reviewed = 1 OR r.created_by = 'u1')"))
        naming.append(row.at(0).toQString());
    QStringList phone = m_answers["search: a contact's phone number"];
    phone.sort();
    naming.sort();
    // Two empty lists would be equal too, so this makes sure that the comparison below has
    // something to compare.
    EXPECT_FALSE(naming.isEmpty());
    EXPECT_EQ(phone, naming);
    // Local midnight of 5 March 2024 nine hours east is 4 March in UTC; the day shown
    // (day 64 of the year) finds it.
    EXPECT_FALSE(m_answers["search: the shown day of a date"].isEmpty());
    EXPECT_EQ(m_answers["count: five filters and a search term"].size(), 1);
    EXPECT_EQ(m_answers["page: numberDesc, attention first, WithMine"].size(), 25);
    EXPECT_EQ(m_answers["getVisibleByUid rec-00010 (a draft of u2)"], QStringList{});
    // old_3 needs i % 4 = 0 and i % 7 = 3, that is i % 28 = 24, which 357 records meet. Of these,
    // 71 are multiples of 10 (80, 220 and so on) and hidden as drafts of u2: 357 - 71 = 286.
    EXPECT_EQ(m_answers["countHoldingOption old_3"], QStringList{"286"});
    EXPECT_TRUE(m_answers["search: the shown day of a date"].contains("rec-00064"));
    EXPECT_TRUE(QFile::exists(m_database->database().connection().filePath()));
}

} // namespace
} // namespace pellum::test
