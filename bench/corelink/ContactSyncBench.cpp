// The stand-in core's contact sync of a phone book of 5,000 contacts (two numbers and an
// e-mail address each) into the empty phone-book tables of app.sqlite, pulled through the
// program's puller, with numbers new to the core and with numbers it read before; the same
// sync again with nothing changed; and, as the baseline, the rows one sync wrote inserted
// with bare prepared statements in one transaction. Prints the ratios. Scale:
// PELLUM_BENCH_CONTACTS (default 5000).
#include "bench/support/BenchSupport.h"
#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "corelink/contact/PhonebookReader.h"
#include "services/database/AppDatabase.h"
#include "services/database/MatrixDatabase.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellum::bench {
namespace contact_sync_bench {

using corelink::contact::DeviceContact;

int contactCount()
{
    const char* value = std::getenv("PELLUM_BENCH_CONTACTS");
    return value ? std::atoi(value) : 5000;
}

//! A phone book that answers the same contacts on every read.
class FixedPhoneBook final : public corelink::contact::DeviceContactStore
{
public:
    FixedPhoneBook() { fill(0); }
    //! The contacts with numbers of their own for each \a generation, so that numbers read
    //! for one are not known for the next.
    void fill(int generation)
    {
        const char* first[] = {"Anna", "Lukas", "Sophie", "Jonas", "Marie", "Felix", "Lea", "Paul", "Hannah", "Emma"};
        const char* last[] = {"Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann"};
        contacts.clear();
        const int base = 10000 * generation;
        for (int i = 0; i < contactCount(); ++i) {
            const std::string n = std::to_string(i);
            DeviceContact c;
            c.id = "device-" + n;
            c.displayName = std::string(first[i % 10]) + " " + last[(i / 10) % 8] + " " + n;
            // One number as a person writes it, one the device normalised already.
            c.phones.push_back({"030 " + std::to_string(2000000 + base + i), std::nullopt});
            c.phones.push_back(
                {"0171 " + std::to_string(3000000 + base + i), "+49171" + std::to_string(3000000 + base + i)});
            c.emails.push_back("person" + n + "@example.org");
            contacts.push_back(std::move(c));
        }
    }
    bool isInitialized() const override { return true; }
    Future<std::vector<DeviceContact>> readAll() override { return Future<std::vector<DeviceContact>>::ready(contacts); }

    std::vector<DeviceContact> contacts;
};

corelink::NativeCore& core()
{
    static corelink::NativeCore s_core;
    return s_core;
}

void exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

//! app.sqlite and matrix.sqlite with the program's schema, the core started on them and
//! the phone book's puller registered.
struct Files
{
    QTemporaryDir dir;
    std::unique_ptr<database::AppDatabase> app;
    std::unique_ptr<database::MatrixDatabase> matrix;
    FixedPhoneBook book;
    corelink::contact::PhonebookReader reader{book};
    sqlite3* raw = nullptr;

    Files()
    {
        app = std::make_unique<database::AppDatabase>(dir.path());
        matrix = std::make_unique<database::MatrixDatabase>(dir.path());
        waitOnLoop(app->connection().select("SELECT 1"));
        waitOnLoop(matrix->connection().select("SELECT 1"));
        core().api().init(app->connection().filePath().toStdString(), matrix->connection().filePath().toStdString());
        waitOnLoop(core().api().registerPhonebookPuller(reader.puller()));
        sqlite3_open(app->connection().filePath().toUtf8().constData(), &raw);
        sqlite3_busy_timeout(raw, 5000);
    }
    void emptyPhoneBook() const
    {
        exec(raw, "DELETE FROM phonebook_contact_identifiers; DELETE FROM phonebook_contacts");
    }
};

Files& files()
{
    static Files s;
    return s;
}

bool sync()
{
    return waitOnLoop(core().api().syncContacts("org-1", "DE"));
}

//! Into empty tables, \a freshNumbers: with numbers the core has not read before (a new
//! phone book), else with the ones of the run before (the tables emptied by a wipe).
void firstPull(benchmark::State& state, bool freshNumbers)
{
    Files& f = files();
    static int generation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.emptyPhoneBook();
        if (freshNumbers)
            f.book.fill(++generation);
        state.ResumeTiming();
        if (!sync())
            state.SkipWithError("the sync wrote nothing");
    }
}

void BM_CoreContactSync_FirstPull(benchmark::State& state) { firstPull(state, true); }
void BM_CoreContactSync_FirstPull_NumbersKnown(benchmark::State& state) { firstPull(state, false); }

void BM_CoreContactSync_Unchanged(benchmark::State& state)
{
    Files& f = files();
    sync();
    for (auto _ : state)
        if (sync())
            state.SkipWithError("an unchanged phone book changed the tables");
    (void)f;
}

//! The rows one sync wrote, read back once.
struct WrittenRows
{
    std::vector<std::vector<std::string>> contacts;    // uid, device_id, name, content_hash
    std::vector<std::vector<std::string>> identifiers; // contact row, scheme, value
};

WrittenRows writtenRows(sqlite3* db)
{
    WrittenRows out;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, uid, device_id, name, content_hash FROM phonebook_contacts ORDER BY id", -1, &s,
                       nullptr);
    std::vector<std::string> ids;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 1; c < 5; ++c)
            row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        out.contacts.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT COUNT(*) FROM phonebook_contacts p WHERE p.id < i.contact_id), scheme, value "
                       "FROM phonebook_contact_identifiers i ORDER BY id",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < 3; ++c)
            row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        out.identifiers.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return out;
}

void BM_CoreContactSync_FirstPull_BareInserts(benchmark::State& state)
{
    Files& f = files();
    f.emptyPhoneBook();
    sync();
    const WrittenRows rows = writtenRows(f.raw);
    for (auto _ : state) {
        state.PauseTiming();
        f.emptyPhoneBook();
        state.ResumeTiming();
        exec(f.raw, "BEGIN IMMEDIATE");
        sqlite3_stmt* contact = nullptr;
        sqlite3_stmt* identifier = nullptr;
        sqlite3_prepare_v2(f.raw, "INSERT INTO phonebook_contacts (uid, device_id, name, content_hash) VALUES (?, ?, ?, ?)",
                           -1, &contact, nullptr);
        sqlite3_prepare_v2(f.raw, "INSERT INTO phonebook_contact_identifiers (contact_id, scheme, value) VALUES (?, ?, ?)",
                           -1, &identifier, nullptr);
        std::vector<sqlite3_int64> rowIds;
        rowIds.reserve(rows.contacts.size());
        for (const auto& row : rows.contacts) {
            for (int c = 0; c < 4; ++c)
                sqlite3_bind_text(contact, c + 1, row[std::size_t(c)].c_str(), -1, SQLITE_STATIC);
            sqlite3_step(contact);
            sqlite3_reset(contact);
            rowIds.push_back(sqlite3_last_insert_rowid(f.raw));
        }
        for (const auto& row : rows.identifiers) {
            sqlite3_bind_int64(identifier, 1, rowIds[std::size_t(std::stoul(row[0]))]);
            sqlite3_bind_text(identifier, 2, row[1].c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(identifier, 3, row[2].c_str(), -1, SQLITE_STATIC);
            sqlite3_step(identifier);
            sqlite3_reset(identifier);
        }
        sqlite3_finalize(contact);
        sqlite3_finalize(identifier);
        exec(f.raw, "COMMIT");
    }
    state.counters["contacts"] = double(rows.contacts.size());
    state.counters["identifiers"] = double(rows.identifiers.size());
}

BENCHMARK(BM_CoreContactSync_FirstPull)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoreContactSync_FirstPull_NumbersKnown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoreContactSync_Unchanged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CoreContactSync_FirstPull_BareInserts)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace contact_sync_bench
} // namespace pellum::bench

int main(int argc, char** argv)
{
    using namespace pellum::bench;
    QCoreApplication app(argc, argv);
    waitOnLoop(contact_sync_bench::core().init({PELLUM_BENCH_VARNEL_CORE_PATH}));
    return runUnderAppWithTimes(
        argc, argv,
        {{"BM_CoreContactSync_FirstPull/iterations:5", "BM_CoreContactSync_FirstPull_BareInserts/iterations:5",
          "first sync of the phone book / bare inserts"},
         {"BM_CoreContactSync_FirstPull_NumbersKnown/iterations:5", "BM_CoreContactSync_FirstPull_BareInserts/iterations:5",
          "first sync, numbers read before / bare inserts"},
         {"BM_CoreContactSync_Unchanged/iterations:5", "BM_CoreContactSync_FirstPull_BareInserts/iterations:5",
          "unchanged sync / bare inserts"}});
}
