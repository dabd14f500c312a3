/*
 * Lets value tests write field values into a fresh application database, run search conditions
 * over them and print each case. A test creates the database, stores values through writeValue,
 * then passes a condition to matchingRecords and the result to printCase. Loading this code also
 * pins the time zone of the whole process.
 */
#include "ValueTestSupport.h"

#include "services/database/AppDatabaseHooks.h"
#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"

#include <QtCore/QtGlobal>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <iostream>

namespace pellum::test {

namespace {

// Local times in these tests are read in one fixed zone with summer time, whatever the
// machine's own zone is.
const bool kZonePinned = [] {
    qputenv("TZ", "Europe/Berlin");
    // The C library keeps the zone it has read, so it must be told to read TZ again. Berlin is one
    // hour ahead of UTC in winter and two in summer.
    tzset();
    return true;
}();

} // namespace

// Starts from nothing: an existing file at the path is deleted, and a missing one is no error. The
// schema is created in one transaction, so a failure leaves no half-built tables.
std::unique_ptr<database::Session> createAppDatabase(const std::string& path)
{
    std::filesystem::remove(path);
    auto session = database::Session::open(path);
    database::AppDatabaseHooks hooks;
    session->transaction([&](database::Session& s) { hooks.onCreate(s); });
    return session;
}

void writeValue(database::Session& session, const collection::FieldValue& value,
                const collection::CollectionEnvironment& environment)
{
    const database::ChangeSet row = value.toDb(environment);
    std::string columns, marks;
    std::vector<database::Value> args;
    // Names, marks and arguments grow in the same loop, so the nth mark binds the nth column.
    // Three columns give "?, ?, ?".
    for (const auto& [name, v] : row.columns()) {
        columns += (columns.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
        args.push_back(v);
    }
    // A second write for the same entity and field updates that row. Columns absent from the
    // change set keep their earlier content.
    session.execute("INSERT INTO collection_record_field_values (" + columns + ") VALUES (" + marks
                        + ") ON CONFLICT (entity, field) DO UPDATE SET "
                        + [&] {
                              std::string set;
                              for (const auto& [name, v] : row.columns())
                                  set += (set.empty() ? "" : ", ") + name + " = excluded." + name;
                              return set;
                          }(),
                    args);
}

// The condition is tested against single value rows, yet a record with several matching values is
// listed once. Sorting by uid keeps the result comparable between runs.
std::vector<std::string> matchingRecords(database::Session& session, const collection::SqlCondition& condition)
{
    std::vector<std::string> out;
    for (const database::Row& row : session.select(
             "SELECT uid FROM collection_records WHERE uid IN (SELECT entity FROM collection_record_field_values WHERE "
                 + condition.sql + ") ORDER BY uid",
             condition.params))
        out.push_back(row.at("uid").toText());
    return out;
}

std::string paramsText(const collection::SqlCondition& condition)
{
    std::string out;
    for (const database::Value& v : condition.params)
        out += (out.empty() ? "" : ", ") + database::toDebugString(v);
    return out;
}

void printCase(const std::string& what, const collection::SqlCondition& condition,
               const std::vector<std::string>& records)
{
    std::cout << what << "\n  SQL: " << condition.sql << "\n  params: " << paramsText(condition) << "\n  records:";
    for (const std::string& uid : records)
        std::cout << " " << uid;
    std::cout << "\n";
}

} // namespace pellum::test
