#include "services/database/DatabaseError.h"
#include "services/database/Session.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace pellum::database;

namespace pellum::database {
// Failures print values as SQL literals rather than as bytes.
void PrintTo(const Value& value, std::ostream* out)
{
    *out << toDebugString(value);
}
} // namespace pellum::database

namespace {

class SessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_session = Session::open((m_dir.path() + "/session.sqlite").toStdString());
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Session> m_session;
};

struct TypeCase
{
    const char* name;
    Value value;
    const char* storedAs; // SQLite's typeof()
};

std::vector<TypeCase> typeCases()
{
    using namespace std::string_literals;
    return {
        {"null", Value(), "null"},
        {"zero", Value(0), "integer"},
        {"largest integer", Value(std::numeric_limits<std::int64_t>::max()), "integer"},
        {"smallest integer", Value(std::numeric_limits<std::int64_t>::min()), "integer"},
        {"real", Value(-2.5e-300), "real"},
        {"empty text", Value(""), "text"},
        {"text with NUL bytes", Value("a\0b\0"s), "text"},
        {"non-ASCII text", Value("Äpfel 🍎 ß"), "text"},
        {"empty blob", Value(Value::Blob{}), "blob"},
        {"blob with zero bytes", Value(Value::Blob{0, 255, 0}), "blob"},
    };
}

} // namespace

TEST_F(SessionTest, EveryStorageClassComesBackAsItWasWritten)
{
    m_session->execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v)");
    const auto cases = typeCases();
    for (std::size_t i = 0; i < cases.size(); ++i)
        m_session->execute("INSERT INTO t (k, v) VALUES (?, ?)", {Value(std::int64_t(i)), cases[i].value});

    // Read from the table and straight from the bound argument: both paths build the row.
    const Rows stored = m_session->select("SELECT v, typeof(v) FROM t ORDER BY k");
    ASSERT_EQ(stored.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(stored[i].at(1).toText(), cases[i].storedAs);
        EXPECT_EQ(stored[i].at(0).type(), cases[i].value.type());
        EXPECT_EQ(stored[i].at(0), cases[i].value);
        const Rows echoed = m_session->select("SELECT ?1, typeof(?1)", {cases[i].value});
        ASSERT_EQ(echoed.size(), 1u);
        EXPECT_EQ(echoed[0].at(0), cases[i].value);
        EXPECT_EQ(echoed[0].at(1).toText(), cases[i].storedAs);
    }
}

TEST_F(SessionTest, EachRowOfALongResultKeepsItsOwnValuesBeyondTheSession)
{
    Rows rows = m_session->select(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "SELECT i, 'row ' || i AS label, CASE WHEN i % 3 = 0 THEN NULL ELSE i * 0.5 END AS half, "
        "CASE WHEN i % 2 = 0 THEN zeroblob(i % 7) END AS bytes FROM n");
    m_session.reset();

    ASSERT_EQ(rows.size(), 3000u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::int64_t i = std::int64_t(r) + 1;
        const Row& row = rows[r];
        ASSERT_EQ(row.size(), 4) << "row " << i;
        EXPECT_EQ(row.at(0), Value(i));
        EXPECT_EQ(row.at("label"), Value("row " + std::to_string(i)));
        EXPECT_EQ(row.at("half"), i % 3 == 0 ? Value() : Value(double(i) * 0.5)) << "row " << i;
        EXPECT_EQ(row.at("bytes"), i % 2 == 0 ? Value(Value::Blob(std::size_t(i % 7), 0)) : Value()) << "row " << i;
    }
    EXPECT_EQ(rows[0].columns(), (std::vector<std::string>{"i", "label", "half", "bytes"}));

    // A row copied out of its result stays whole once the result is gone.
    Row kept = rows[2999];
    { const Rows dropped = std::move(rows); }
    EXPECT_EQ(kept.at("label"), Value("row 3000"));
    EXPECT_EQ(kept.at(3), Value(Value::Blob(3000 % 7, 0)));
}

namespace {

//! What column \a c of row \a i holds in shapedResult(): integers, text and reals with NULLs.
Value shapedValue(std::int64_t i, int c)
{
    switch (c % 3) {
    case 0:
        return Value(i * 1000 + c);
    case 1:
        return Value("r" + std::to_string(i) + "c" + std::to_string(c));
    default:
        return i % 2 ? Value() : Value(double(i) + c / 4.0);
    }
}

//! \a columns columns of shapedValue() for the rows 1 to ?1.
std::string shapedResult(int columns)
{
    std::string sql = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < max(?1, 1)) SELECT ";
    for (int c = 0; c < columns; ++c) {
        const std::string cs = std::to_string(c);
        if (c)
            sql += ", ";
        switch (c % 3) {
        case 0:
            sql += "i * 1000 + " + cs;
            break;
        case 1:
            sql += "'r' || i || 'c" + cs + "'";
            break;
        default:
            sql += "CASE WHEN i % 2 = 0 THEN i + " + cs + " / 4.0 END";
        }
        sql += " AS c" + cs;
    }
    return sql + " FROM n WHERE i <= ?1";
}

} // namespace

TEST_F(SessionTest, ResultsOfAnyLengthAndWidthComeBackWholeAndInOrder)
{
    // Lengths around nothing, one row and many rows of many widths, as narrow as one value
    // and wider than the first blocks of values hold.
    struct ShapeCase
    {
        int rows;
        int columns;
    };
    const std::vector<ShapeCase> cases = {
        {0, 1}, {0, 5}, {1, 1}, {1, 7}, {31, 1}, {33, 1}, {9, 4},
        {1000, 1}, {5000, 3}, {2049, 2}, {700, 13}, {3, 1500}, {40, 64},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.columns));
        Rows rows = m_session->select(shapedResult(c.columns), {c.rows});
        ASSERT_EQ(rows.size(), std::size_t(c.rows));
        for (int r = 0; r < c.rows; ++r) {
            const Row& row = rows[std::size_t(r)];
            ASSERT_EQ(row.size(), c.columns) << "row " << r;
            ASSERT_EQ(row.values().size(), std::size_t(c.columns)) << "row " << r;
            for (int col = 0; col < c.columns; ++col)
                ASSERT_EQ(row.values()[std::size_t(col)], shapedValue(r + 1, col)) << "row " << r << ", column " << col;
        }
        if (c.rows == 0)
            continue;
        EXPECT_EQ(rows.front().columns().size(), std::size_t(c.columns));
        EXPECT_EQ(rows.back().columns().back(), "c" + std::to_string(c.columns - 1));

        // The first and last rows, copied out, outlive their result.
        const Row first = rows.front();
        const Row last = rows.back();
        rows.clear();
        rows.shrink_to_fit();
        for (int col = 0; col < c.columns; ++col) {
            ASSERT_EQ(first.at(col), shapedValue(1, col)) << "column " << col;
            ASSERT_EQ(last.at("c" + std::to_string(col)), shapedValue(c.rows, col)) << "column " << col;
        }
    }
}

TEST_F(SessionTest, AStatementWithoutColumnsSelectsNoRows)
{
    // Run through select, a statement without result columns still runs, once.
    m_session->execute("CREATE TABLE t (v)");
    EXPECT_TRUE(m_session->select("INSERT INTO t (v) VALUES (1), (2)").empty());
    EXPECT_EQ(m_session->selectValue("SELECT count(*) FROM t"), Value(2));
    EXPECT_TRUE(m_session->select("DELETE FROM t").empty());
    EXPECT_EQ(m_session->selectValue("SELECT count(*) FROM t"), Value(0));
    EXPECT_EQ(m_session->selectValue("SELECT v FROM t"), Value());
}

TEST_F(SessionTest, FailuresCarrySqliteCodesAndLeaveTheStatementUsable)
{
    struct ErrorCase
    {
        const char* name;
        std::string sql;
        std::vector<Value> args;
        int code;
        int extendedCode;
        const char* message;
    };
    const char* overflowOnThirdRow = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                                     "SELECT CASE WHEN i = ?1 THEN abs(-9223372036854775807 - 1) ELSE i END FROM n";
    const std::vector<ErrorCase> cases = {
        {"does not prepare", "SELEC 1", {}, 1, 1, "near \"SELEC\": syntax error"},
        {"holds no statement", "-- nothing", {}, 21, 21, "The SQL text holds no statement"},
        {"unknown column", "SELECT nope FROM sqlite_master", {}, 1, 1, "no such column: nope"},
        {"argument beyond the parameters", "SELECT ?1", {1, 2}, 25, 25, "column index out of range"},
        {"fails while stepping, after rows", overflowOnThirdRow, {3}, 1, 1, "integer overflow"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            m_session->select(c.sql, c.args);
            ADD_FAILURE() << "no error";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.extendedCode(), c.extendedCode);
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The statement that failed mid-way was reset and runs again from its first row, its
    // old argument cleared (?1 is NULL, so no row overflows).
    const Rows rows = m_session->select(overflowOnThirdRow);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[4].at(0), Value(5));
}

TEST_F(SessionTest, TextsRunOnceDoNotPushOutTheStatementsRunOverAndOver)
{
    m_session->execute("CREATE TABLE t (v INTEGER)");
    const std::size_t before = m_session->statementsPrepared();
    // A few statements in every turn, beside one text of its own each turn, as savepoints
    // of their own names are: far more texts than the cache holds pass through it.
    const std::vector<std::string> repeated = {"INSERT INTO t (v) VALUES (?)", "SELECT count(*) FROM t",
                                               "SELECT max(v) FROM t WHERE v < ?"};
    constexpr int kTurns = 500;
    for (int turn = 0; turn < kTurns; ++turn) {
        m_session->execute(repeated[0], {turn});
        EXPECT_EQ(m_session->selectValue(repeated[1]), Value(turn + 1));
        EXPECT_EQ(m_session->selectValue("SELECT " + std::to_string(turn)), Value(turn));
        EXPECT_EQ(m_session->selectValue(repeated[2], {turn}), turn == 0 ? Value() : Value(turn - 1));
    }
    EXPECT_EQ(m_session->statementsPrepared() - before, repeated.size() + kTurns);
    // A text that left the cache is compiled again and still runs.
    EXPECT_EQ(m_session->selectValue("SELECT 0"), Value(0));
    EXPECT_EQ(m_session->statementsPrepared() - before, repeated.size() + kTurns + 1);
}
