#pragma once

// What the collection store benchmarks share: 10,000 records of 20 values in an app.sqlite
// made by the program's own schema, the store over it, and a bare SQLite handle on the
// same file that runs the same statements.

#include "bench/services/collection/BenchCollections.h"
#include "bench/support/BenchSupport.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/database/data/TableSql.h"
#include "services/database/service/DatabaseService.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>

namespace store_bench {

using namespace pellum;
using namespace pellum::collection;

constexpr int kRecords = 10000;
constexpr int kFields = 20;
constexpr int kPage = 500;

using bench::ImmediateCore;
template<typename T>
T wait(const Future<T>& future)
{
    return bench::waitOnLoop(future);
}

//! The record access's own insert form, for the bare handle to run the same statement.
class RecordStatements : public CollectionRecordDataAccess
{
public:
    using CollectionRecordDataAccess::CollectionRecordDataAccess;
    database::Statement insertOf(const Record& record) const
    {
        return sql().insert(domainToInsertCompanion(record), database::TableSql::InsertMode::Plain);
    }
};

class UnitsNone final : public UnitsLookup
{
public:
    std::optional<Unit> getUnit(const QString&) const override { return std::nullopt; }
    std::vector<Unit> getUnitsByType(const QString&) const override { return {}; }
};

//! The program's database service over app.sqlite in \a dir with \a core, the local
//! collection repository over it with \a findField and \a environment, and workspace org-1
//! stored.
inline LocalCollectionRepository& openStore(const QTemporaryDir& dir, ImmediateCore& core,
                                            std::unique_ptr<database::DatabaseService>& service,
                                            Record::FieldLookup findField,
                                            std::shared_ptr<const CollectionEnvironment> environment)
{
    const QString path = dir.path();
    service = std::make_unique<database::DatabaseService>(core, [path] { return Future<QString>::ready(path); });
    bench::benchCollections().local.database = [&service]() -> database::DatabaseService& { return *service; };
    bench::benchCollections().local.lookup = std::move(findField);
    bench::benchCollections().local.environment = std::move(environment);
    auto& repo = bench::benchCollections().objects.local();
    wait(repo.initialize());
    wait(service->database().connection().execute(
        "INSERT INTO organisations (id, uid, name, country, superadmin_uid) VALUES (1, 'org-1', 'W', 'KE', 'u1')"));
    return repo;
}

struct Fixture
{
    QTemporaryDir dir;
    ImmediateCore core;
    std::unique_ptr<database::DatabaseService> service;
    std::vector<SchemaFieldPtr> fields;
    std::map<QString, SchemaFieldPtr> byUid;
    std::vector<Record> records;
    std::unique_ptr<RecordStatements> statements;
    std::shared_ptr<const CollectionEnvironment> environment = [] {
        CollectionEnvironment env;
        env.currentOrganisation = [] { return QStringLiteral("org-1"); };
        env.units = std::make_shared<UnitsNone>();
        return std::make_shared<const CollectionEnvironment>(std::move(env));
    }();

    Fixture()
    {
        auto& repo = openStore(dir, core, service, [this](const QString& uid) { return byUid.at(uid); }, environment);

        const FieldType kinds[] = {FieldType::text, FieldType::number, FieldType::select, FieldType::multiSelect,
                                   FieldType::date};
        for (int i = 0; i < kFields; ++i) {
            SchemaField::Common common;
            common.uid = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
            common.collection = "c1";
            common.index = i;
            common.name = common.uid;
            common.createdAt = utils::Instant(std::chrono::seconds(1700000000));
            fields.push_back(SchemaField::fromStored(kinds[i % 5], common, nullptr, nullptr));
            byUid[fields.back()->uid()] = fields.back();
        }
        Collection::Make make;
        make.uid = "c1";
        make.organisation = "org-1";
        make.name = "Bench";
        make.prefix = "BE";
        make.fields = fields;
        const Collection collection = Collection::make(make);
        wait(repo.collections().insert(collection));
        wait(repo.schemaFields().insertMultiple(fields));

        for (int r = 0; r < kRecords; ++r) {
            const QString uid = QStringLiteral("rec-%1").arg(r, 5, 10, QLatin1Char('0'));
            Record::Make m;
            m.collection = "c1";
            m.uid = uid;
            m.organisationId = "org-1";
            m.createdAt = utils::Instant(std::chrono::seconds(1700000000 + r));
            m.reference = QStringLiteral("BE-%1").arg(r);
            for (const SchemaFieldPtr& field : fields) {
                const FieldValue::Common common{std::nullopt, uid, field, *m.createdAt, std::nullopt};
                switch (field->type()) {
                case FieldType::text:
                    m.values.push_back(std::make_shared<TextFieldValue>(common, QStringLiteral("Order %1 for Älvsjö").arg(r)));
                    break;
                case FieldType::number:
                    m.values.push_back(std::make_shared<NumberFieldValue>(common, double(r % 1000), std::nullopt));
                    break;
                case FieldType::select:
                    m.values.push_back(std::make_shared<SelectFieldValue>(common, QStringLiteral("o-%1").arg(r % 5)));
                    break;
                case FieldType::multiSelect:
                    m.values.push_back(std::make_shared<MultiSelectFieldValue>(
                        common, std::vector<QString>{QStringLiteral("t-%1").arg(r % 7), QStringLiteral("t-%1").arg(r % 3)}));
                    break;
                default:
                    m.values.push_back(std::make_shared<DateFieldValue>(common, *m.createdAt));
                    break;
                }
            }
            records.push_back(Record::make(std::move(m)));
        }
        statements = std::make_unique<RecordStatements>(service->appConnection(), repo.recordValues());
    }

    std::string filePath() const { return service->database().connection().filePath().toStdString(); }
    void clearRecords() { wait(service->database().connection().execute("DELETE FROM collection_records")); }
};

inline Fixture& fixture()
{
    static Fixture f;
    return f;
}

//! The collection c1 of org-1 over the fixture's fields.
inline Collection benchCollection()
{
    Collection::Make make;
    make.uid = "c1";
    make.organisation = "org-1";
    make.name = "Bench";
    make.prefix = "BE";
    make.fields = fixture().fields;
    return Collection::make(make);
}

inline Future<void> writePage(LocalCollectionRepository* repo, std::vector<Record> page)
{
    std::vector<FieldValuePtr> values;
    for (const Record& record : page)
        values.insert(values.end(), record.values().begin(), record.values().end());
    Future<void> rows = repo->records().insertMultiple(std::move(page));
    co_await rows;
    Future<void> stored = repo->recordValues().insertMultiple(std::move(values));
    co_await stored;
}

inline void writeAllThroughTheStore()
{
    auto* repo = &bench::benchCollections().objects.local();
    const auto& all = fixture().records;
    for (int p = 0; p < kRecords / kPage; ++p) {
        std::vector<Record> page(all.begin() + p * kPage, all.begin() + (p + 1) * kPage);
        wait(repo->records().transaction([repo, page](auto&) { return writePage(repo, page); }));
    }
}

inline void bind(sqlite3_stmt* statement, const std::vector<database::Value>& args)
{
    for (int i = 0; i < int(args.size()); ++i) {
        const database::Value& v = args[std::size_t(i)];
        switch (v.type()) {
        case database::Value::Type::Null: sqlite3_bind_null(statement, i + 1); break;
        case database::Value::Type::Integer: sqlite3_bind_int64(statement, i + 1, v.toInt()); break;
        case database::Value::Type::Real: sqlite3_bind_double(statement, i + 1, v.toReal()); break;
        default: {
            const std::string text = v.toText();
            sqlite3_bind_text(statement, i + 1, text.data(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
}

//! Runs \a statement on \a db with one cached prepared statement per SQL text; false,
//! running nothing, when it does not prepare.
inline bool run(sqlite3* db, std::map<std::string, sqlite3_stmt*>& cache, const database::Statement& statement,
                bool readColumns = false)
{
    sqlite3_stmt*& prepared = cache[statement.sql];
    if (!prepared && sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
        cache.erase(statement.sql);
        return false;
    }
    bind(prepared, statement.args);
    while (sqlite3_step(prepared) == SQLITE_ROW) {
        if (readColumns) {
            for (int c = 0; c < sqlite3_column_count(prepared); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(prepared, c));
        }
    }
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    return true;
}

//! The program's case folding, which the text filters call, on a bare handle too.
inline void bareCaseFold(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray folded = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(args[0])),
                                                sqlite3_value_bytes(args[0]))
                                  .toCaseFolded()
                                  .toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

inline void registerCaseFold(sqlite3* db)
{
    sqlite3_create_function_v2(db, "pellum_casefold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, bareCaseFold,
                               nullptr, nullptr, nullptr);
}

struct RawHandle
{
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*> cache;
    RawHandle()
    {
        sqlite3_open(fixture().filePath().c_str(), &db);
        sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    }
    ~RawHandle()
    {
        for (auto& [sql, statement] : cache)
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

//! The statements \a call sends through the store, for the bare handle to replay.
template<typename Call>
inline std::vector<database::Statement> statementsOf(Call call)
{
    std::vector<database::Statement> seen;
    auto& connection = fixture().service->database().connection();
    connection.setStatementObserver([&](const database::Statement& s) { seen.push_back(s); });
    call();
    connection.setStatementObserver(nullptr);
    return seen;
}

//! Replays \a statements (in one transaction when asked); false when one does not prepare.
inline bool replay(RawHandle& raw, const std::vector<database::Statement>& statements, bool inTransaction)
{
    if (inTransaction)
        sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
    bool ran = true;
    for (const database::Statement& s : statements)
        ran = run(raw.db, raw.cache, s, true) && ran;
    if (inTransaction)
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
    return ran;
}

//! Times \a statements on a bare handle.
inline void replayBare(benchmark::State& state, const std::vector<database::Statement>& statements, bool inTransaction)
{
    RawHandle raw;
    registerCaseFold(raw.db);
    for (auto _ : state) {
        if (!replay(raw, statements, inTransaction)) {
            state.SkipWithError(sqlite3_errmsg(raw.db));
            break;
        }
    }
}

//! The store holding exactly \a count records: the fixture's 10,000, copied with new uids
//! (values too) for larger counts.
inline void holdRecords(int count)
{
    auto& connection = fixture().service->database().connection();
    const std::int64_t stored = wait(connection.select("SELECT count(*) FROM collection_records")).front().at(0).toInt();
    if (stored == count)
        return;
    fixture().clearRecords();
    writeAllThroughTheStore();
    for (int copy = 1; copy * kRecords < count; ++copy) {
        const std::string suffix = "-" + std::to_string(copy);
        wait(connection.execute("INSERT INTO collection_records (uid, seq_no, organisation, collection, created_at, "
                                    "reviewed) SELECT uid || '" + suffix + "', seq_no, organisation, collection, "
                                    "created_at + " + std::to_string(copy * kRecords) + ", reviewed FROM "
                                    "collection_records WHERE uid NOT LIKE '%-%-%'"));
        wait(connection.execute("INSERT INTO collection_record_field_values (entity, field, string, list, number, "
                                    "unit, currency, bool_value, date, json, location, created_at, updated_at) SELECT "
                                    "entity || '" + suffix + "', field, string, list, number, unit, currency, "
                                    "bool_value, date, json, location, created_at, updated_at FROM "
                                    "collection_record_field_values WHERE entity NOT LIKE '%-%-%'"));
    }
}

} // namespace store_bench
