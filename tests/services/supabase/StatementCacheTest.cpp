// The backend stand-in's connection that keeps its prepared statements: a kept statement
// comes back reset with nothing bound, a text still stepping gets a statement of its own,
// the cache stays bounded, and a plain connection prepares for each use.
#include "testing/backend/StatementCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellum::test {
namespace {

using backend::CachedDatabase;

struct StatementCacheTest : ::testing::Test
{
    StatementCacheTest()
    {
        db.exec("CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
    }

    //! The v of every row with k >= \a from, through a kept statement.
    std::vector<std::string> from(CachedDatabase& on, int from)
    {
        const auto q = backend::prepared(on, "SELECT v FROM t WHERE k >= ? ORDER BY k");
        q->bind(1, from);
        std::vector<std::string> out;
        while (q->executeStep())
            out.push_back(q->getColumn(0).getString());
        return out;
    }

    CachedDatabase db{":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE};
};

TEST_F(StatementCacheTest, AKeptStatementComesBackResetWithNothingBound)
{
    struct Case
    {
        int from;
        std::vector<std::string> rows;
    };
    for (const Case& c : {Case{1, {"a", "b", "c"}}, Case{3, {"c"}}, Case{2, {"b", "c"}}, Case{4, {}}})
        EXPECT_EQ(from(db, c.from), c.rows) << "from " << c.from;
    EXPECT_EQ(db.keptStatements(), 1u);

    // Left half-read with a value bound: the next use starts over, the old value gone.
    {
        const auto q = backend::prepared(db, "SELECT count(*) FROM t WHERE v = ?");
        q->bind(1, "a");
        ASSERT_TRUE(q->executeStep());
        EXPECT_EQ(q->getColumn(0).getInt(), 1);
    }
    const auto again = backend::prepared(db, "SELECT count(*) FROM t WHERE v = ?");
    ASSERT_TRUE(again->executeStep());
    EXPECT_EQ(again->getColumn(0).getInt(), 0) << "a NULL bound matches no row";
}

TEST_F(StatementCacheTest, ATextStillSteppingGetsAStatementOfItsOwn)
{
    const std::string sql = "SELECT k FROM t WHERE k >= ? ORDER BY k";
    std::vector<std::pair<int, int>> pairs;
    const auto outer = backend::prepared(db, sql);
    outer->bind(1, 2);
    while (outer->executeStep()) {
        const auto inner = backend::prepared(db, sql);
        inner->bind(1, 1);
        while (inner->executeStep())
            pairs.emplace_back(outer->getColumn(0).getInt(), inner->getColumn(0).getInt());
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}}));
    EXPECT_EQ(db.keptStatements(), 1u);
}

TEST_F(StatementCacheTest, ManyTextsKeepTheCacheBoundedAndALeasedStatementAlive)
{
    const auto held = backend::prepared(db, "SELECT v FROM t ORDER BY k");
    ASSERT_TRUE(held->executeStep());
    for (int i = 0; i < 1000; ++i) {
        const auto q = backend::prepared(db, "SELECT " + std::to_string(i));
        ASSERT_TRUE(q->executeStep());
        EXPECT_EQ(q->getColumn(0).getInt(), i);
    }
    EXPECT_LE(db.keptStatements(), 256u);
    ASSERT_TRUE(held->executeStep());
    EXPECT_EQ(held->getColumn(0).getString(), "b");
}

TEST_F(StatementCacheTest, ABadTextFailsAndIsNotKept)
{
    EXPECT_THROW(backend::prepared(db, "SELECT FROM nowhere"), SQLite::Exception);
    EXPECT_EQ(db.keptStatements(), 0u);
    EXPECT_EQ(from(db, 2), (std::vector<std::string>{"b", "c"}));
}

TEST_F(StatementCacheTest, APlainConnectionPreparesForEachUse)
{
    SQLite::Database plain(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    plain.exec("CREATE TABLE t (k INTEGER)");
    for (int k : {1, 2}) {
        const auto insert = backend::prepared(plain, "INSERT INTO t VALUES (?)");
        insert->bind(1, k);
        insert->exec();
    }
    const auto sum = backend::prepared(plain, "SELECT sum(k) FROM t");
    ASSERT_TRUE(sum->executeStep());
    EXPECT_EQ(sum->getColumn(0).getInt(), 3);
}

} // namespace
} // namespace pellum::test
