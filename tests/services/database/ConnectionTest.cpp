/*
 * Runs statements through a Connection, which queues them for a worker and answers with futures,
 * and checks what callers may rely on. The tests cover when the file is opened, closed and
 * reopened, the order in which queued statements run, the thread on which results arrive, and how
 * failures are reported. They also cover what a failed batch or transaction leaves behind. Each
 * test has its own temporary directory, and a connection's name picks the file in it.
 */
#include "services/database/Connection.h"
#include "services/database/DatabaseError.h"

#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::database;

namespace {

class ConnectionTest : public ::testing::Test
{
protected:
    // Two connections given the same name within one test open the same file, which the
    // destruction test uses to look at what the first one left behind.
    ConnectionOptions options(const std::string& name = "plain") const
    {
        ConnectionOptions o;
        o.name = name;
        o.directory = m_dir.path();
        return o;
    }

    QTemporaryDir m_dir;
};

// The connection is taken by reference and used by a coroutine, so it must outlive the returned
// future. The create, the inserts and the select are all queued before the first co_await.
Future<std::vector<std::int64_t>> insertThenRead(Connection& c)
{
    // Not awaited one by one: the worker must still run them in the order they were queued.
    auto create = c.execute("CREATE TABLE t (v INTEGER)");
    std::vector<Future<ExecResult>> inserts;
    for (int i = 0; i < 20; ++i)
        inserts.push_back(c.execute("INSERT INTO t (v) VALUES (?)", {i}));
    auto rows = c.select("SELECT v FROM t ORDER BY rowid");
    co_await create;
    // Awaiting the inserts makes a failed one surface as its own error rather than as a missing
    // row.
    for (auto& f : inserts)
        co_await f;
    std::vector<std::int64_t> values;
    for (const auto& row : co_await rows)
        values.push_back(row.at(0).toInt());
    co_return values;
}

} // namespace

TEST_F(ConnectionTest, OpensLazilyInTheDirectoryUnderItsName)
{
    Connection c(options("lazy"));
    EXPECT_EQ(c.filePath(), m_dir.path() + "/lazy.sqlite");
    // Building the object and asking for its path does not touch the disk; the first statement
    // creates the file.
    EXPECT_FALSE(QFileInfo::exists(c.filePath()));
    test::await(c.select("SELECT 1"));
    EXPECT_TRUE(QFileInfo::exists(c.filePath()));
}

TEST_F(ConnectionTest, EveryHandleGetsTheSharedFilePragmas)
{
    Connection c(options());
    // Except for WAL mode, which the file itself remembers, these settings belong to the handle
    // and are lost on close, so they have to be applied again at each opening.
    for (int round = 0; round < 2; ++round) { // the reopened handle too
        auto rows = test::await(
            c.select("SELECT * FROM pragma_journal_mode, pragma_busy_timeout, pragma_foreign_keys, pragma_synchronous"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at(0).toText(), "wal");
        EXPECT_EQ(rows[0].at(1).toInt(), 5000);
        // Foreign keys stay off unless asked for; the database in AppSchemaTest has them on.
        EXPECT_EQ(rows[0].at(2).toInt(), 0);
        EXPECT_EQ(rows[0].at(3).toInt(), 1) << "NORMAL: a commit is not flushed to the disk, a checkpoint is";
        test::await(c.close());
    }
}

TEST_F(ConnectionTest, StatementsRunInQueueOrder)
{
    Connection c(options());
    auto values = test::await(insertThenRead(c));
    ASSERT_EQ(values.size(), 20u);
    // The values were inserted as 0 to 19 and are read by rowid, so value i at place i means that
    // no insert overtook another.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(values[static_cast<std::size_t>(i)], i);
}

TEST_F(ConnectionTest, ResultsAreFreshValuesDeliveredOnTheUiThread)
{
    Connection c(options());
    test::await(c.execute("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n)"));
    // Values that a careless conversion would damage: an integer beyond 32 bits, text outside
    // ASCII, a blob that starts with a zero byte, and a null in a column without a type.
    auto exec = test::await(c.execute("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                                      {Value(std::int64_t(1) << 40), 2.5, "héllo", Value(Value::Blob{0, 255}), nullptr}));
    EXPECT_EQ(exec.changes, 1);
    EXPECT_EQ(exec.lastInsertRowId, 1);

    QThread* deliveredOn = nullptr;
    auto rowsFuture = c.select("SELECT i, r, s, b, n FROM t");
    // The callback and the await below share one future. The callback writes to a local variable
    // by reference, so it has to run before this test returns.
    rowsFuture.onComplete([&] { deliveredOn = QThread::currentThread(); });
    Rows rows = test::await(rowsFuture);
    test::settle();
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    test::await(c.close()); // the rows outlive the handle they came from

    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    EXPECT_EQ(row.at("i").toInt(), std::int64_t(1) << 40);
    EXPECT_DOUBLE_EQ(row.at("r").toReal(), 2.5);
    EXPECT_EQ(row.at("s").toQString(), QStringLiteral("héllo"));
    EXPECT_EQ(row.at("b").toBlob(), (Value::Blob{0, 255}));
    EXPECT_TRUE(row.at("n").isNull());
    EXPECT_EQ(row.columns(), (std::vector<std::string>{"i", "r", "s", "b", "n"}));
    // An unknown column name throws, so a typing mistake is not taken for a NULL value.
    EXPECT_THROW(row.at("missing"), ArgumentError);
}

TEST_F(ConnectionTest, FailuresArriveAsDatabaseErrorsWithSqliteCodes)
{
    Connection c(options());
    test::await(c.execute("CREATE TABLE t (k TEXT PRIMARY KEY)"));
    test::await(c.execute("INSERT INTO t VALUES ('a')"));
    try {
        test::await(c.execute("INSERT INTO t VALUES ('a')"));
        FAIL() << "duplicate key accepted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.code(), 19);            // SQLITE_CONSTRAINT
        // The extended code holds the basic one in its low byte: 1555 = 6 * 256 + 19.
        EXPECT_EQ(e.extendedCode(), 1555);  // SQLITE_CONSTRAINT_PRIMARYKEY
    }
    // An unknown column fails while the statement is being prepared, before it runs, and is
    // reported the same way.
    EXPECT_THROW(test::await(c.select("SELECT nope FROM t")), DatabaseError);
    // The connection goes on after a failed statement.
    EXPECT_EQ(test::await(c.select("SELECT count(*) FROM t"))[0].at(0).toInt(), 1);
}

TEST_F(ConnectionTest, BatchIsAllOrNothing)
{
    Connection c(options());
    test::await(c.execute("CREATE TABLE t (k TEXT PRIMARY KEY)"));
    // The third insert repeats "a" and fails, which also undoes the two that had succeeded, so the
    // count is 0 and not 2.
    EXPECT_THROW(test::await(c.batch({{"INSERT INTO t VALUES (?)", {"a"}},
                                      {"INSERT INTO t VALUES (?)", {"b"}},
                                      {"INSERT INTO t VALUES (?)", {"a"}}})),
                 DatabaseError);
    EXPECT_EQ(test::await(c.select("SELECT count(*) FROM t"))[0].at(0).toInt(), 0);

    // The keys "a" and "b" are free again after the rollback. Two rows from the batch and two from
    // executeMany make 4.
    test::await(c.batch({{"INSERT INTO t VALUES (?)", {"a"}}, {"INSERT INTO t VALUES (?)", {"b"}}}));
    test::await(c.executeMany("INSERT INTO t VALUES (?)", {{"c"}, {"d"}}));
    EXPECT_EQ(test::await(c.select("SELECT count(*) FROM t"))[0].at(0).toInt(), 4);
}

TEST_F(ConnectionTest, TransactionCommitsOnReturnAndRollsBackOnThrow)
{
    Connection c(options());
    test::await(c.execute("CREATE TABLE t (v INTEGER)"));
    // The function gets a Session for direct calls inside the transaction, and what it returns
    // becomes the result of the future.
    auto count = test::await(c.transaction([](Session& s) {
        s.execute("INSERT INTO t VALUES (1)");
        // A nested scope that fails undoes only its own part.
        try {
            // The exception has to be caught inside the outer function; if it escaped from there,
            // the outer transaction would be rolled back too.
            s.transaction([](Session& inner) {
                inner.execute("INSERT INTO t VALUES (2)");
                throw FormatError("inner");
            });
        } catch (const FormatError&) {
        }
        // Counts the row with 1 alone, as the inner insert of 2 is already undone at this point.
        return s.selectValue("SELECT count(*) FROM t").toInt();
    }));
    EXPECT_EQ(count, 1);

    // The caller gets the FormatError itself, not a DatabaseError wrapped around it.
    EXPECT_THROW(test::await(c.transaction([](Session& s) {
                     s.execute("INSERT INTO t VALUES (3)");
                     throw FormatError("outer");
                 })),
                 FormatError);
    // Neither 2 from the inner scope nor 3 from the failed transaction is left.
    EXPECT_EQ(test::await(c.select("SELECT group_concat(v) FROM t"))[0].at(0).toText(), "1");
}

TEST_F(ConnectionTest, CloseKeepsTheObjectUsableAndReopensOnTheNextStatement)
{
    Connection c(options());
    test::await(c.execute("CREATE TABLE t (v INTEGER)"));
    test::await(c.execute("INSERT INTO t VALUES (7)"));
    test::await(c.close());
    test::await(c.close()); // closing a closed connection is harmless
    EXPECT_EQ(test::await(c.select("SELECT v FROM t"))[0].at(0).toInt(), 7);
}

TEST_F(ConnectionTest, DestructionRunsWhatIsQueued)
{
    {
        // Nothing is awaited before the scope ends, so the statements may still be waiting when
        // the destructor runs. If they were dropped, table t would be missing and the select below
        // would throw.
        Connection c(options("queued"));
        (void)c.execute("CREATE TABLE t (v INTEGER)");
        (void)c.execute("INSERT INTO t VALUES (1)");
    }
    test::settle();
    Connection again(options("queued"));
    EXPECT_EQ(test::await(again.select("SELECT count(*) FROM t"))[0].at(0).toInt(), 1);
}
