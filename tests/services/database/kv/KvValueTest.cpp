/*
 * Checks how key-value values become stored text plus a type tag, and how they are read back.
 * toRow runs against a table of cases, one per test run, while plain tests cover the way back
 * through TypedKeyValue::fromRow, parseDouble and parseDateTime. The tag decides how the text is
 * read, so "{}" stays a string under "text" and would be an object under "json". Text that does
 * not fit its tag is expected to raise FormatError, with bool and unknown tags as the lenient
 * exceptions.
 */
#include "services/database/kv/KvValue.h"

#include "core/errors/Errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pellum;
using namespace pellum::database;

namespace {

struct EncodeCase
{
    const char* label;
    KvValue value;
    std::string text;
    std::string tag;
};

class KvEncodeTest : public ::testing::TestWithParam<EncodeCase>
{
};

// The object {"a":1}, shared by the encoding table and the decoding test so that both directions
// are held to the same value.
QJsonObject oneEntry()
{
    QJsonObject o;
    o.insert(QStringLiteral("a"), 1);
    return o;
}

} // namespace

TEST_P(KvEncodeTest, StoresTheTextFormUnderItsTag)
{
    const auto& c = GetParam();
    const KvRowText row = toRow(c.value);
    EXPECT_EQ(row.value, c.text) << c.label;
    EXPECT_EQ(row.valueType, c.tag) << c.label;
}

// The doubles pin where the notation changes: 1e20 is written out in full and 1e21 takes an
// exponent; 1e-6 is still a plain fraction and 1e-7 is not. A whole number such as 3.0 keeps its
// ".0". For dates, a trailing Z marks UTC and its absence marks local time, and years outside four
// digits or below zero carry a sign, as in +012345.
INSTANTIATE_TEST_SUITE_P(
    Values, KvEncodeTest,
    ::testing::Values(
        EncodeCase{"true", true, "true", "bool"}, EncodeCase{"false", false, "false", "bool"},
        EncodeCase{"42", std::int64_t{42}, "42", "int"}, EncodeCase{"-7", std::int64_t{-7}, "-7", "int"},
        EncodeCase{"3.0", 3.0, "3.0", "double"}, EncodeCase{"0.1", 0.1, "0.1", "double"},
        EncodeCase{"-2.5", -2.5, "-2.5", "double"}, EncodeCase{"1e20", 1e20, "100000000000000000000.0", "double"},
        EncodeCase{"1e21", 1e21, "1e+21", "double"}, EncodeCase{"1.5e300", 1.5e300, "1.5e+300", "double"},
        EncodeCase{"1e-6", 1e-6, "0.000001", "double"}, EncodeCase{"1e-7", 1e-7, "1e-7", "double"},
        EncodeCase{"1.2345e-8", 1.2345e-8, "1.2345e-8", "double"},
        EncodeCase{"NaN", std::numeric_limits<double>::quiet_NaN(), "NaN", "double"},
        EncodeCase{"Infinity", std::numeric_limits<double>::infinity(), "Infinity", "double"},
        EncodeCase{"-Infinity", -std::numeric_limits<double>::infinity(), "-Infinity", "double"},
        EncodeCase{"UTC", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC), "2025-01-02T03:04:05.000Z",
                   "datetime"},
        EncodeCase{"local", QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 67), Qt::LocalTime),
                   "2025-01-02T03:04:05.067", "datetime"},
        EncodeCase{"year 12345", QDateTime(QDate(12345, 1, 2), QTime(0, 0), Qt::UTC), "+012345-01-02T00:00:00.000Z",
                   "datetime"},
        EncodeCase{"year -44", QDateTime(QDate(-44, 3, 15), QTime(0, 0), Qt::UTC), "-0044-03-15T00:00:00.000Z",
                   "datetime"},
        EncodeCase{"text", QStringLiteral("hello"), "hello", "text"},
        EncodeCase{"braces as text", QStringLiteral("{}"), "{}", "text"},
        EncodeCase{"map", oneEntry(), "{\"a\":1}", "json"},
        EncodeCase{"list", QJsonArray{1, QStringLiteral("x"), true}, "[1,\"x\",true]", "json"}));

TEST(KvValueTest, DoublesReadBackToTheSameNumber)
{
    // Includes the ends of the range: 5e-324 is the smallest positive double and
    // 1.7976931348623157e308 the largest finite one, so digits lost in formatting would show here.
    for (double d : {3.0, 0.1, 1e21, 1e-7, 123456.789, -0.0, 5e-324, 1.7976931348623157e308})
        EXPECT_EQ(parseDouble(formatDouble(d)), d) << formatDouble(d);
    // NaN compares unequal to itself, so EXPECT_EQ cannot be used for it.
    EXPECT_TRUE(std::isnan(parseDouble("NaN")));
    EXPECT_EQ(parseDouble("-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_THROW(parseDouble("three"), FormatError);
    EXPECT_THROW(parseDouble("inf"), FormatError);
}

TEST(KvValueTest, DecodingFollowsTheTag)
{
    EXPECT_EQ(std::get<bool>(TypedKeyValue::fromRow("TRUE", "bool").value), true);
    EXPECT_EQ(std::get<bool>(TypedKeyValue::fromRow("True", "bool").value), true);
    // A bool does not fail on odd text: "yes" reads as false, whereas "TRUE" and "True" show that
    // letter case is ignored.
    EXPECT_EQ(std::get<bool>(TypedKeyValue::fromRow("yes", "bool").value), false);
    EXPECT_EQ(std::get<std::int64_t>(TypedKeyValue::fromRow("-12", "int").value), -12);
    EXPECT_EQ(std::get<double>(TypedKeyValue::fromRow("1e+21", "double").value), 1e21);
    EXPECT_EQ(std::get<QString>(TypedKeyValue::fromRow("{}", "text").value), QStringLiteral("{}"));
    EXPECT_EQ(std::get<QJsonObject>(TypedKeyValue::fromRow("{\"a\":1}", "json").value), oneEntry());
    // The json tag is not limited to maps and lists; a bare number or quoted string comes back as
    // the matching scalar type.
    EXPECT_EQ(std::get<std::int64_t>(TypedKeyValue::fromRow("7", "json").value), 7);
    EXPECT_EQ(std::get<QString>(TypedKeyValue::fromRow("\"x\"", "json").value), QStringLiteral("x"));
    // bool and text are left out because neither rejects this input.
    for (const char* tag : {"int", "double", "datetime", "json"})
        EXPECT_THROW(TypedKeyValue::fromRow("not parseable", tag), FormatError) << tag;
}

// An unknown tag is kept when the text parses as JSON, and replaced by "text" when it does not, so
// valueType can differ from the tag passed in.
TEST(KvValueTest, UnknownTagsAreReadAsJsonOrElseAsText)
{
    const auto json = TypedKeyValue::fromRow("[1]", "custom");
    EXPECT_EQ(json.valueType, "custom");
    EXPECT_EQ(std::get<QJsonArray>(json.value), QJsonArray{1});
    const auto text = TypedKeyValue::fromRow("not json", "custom");
    EXPECT_EQ(text.valueType, "text");
    EXPECT_EQ(std::get<QString>(text.value), QStringLiteral("not json"));
}

TEST(KvValueTest, DateTimesKeepUtcOrLocal)
{
    const QDateTime utc = parseDateTime("2025-01-02T03:04:05.000Z");
    EXPECT_EQ(utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(utc, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    const QDateTime local = parseDateTime("2025-01-02T03:04:05.067");
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local.time(), QTime(3, 4, 5, 67));
    // An explicit offset is converted to UTC and not remembered: 03:04:05 at +02:00 becomes
    // 01:04:05.
    const QDateTime offset = parseDateTime("2025-01-02T03:04:05+02:00");
    EXPECT_EQ(offset.timeSpec(), Qt::UTC);
    EXPECT_EQ(offset.time(), QTime(1, 4, 5));
    EXPECT_EQ(parseDateTime(formatDateTime(local)), local);
    EXPECT_THROW(parseDateTime("2025-13-40"), FormatError);
}

TEST(KvValueTest, JsonThatCannotHoldTheMapFailsTheEncoding)
{
    QJsonObject o;
    // JSON has no notation for infinity, so the map cannot be stored without loss and the encoding
    // has to throw.
    o.insert(QStringLiteral("n"), std::numeric_limits<double>::infinity());
    EXPECT_THROW(toRow(o), FormatError);
}
