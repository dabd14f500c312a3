// The contact picker over 5,000 workspace and 5,000 bridge contacts on a SQLite app
// database: its visible list per keystroke with the cache missed, in the workspace list
// and in the phone book, each beside a plain loop doing the same case-folded match over
// the same names and values; and the first opening (the contact book's reads and the
// picker's first list) beside the bare reads of the same tables. Prints the ratios.
#include "bench/support/BenchSupport.h"
#include "features/collection/field_editors/ContactEditorPorts.h"
#include "features/collection/field_editors/ContactPickerState.h"
#include "services/contact/data/LocalContactService.h"
#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace pellum::bench {
namespace contact_picker_bench {

// Fills a temporary SQLite database with generated contacts, opens a contact service on it, and
// times pickers that share that one service. The store is a single static object which main builds
// before the first run, so the inserts stay out of the timings. The keystroke runs come in pairs:
// one asks the picker for its list after each new query, the other copies the picker's unfiltered
// list once and scans the copy. A reporter keeps the times under the full benchmark names, and
// main divides the pairs once the runs are over.
constexpr int kContacts = 5000;
const char* const kFirst[] = {"Anna", "Lukas", "Sophie", "Jonas", "Marie", "Felix", "Lea", "Paul", "Hannah", "Emma",
                              "Oliver", "Amelia", "Louis", "Chloe", "Aarav", "Priya", "Mateo", "Lucia", "Kenji", "Yuki"};
const char* const kLast[] = {"Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Smith", "Jones", "Brown",
                             "Martin", "Bernard", "Dubois", "Sharma", "Gupta", "Garcia", "Lopez", "Sato", "Tanaka"};
// Queries typed one key at a time: every step is a new query, so the cache misses.
const char* const kTyped[] = {"a", "an", "ann", "anna", "anna ", "anna s", "4", "49", "491", "4917", "m", "ma", "mar"};

// The first name changes with each i, the last name every 20, and the trailing number keeps
// results distinct when the name pairs repeat after 360. For i = 120 the indexes are 0 and 6,
// which gives "Anna Smith 120". The text goes into an SQL literal unescaped, so a listed name with
// an apostrophe would break the insert.
std::string nameOf(int i)
{
    return std::string(kFirst[i % 20]) + " " + kLast[(i / 20) % 18] + " " + std::to_string(i);
}
// Consecutive contacts are 7 apart and the callers pass offsets 0 and 3, so no workspace number
// equals a bridge number: i = 1 gives +491710000007 and +491710000010. The shared prefix makes the
// queries from "4" to "4917" match every contact.
std::string numberOf(int i, int offset)
{
    return "+4917" + std::to_string(10000000 + i * 7 + offset);
}

// The ports hold this object's address, so it must stay where it was built; the static in store()
// sees to that.
struct Store
{
    QTemporaryDir dir;
    std::shared_ptr<database::Connection> app;
    std::unique_ptr<contact::LocalContactService> book;

    Store()
    {
        app = std::make_shared<database::Connection>(database::AppDatabase::options(dir.path()));
        // One statement each: the connection runs one statement per call.
        std::string contacts, identifiers, bridge, bridgeIdentifiers;
        // Ids are assigned by hand from 1, because the identifier rows refer to their contact by
        // that number.
        for (int i = 1; i <= kContacts; ++i) {
            const std::string id = std::to_string(i);
            // Only the first row goes without a comma, so the pieces join into one VALUES list.
            const std::string sep = i == 1 ? "" : ",";
            contacts += sep + "(" + id + ", 'w-" + id + "', '', 'org-1', '" + nameOf(i) + "', 0, 0, 0)";
            identifiers += sep + "(" + id + ", " + id + ", 'tel', '" + numberOf(i, 0) + "', 1)";
            // Bridge contact i takes the name of workspace contact i + 7, so most names occur in
            // both sets under different ids.
            bridge += sep + "(" + id + ", 'mx-" + id + "', 'wa', '@whatsapp_" + id + ":pellum.test', '" + nameOf(i + 7)
                      + "', '')";
            bridgeIdentifiers += sep + "(" + id + ", 'tel', '" + numberOf(i, 3) + "')";
        }
        waitOnLoop(app->execute("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, remote_created_at, "
                                "remote_updated_at, local_updated_at) VALUES " + contacts));
        waitOnLoop(app->execute("INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value, is_primary) "
                                "VALUES " + identifiers));
        waitOnLoop(app->execute("INSERT INTO matrix_contacts (id, uid, bridge_id, mxid, name, content_hash) VALUES "
                                + bridge));
        waitOnLoop(app->execute("INSERT INTO matrix_contact_identifiers (contact_id, scheme, value) VALUES "
                                + bridgeIdentifiers));
        contact::LocalContactPorts ports;
        ports.connection = [this] { return app; };
        // Must equal the org_uid of the inserted rows, which the bare read also filters on.
        ports.workspaceUid = [] { return QStringLiteral("org-1"); };
        // No other writer shares the file here: a write needs no turn to wait for.
        ports.inWriteTurn = [](std::function<Future<void>()> write) { return write(); };
        book = std::make_unique<contact::LocalContactService>(std::move(ports));
        // Loads the rows just inserted, so the keystroke runs start from a filled book.
        waitOnLoop(book->reload());
    }
    // Lets go of the service before the connection it reads through, both while the temporary
    // folder still exists.
    ~Store()
    {
        book.reset();
        app.reset();
    }
    // Lets the bare reads open the same database file through a connection of their own.
    QString path() const { return dir.filePath(QStringLiteral("app.sqlite")); }
};

Store& store()
{
    static Store s;
    return s;
}

std::unique_ptr<collection::ContactPickerState> newPicker()
{
    collection::ContactEditorPorts ports;
    // Hands out a plain pointer: the store keeps ownership and outlives the pickers made in the
    // runs.
    ports.contacts = []() -> contact::ContactService* { return store().book.get(); };
    return std::make_unique<collection::ContactPickerState>(ports, true, std::vector<QString>{}, false,
                                                             QStringLiteral("Unknown User"),
                                                             collection::ContactPickerState::Callbacks{});
}

//! The names and identifier values the plain loop matches over.
struct Plain
{
    std::vector<QString> names;
    std::vector<QStringList> values;
};

// Names and values share one index per contact. A contact without a name adds an empty string
// rather than being left out, which would shift the names against the values.
Plain plainOf(const std::vector<collection::PickedContact>& contacts)
{
    Plain out;
    for (const collection::PickedContact& p : contacts) {
        out.names.push_back(p.contact.name.value_or(QString()));
        QStringList values;
        for (const auto& identifier : p.contact.identifiers)
            values << identifier.value;
        out.values.push_back(values);
    }
    return out;
}

// Lower-cases the texts again on each call, so that cost is part of the baseline. The trimmed
// query "anna " counts the same contacts as "anna", and an empty one would count them all. Once a
// contact has matched, its remaining values are no longer lower-cased.
std::size_t plainMatch(const Plain& plain, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    std::size_t found = 0;
    for (std::size_t i = 0; i < plain.names.size(); ++i) {
        bool matches = plain.names[i].toLower().contains(needle);
        for (const QString& value : plain.values[i])
            matches = matches || value.toLower().contains(needle);
        found += matches ? 1 : 0;
    }
    return found;
}

void keystrokes(benchmark::State& state, bool phonebook)
{
    auto picker = newPicker();
    if (phonebook) {
        // The phone book loads asynchronously, so the event loop is turned until loading has ended
        // and a contact shows. A phone book that stayed empty would never leave this wait.
        picker->enterPhonebook();
        while (picker->loadingPhonebook() || picker->visibleContacts().empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Asks for the unfiltered list once before timing, which keeps the work of a first list out of
    // the measured steps.
    picker->visibleContacts();
    std::size_t step = 0;
    for (auto _ : state) {
        // The index wraps after 13 queries, from "mar" back to "a", so two neighbouring steps
        // never set the same text.
        picker->setQuery(QString::fromLatin1(kTyped[step++ % std::size(kTyped)]));
        benchmark::DoNotOptimize(picker->visibleContacts().size());
    }
}

void plainKeystrokes(benchmark::State& state, bool phonebook)
{
    auto picker = newPicker();
    if (phonebook) {
        picker->enterPhonebook();
        while (picker->loadingPhonebook() || picker->visibleContacts().empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Taken while no query is set, so the baseline scans the full list the picker would filter.
    // The picker is not touched again inside the timed loop.
    const Plain plain = plainOf(picker->visibleContacts());
    std::size_t step = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(plainMatch(plain, QString::fromLatin1(kTyped[step++ % std::size(kTyped)])));
}

void BM_PickerKeystroke_Workspace(benchmark::State& state) { keystrokes(state, false); }
void BM_PickerKeystroke_Workspace_PlainLoop(benchmark::State& state) { plainKeystrokes(state, false); }
void BM_PickerKeystroke_Phonebook(benchmark::State& state) { keystrokes(state, true); }
void BM_PickerKeystroke_Phonebook_PlainLoop(benchmark::State& state) { plainKeystrokes(state, true); }

//! The first opening: the workspace contacts and the phone book read afresh, the picker's
//! first list of each.
void BM_PickerFirstOpening(benchmark::State& state)
{
    for (auto _ : state) {
        waitOnLoop(store().book->reload());
        // A new picker per iteration carries over no list from the one before; its construction
        // and destruction are timed too.
        auto picker = newPicker();
        benchmark::DoNotOptimize(picker->visibleContacts().size());
        picker->enterPhonebook();
        while (picker->loadingPhonebook() || picker->visibleContacts().empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        benchmark::DoNotOptimize(picker->visibleContacts().size());
    }
}

//! The same tables read with bare statements, every row and every identifier.
void BM_PickerFirstOpening_BareReads(benchmark::State& state)
{
    sqlite3* db = nullptr;
    // A second, read-only connection, so neither the service nor the app's connection adds to the
    // baseline.
    sqlite3_open_v2(store().path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // The store inserts nothing into the two phonebook tables, but their statements run as well.
    const char* queries[] = {
        "SELECT c.id, c.uid, c.name, c.source, c.created_by FROM supabase_contacts c WHERE c.org_uid = 'org-1' "
        "AND c.deleted_locally = 0",
        "SELECT contact_id, scheme, value, is_primary FROM supabase_contact_identifiers",
        "SELECT id, uid, name FROM phonebook_contacts", "SELECT contact_id, scheme, value FROM phonebook_contact_identifiers",
        "SELECT id, uid, name FROM matrix_contacts", "SELECT contact_id, scheme, value FROM matrix_contact_identifiers"};
    for (auto _ : state) {
        std::size_t cells = 0;
        for (const char* query : queries) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, query, -1, &statement, nullptr);
            // Asking for a column's byte count makes SQLite produce its value, with numbers turned
            // into text. NULL and empty cells have length 0 and are not counted.
            while (sqlite3_step(statement) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(statement); ++c)
                    cells += sqlite3_column_bytes(statement, c) > 0 ? 1 : 0;
            sqlite3_finalize(statement);
        }
        benchmark::DoNotOptimize(cells);
    }
    sqlite3_close(db);
}

BENCHMARK(BM_PickerKeystroke_Workspace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerKeystroke_Workspace_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerKeystroke_Phonebook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickerKeystroke_Phonebook_PlainLoop)->Unit(benchmark::kMicrosecond);
// The fixed count adds "/iterations:10" to the reported name, and main must look the times up with
// that suffix.
BENCHMARK(BM_PickerFirstOpening)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PickerFirstOpening_BareReads)->Unit(benchmark::kMillisecond)->Iterations(10);

//! Keeps each run's real time per iteration for the ratios.
class TimesReporter : public benchmark::ConsoleReporter
{
public:
    // Passes the runs on first so the console table still appears. A later run with the same name
    // replaces the earlier time.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // Gives 0 when either name has no time, as when a filter left that benchmark out, or when the
    // baseline is not positive. Times are kept in each run's own unit, so both sides must be
    // registered with the same one. For 300 over 200 the result is 1.5.
    double ratio(const std::string& ours, const std::string& baseline) const
    {
        const auto a = times.find(ours);
        const auto b = times.find(baseline);
        return a == times.end() || b == times.end() || b->second <= 0 ? 0 : a->second / b->second;
    }
    std::map<std::string, double> times;
};

} // namespace contact_picker_bench
} // namespace pellum::bench

int main(int argc, char** argv)
{
    using namespace pellum::bench::contact_picker_bench;
    // Must exist before store() is called, since building the store already waits on the event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    store();
    TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ratio keystroke, workspace list / plain loop: %.2f\n",
                reporter.ratio("BM_PickerKeystroke_Workspace", "BM_PickerKeystroke_Workspace_PlainLoop"));
    std::printf("ratio keystroke, phone book / plain loop: %.2f\n",
                reporter.ratio("BM_PickerKeystroke_Phonebook", "BM_PickerKeystroke_Phonebook_PlainLoop"));
    std::printf("ratio first opening / bare table reads: %.2f\n",
                reporter.ratio("BM_PickerFirstOpening/iterations:10", "BM_PickerFirstOpening_BareReads/iterations:10"));
    benchmark::Shutdown();
    return 0;
}
