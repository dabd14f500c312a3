/*
 * Sets up a local store over a database in a temporary folder for each test, and reads it back
 * with plain SQL. The database service comes first because the ports of the store call into it,
 * and it is shut down after the store is gone. Queries settle first, so queued writes are visible.
 */
#include "tests/services/dorvik/DorvikStoreFixture.h"

#include "services/database/Connection.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

void DorvikStoreTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    const QString path = m_dir.path();
    m_database = std::make_unique<database::DatabaseService>(m_core, [path] { return Future<QString>::ready(path); });
    dorvik::LocalDorvikPorts ports;
    ports.initializeDatabase = [this] { return m_database->initialize(); };
    ports.appConnection = m_database->appConnection();
    m_store = std::make_unique<dorvik::LocalDorvikStore>(std::move(ports));
    await(local().initialize());
}

void DorvikStoreTest::TearDown()
{
    settle();
    m_store.reset();
    // Null when the folder assertion ended SetUp early; googletest still runs TearDown then.
    if (m_database)
        await(m_database->shutdown());
    settle();
}

database::Rows DorvikStoreTest::query(const std::string& sql, std::vector<database::Value> args)
{
    settle();
    return await(m_database->appConnection()()->select(sql, std::move(args)));
}

std::string DorvikStoreTest::storedKv(const std::string& key)
{
    const database::Rows rows = query("SELECT value FROM dorvik_datas WHERE key = ?", {key});
    return rows.empty() ? std::string("<none>") : rows.front().at("value").toText();
}

} // namespace pellum::test
