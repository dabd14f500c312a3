#include "tests/corelink/CoreLinkFixture.h"

#include "corelink/NativeCoreApi.h"

#include <sqlite3.h>

namespace pellum::test {

namespace {

void createDatabase(const std::string& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Creating a table makes SQLite write the file; opening alone would not.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS probe(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace

void StandInTest::SetUp()
{
    control.reset();
    ASSERT_TRUE(dir.isValid());
    appDb = dir.filePath(QStringLiteral("app.sqlite")).toStdString();
    matrixDb = dir.filePath(QStringLiteral("matrix.sqlite")).toStdString();
    createDatabase(appDb);
    createDatabase(matrixDb);
    core = std::make_unique<corelink::NativeCore>();
    test::await(core->init());
}

void StandInTest::TearDown()
{
    control.reset();
    settle();
}

corelink::NativeCoreApi& StandInTest::api() const
{
    return core->api();
}

void StandInTest::startCore() const
{
    api().init(appDb, matrixDb);
}

} // namespace pellum::test
