// A record query with five field filters over about 100k value rows: 20k records with
// five values each, in an app.sqlite made by the program's own schema description.

#include "services/collection/models/FieldFilter.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/database/AppDatabaseHooks.h"
#include "services/database/Row.h"
#include "services/database/Session.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"

#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace pellum;
using namespace pellum::collection;

namespace {

constexpr int kRecords = 20000;

// The type also serves as the name and, behind "f-", as the uid, so two fields of one type would
// share a uid.
SchemaFieldPtr makeField(const std::string& type, int index, FieldKeyCache& keys)
{
    Json json = Json::object();
    json["uid"] = "f-" + type;
    json["collection"] = "c-1";
    json["index"] = index;
    json["name"] = type;
    json["type"] = type;
    json["created_at"] = "2024-05-01T07:30:00Z";
    return SchemaField::fromJson(json, keys);
}

struct Fixture
{
    // Declared before db because members are destroyed in reverse order: the session closes its
    // file before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<database::Session> db;
    SchemaFieldPtr text, number, select, multi, date;

    Fixture()
    {
        db = database::Session::open((dir.path() + QStringLiteral("/app.sqlite")).toStdString());
        database::AppDatabaseHooks hooks;
        db->transaction([&](database::Session& s) { hooks.onCreate(s); });
        FieldKeyCache keys;
        text = makeField("text", 0, keys);
        number = makeField("number", 1, keys);
        select = makeField("select", 2, keys);
        multi = makeField("multi_select", 3, keys);
        date = makeField("date", 4, keys);
        // The numbers carry no unit, so the values take nothing from it.
        const CollectionEnvironment environment;
        // One transaction around the whole fill, since otherwise SQLite would commit after each of
        // the 120,000 inserts.
        db->transaction([&](database::Session& s) {
            for (int i = 0; i < kRecords; ++i) {
                const QString uid = QStringLiteral("r%1").arg(i);
                s.execute("INSERT INTO collection_records (uid, organisation, collection, created_at) VALUES (?, 'o', 'c-1', 0)",
                          {database::Value(uid)});
                auto common = [&](const SchemaFieldPtr& field) { return FieldValue::fresh(field, uid); };
                // The remainders spread the values so that each filter keeps only some records.
                // For i = 401 they give the text "Order 401 for Älvsjö", the number 401, the
                // option "o-1", "t-2" twice (401 % 7 and 401 % 3 are both 2) and day 36 after the
                // epoch.
                const std::vector<FieldValuePtr> values{
                    std::make_shared<TextFieldValue>(common(text), QStringLiteral("Order %1 for Älvsjö").arg(i)),
                    std::make_shared<NumberFieldValue>(common(number), double(i % 1000), std::nullopt),
                    std::make_shared<SelectFieldValue>(common(select), QStringLiteral("o-%1").arg(i % 5)),
                    std::make_shared<MultiSelectFieldValue>(common(multi),
                                                            std::vector<QString>{QStringLiteral("t-%1").arg(i % 7),
                                                                                 QStringLiteral("t-%1").arg(i % 3)}),
                    std::make_shared<DateFieldValue>(common(date), utils::Instant(std::chrono::hours(24 * (i % 365)))),
                };
                for (const FieldValuePtr& value : values) {
                    const database::ChangeSet row = value->toDb(environment);
                    std::string columns, marks;
                    std::vector<database::Value> args;
                    // Names, marks and arguments grow in the same pass, so the nth mark belongs to
                    // the nth name: columns a, b and c give "a, b, c" and "?, ?, ?". Column names
                    // cannot be bound, so they go into the SQL as text.
                    for (const auto& [name, v] : row.columns()) {
                        columns += (columns.empty() ? "" : ", ") + name;
                        marks += marks.empty() ? "?" : ", ?";
                        args.push_back(v);
                    }
                    s.execute("INSERT INTO collection_record_field_values (" + columns + ") VALUES (" + marks + ")", args);
                }
            }
        });
        // Gathers the statistics SQLite's planner uses to choose indexes. It runs after the fill
        // because it describes the rows present at that moment.
        db->execute("ANALYZE");
    }
};

// Built on the first call and shared by both benchmarks, so they query the same data. The callers
// reach it before their timed loop, which keeps the fill out of the figures.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The order matters: the baseline rewrites the conditions at positions 0 (text) and 3
// (multi-select). Record 101 meets all five: "Order 101" holds "der 1" once case is ignored, 101
// lies between 100 and 800, its option is "o-1", its list holds "t-2" and its day is 101. Record
// 104 drops out on "o-4".
std::vector<std::shared_ptr<const FieldFilter>> fiveFilters(const Fixture& f)
{
    return {
        // ASCII text, so that the baseline finds the same records.
        std::make_shared<TextFieldFilter>(filterCommon(f.text), std::nullopt, QStringLiteral("DER 1")),
        std::make_shared<NumberFieldFilter>(filterCommon(f.number), std::nullopt, 100.0, 800.0),
        std::make_shared<SelectFieldFilter>(filterCommon(f.select), std::nullopt, QStringList{"o-1", "o-2", "o-3"}),
        std::make_shared<MultiSelectFieldFilter>(filterCommon(f.multi), QStringList{"t-1", "t-2"}, std::nullopt),
        std::make_shared<DateFieldFilter>(filterCommon(f.date), utils::Instant(std::chrono::hours(24 * 30)),
                                          utils::Instant(std::chrono::hours(24 * 300))),
    };
}

// Each condition becomes a subquery over the value rows, and a record has to appear in all of
// them. The filters cannot share one subquery, because a value row belongs to a single field.
// Parameters are appended in the order of the conditions, matching the order of the marks in the
// SQL.
void runQuery(benchmark::State& state, const std::vector<SqlCondition>& conditions)
{
    Fixture& f = fixture();
    std::string sql = "SELECT uid FROM collection_records WHERE organisation = 'o' AND deleted_on IS NULL";
    std::vector<database::Value> params;
    for (const SqlCondition& c : conditions) {
        sql += " AND uid IN (SELECT entity FROM collection_record_field_values WHERE " + c.sql + ")";
        params.insert(params.end(), c.params.begin(), c.params.end());
    }
    std::size_t matched = 0;
    for (auto _ : state) {
        matched = f.db->select(sql, params).size();
        benchmark::DoNotOptimize(matched);
    }
    // The row count of the last iteration, reported so that the two benchmarks can be seen to
    // match equally many records.
    state.counters["records"] = double(matched);
}

//! The program's conditions: Unicode case folding, exact JSON-array membership.
void BM_RecordQueryFiveFilters(benchmark::State& state)
{
    std::vector<SqlCondition> conditions;
    for (const auto& filter : fiveFilters(fixture()))
        conditions.push_back(filter->filterExpression());
    runQuery(state, conditions);
}
BENCHMARK(BM_RecordQueryFiveFilters)->Unit(benchmark::kMillisecond)->UseRealTime();

//! Baseline: the same query with ASCII-only LOWER and unescaped LIKE '%"uid"%' list
//! tests, the cheaper forms the program does not use (they miss "Ä" and let "%" through).
void BM_RecordQueryFiveFiltersLikeBaseline(benchmark::State& state)
{
    std::vector<SqlCondition> conditions;
    for (const auto& filter : fiveFilters(fixture()))
        conditions.push_back(filter->filterExpression());
    // Only the SQL is replaced. The filter's own parameters stay, so the new text has to take the
    // same number of them in the same order, the field first.
    auto& text = conditions[0];
    text.sql = "field = ? AND LOWER(string) LIKE ?";
    auto& multi = conditions[3];
    // Without the parentheses, AND would bind tighter than OR and the second LIKE would also
    // accept rows of other fields. The quotes in the patterns keep "t-1" from matching an id such
    // as "t-10".
    multi.sql = "field = ? AND (list LIKE ? OR list LIKE ?)";
    multi.params = {multi.params[0], database::Value(QStringLiteral("%\"t-1\"%")),
                    database::Value(QStringLiteral("%\"t-2\"%"))};
    runQuery(state, conditions);
}
BENCHMARK(BM_RecordQueryFiveFiltersLikeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace


