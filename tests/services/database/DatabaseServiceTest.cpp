// Opening, stopping and wiping the two shared files around the native core.
#include "services/database/DatabaseError.h"
#include "services/database/data/TableDataAccess.h"
#include "services/database/service/DatabaseService.h"
#include "tests/services/database/RecordingCore.h"
#include "tests/services/database/StandInCore.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace pellum::test {
namespace {

using namespace database;

//! One value read with a connection of the test's own, as the core would see the file.
std::string rawValue(const QString& path, const std::string& sql)
{
    // Gives the first column of the first row as text. An empty string stands for a file that
    // cannot be opened as well as for a query that fails or finds no row, so callers compare with
    // a non-empty value.
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // The statement is finalized first because sqlite3_close refuses a connection that still
        // has one. Both calls accept null, and a failed open can still leave a handle to close.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

struct Setting
{
    std::string key;
    std::string value;
};

// Maps Setting to app_datas rows. The connection comes from a provider, not a fixed reference, so
// one instance keeps working after the service has reopened its databases.
class SettingAccess : public TableDataAccess<Setting>
{
public:
    explicit SettingAccess(ConnectionProvider c) : TableDataAccess(std::move(c), "app_datas", "key") {}

protected:
    Setting domainFromDataClass(const Row& row, const AdditionalData&) const override
    {
        return {row.at("key").toText(), row.at("value").toText()};
    }
    ChangeSet domainToInsertCompanion(const Setting& s) const override
    {
        return {{"key", s.key}, {"value", s.value}, {"value_type", "text"}};
    }
    // An update changes value alone; key and value_type stay as the insert wrote them.
    ChangeSet domainToUpdateCompanion(const Setting& s) const override { return {{"value", s.value}}; }
    Value extractPrimaryKey(const Setting& s) const override { return s.key; }
};

class DatabaseServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Runs after the test body's own service is destroyed but before core and dir are, so work
    // still pending finds both.
    void TearDown() override { settle(); }
    std::unique_ptr<DatabaseService> makeService(NativeCoreLink& link)
    {
        const QString path = dir.path();
        // The path is captured by copy because the provider outlives this call.
        return std::make_unique<DatabaseService>(link, [path] { return Future<QString>::ready(path); });
    }
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // SQLite deletes the -wal file when the last connection to a database closes in order, so its
    // presence is the sign that the service still holds the file open.
    bool walExists(const char* name) const { return QFile::exists(file(name) + QStringLiteral("-wal")); }
    std::string initEvent() const
    {
        return "init " + file("app.sqlite").toStdString() + " " + file("matrix.sqlite").toStdString();
    }

    QTemporaryDir dir;
    RecordingCore core;
};

TEST_F(DatabaseServiceTest, TheCoreStartsOnBothPathsOnlyAfterBothSchemasAreInPlace)
{
    auto service = makeService(core);
    EXPECT_THROW(service->database(), StateError);
    EXPECT_THROW(service->matrixDatabase(), StateError);
    std::string appVersion, matrixVersion, seed;
    // The values are read during the core's init; reading them after initialize would not show
    // whether the schemas came before the core.
    core.onInit = [&] {
        appVersion = rawValue(file("app.sqlite"), "PRAGMA user_version");
        matrixVersion = rawValue(file("matrix.sqlite"), "PRAGMA user_version");
        // hex() makes the stored bytes comparable as text: a single byte of value 15 reads as 0F.
        seed = rawValue(file("matrix.sqlite"), "SELECT hex(value) FROM kv WHERE key = 'version'");
    };
    await(service->initialize());
    EXPECT_EQ(core.events, (std::vector<std::string>{initEvent()}));
    EXPECT_EQ(appVersion, "2");
    EXPECT_EQ(matrixVersion, "1");
    EXPECT_EQ(seed, "0F");
}

TEST_F(DatabaseServiceTest, EachFileHasItsPragmas)
{
    auto service = makeService(core);
    await(service->initialize());
    struct Case
    {
        Connection& connection;
        const char* foreignKeys;
    };
    // journal_mode is kept in the file, but the other three settings belong to a connection, so
    // they are asked of the service's own connections and not through rawValue. A synchronous
    // value of 1 is NORMAL. Foreign keys are enforced on the app file only.
    for (const Case& c : {Case{service->database().connection(), "1"}, Case{service->matrixDatabase().connection(), "0"}}) {
        SCOPED_TRACE(c.connection.name());
        EXPECT_EQ(await(c.connection.select("PRAGMA journal_mode")).front().at(0).toText(), "wal");
        EXPECT_EQ(await(c.connection.select("PRAGMA busy_timeout")).front().at(0).toText(), "5000");
        EXPECT_EQ(await(c.connection.select("PRAGMA synchronous")).front().at(0).toText(), "1");
        EXPECT_EQ(await(c.connection.select("PRAGMA foreign_keys")).front().at(0).toText(), c.foreignKeys);
    }
}

TEST_F(DatabaseServiceTest, ShutdownStopsTheCoreBeforeClosingEitherFile)
{
    auto service = makeService(core);
    await(service->initialize());
    Completer<void> coreStopped;
    // The uncompleted future holds the core's stop open, so settle can run only what does not wait
    // for it.
    core.shutdownResult = coreStopped.future();
    auto stopped = service->shutdown();
    settle();
    EXPECT_EQ(core.events.back(), "shutdown");
    EXPECT_TRUE(walExists("app.sqlite") && walExists("matrix.sqlite")) << "a file was closed before the core stopped";
    coreStopped.complete();
    await(stopped);
    EXPECT_FALSE(walExists("app.sqlite"));
    EXPECT_FALSE(walExists("matrix.sqlite"));
}

TEST_F(DatabaseServiceTest, AFailedCoreStopLeavesBothFilesOpenAndAWipeDoesNotReopen)
{
    auto service = makeService(core);
    await(service->initialize());
    core.shutdownResult = Future<void>::failed(std::make_exception_ptr(BackendError("core stuck")));
    EXPECT_THROW(await(service->shutdown()), BackendError);
    EXPECT_TRUE(walExists("app.sqlite") && walExists("matrix.sqlite"));
    // Where shutdown passes the core's error on, wipe reports the failed stop as false. The single
    // init event is the one from initialize.
    EXPECT_FALSE(await(service->wipe()));
    EXPECT_EQ(core.count("init"), 1);
}

TEST_F(DatabaseServiceTest, WipeAndResumeKeepTheRowsAndAccessesFollowTheNewDatabases)
{
    auto service = makeService(core);
    await(service->initialize());
    SettingAccess settings(service->appConnection());
    await(settings.insert({"theme", "dark"}));
    auto matrixWrite = service->writeQueue().run([&] {
        return service->matrixConnection()()->execute(
            "INSERT INTO matrix_datas (key, value, value_type) VALUES ('next_batch', 's1', 'text')");
    });
    await(matrixWrite);

    AppDatabase* before = &service->database();
    EXPECT_TRUE(await(service->wipe()));
    EXPECT_NE(&service->database(), before);
    EXPECT_EQ(await(settings.select("theme"))->value, "dark");

    await(service->shutdown());
    // The service still hands out the old database object after a shutdown; onInitialize is what
    // replaces it.
    MatrixDatabase* matrixBefore = &service->matrixDatabase();
    await(service->onInitialize());
    EXPECT_NE(&service->matrixDatabase(), matrixBefore);
    EXPECT_EQ(await(settings.update({"theme", "light"})), 1);
    EXPECT_EQ(await(settings.select("theme"))->value, "light");
    auto rows = await(service->matrixConnection()()->select("SELECT value FROM matrix_datas"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().at(0).toText(), "s1");
    // The insert, the matrix write and the update each take one lock, numbered 100, 101 and 102,
    // while the selects leave no event. The wipe adds a shutdown and an init, and the explicit
    // shutdown with onInitialize adds the same pair again.
    EXPECT_EQ(core.events, (std::vector<std::string>{initEvent(), "acquire", "release 100", "acquire", "release 101",
                                                     "shutdown", initEvent(), "shutdown", initEvent(), "acquire",
                                                     "release 102"}));
}

TEST_F(DatabaseServiceTest, ACryptoStoreOfAnotherVersionStopsTheOpenBeforeTheCoreStarts)
{
    {
        // The file exists with user_version 2 before the service sees it, above the version 1 that
        // the matrix schema has.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file("matrix.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    auto service = makeService(core);
    try {
        await(service->initialize());
        ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with this text; whatever follows is free.
        EXPECT_EQ(std::string(e.what()).rfind("MatrixDatabase has no migration from 2 to 1.", 0), 0u) << e.what();
    }
    EXPECT_EQ(core.count("init"), 0);
    // The app file was already open when the matrix file was refused, and it stays reachable.
    EXPECT_NO_THROW(service->database());
}

TEST_F(DatabaseServiceTest, TheStandInCoreIsStartedStoppedAndRestartedOnTheSameFiles)
{
    StandInControl& control = freshStandIn();
    auto service = makeService(standInLink());
    await(service->initialize());
    auto status = control.status();
    EXPECT_TRUE(status.started);
    EXPECT_EQ(status.appPath, file("app.sqlite").toStdString());
    EXPECT_EQ(status.matrixPath, file("matrix.sqlite").toStdString());
    EXPECT_EQ(status.journalMode, "wal");
    EXPECT_EQ(status.busyTimeout, 5000);

    EXPECT_TRUE(await(service->wipe()));
    await(service->shutdown());
    EXPECT_FALSE(control.status().started);
    std::vector<std::string> names;
    for (const auto& call : control.calls())
        names.push_back(call.name);
    // initialize gives the first init, wipe the shutdown and init in the middle, and shutdown the
    // last entry, hence an initCount of 2.
    EXPECT_EQ(names, (std::vector<std::string>{"init", "shutdown", "init", "shutdown"}));
    const auto first = control.calls().front();
    EXPECT_EQ(first.args, (std::vector<std::string>{file("app.sqlite").toStdString(), file("matrix.sqlite").toStdString()}));
    EXPECT_EQ(control.status().initCount, 2);
    control.reset();
}

} // namespace
} // namespace pellum::test
