#include "tests/services/extraction/ExtractionStoreFixture.h"

#include "services/database/AppDatabase.h"
#include "services/database/Connection.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

void ExtractionStoreTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // Turns one after another, as the program's core grants them: two writers that each
    // took a turn of their own never interleave their savepoints on the one connection.
    m_core.oneTurnAtATime = true;
    const QString path = databaseDirectory();
    m_database = std::make_unique<database::DatabaseService>(m_core, [path] { return Future<QString>::ready(path); });
    await(m_database->initialize());
    seedOrganisation(QStringLiteral("org-1"));
    seedOrganisation(QStringLiteral("org-2"));
}

void ExtractionStoreTest::TearDown()
{
    settle();
    // Work a test leaves running (a reply of a stand-in still on its way) may hold or wait
    // for a write turn: it gives the turn back to this core before the core and the
    // databases go, not to the next test's.
    if (!m_core.failAcquire)
        spinUntil([&] { return m_core.count("acquire") == m_core.count("release"); }, std::chrono::seconds(10));
    if (auto c = m_database->appConnection()())
        c->setStatementObserver(nullptr);
    await(m_database->shutdown());
    settle();
}

database::Rows ExtractionStoreTest::query(const std::string& sql, std::vector<database::Value> args)
{
    return await(m_database->database().connection().select(sql, std::move(args)));
}

database::Value ExtractionStoreTest::scalar(const std::string& sql, std::vector<database::Value> args)
{
    const database::Rows rows = query(sql, std::move(args));
    return rows.empty() ? database::Value() : rows.front().at(0);
}

void ExtractionStoreTest::seedOrganisation(const QString& uid)
{
    query("INSERT OR IGNORE INTO organisations (id, uid, name, country, superadmin_uid) "
          "VALUES ((SELECT COUNT(*) + 1 FROM organisations), ?, ?, 'KE', 'u1')",
          {database::Value(uid), database::Value(QStringLiteral("Workspace ") + uid)});
}

void ExtractionStoreTest::recordStatements()
{
    m_statements.clear();
    m_database->appConnection()()->setStatementObserver(
        [this](const database::Statement& statement) { m_statements.push_back(statement.sql); });
}

} // namespace pellum::test
