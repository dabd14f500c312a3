// Column converters and the text of full-text searches.
#include "core/errors/Errors.h"
#include "services/database/convert/EpochMillisConverter.h"
#include "services/database/convert/EpochSecondsConverter.h"
#include "services/database/convert/FtsQuery.h"
#include "services/database/convert/JsonMapConverter.h"
#include "services/database/convert/MapListConverter.h"
#include "services/database/convert/NullableConverter.h"
#include "services/database/convert/StringListConverter.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::test {
namespace {

using namespace database;

TEST(JsonMapConverterTest, EmptyFormsReadAsAnEmptyMapAndObjectsRoundTrip)
{
    for (const char* empty : {"", "null", "{}"})
        EXPECT_TRUE(JsonMapConverter::fromSql(QString::fromLatin1(empty)).isEmpty()) << empty;
    // Spaces in the stored text are accepted, while toSql writes the compact form without them.
    EXPECT_EQ(JsonMapConverter::fromSql(QStringLiteral("{\"a\": 1}")), (QJsonObject{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(JsonMapConverter::toSql({}), QStringLiteral("{}"));
    EXPECT_EQ(JsonMapConverter::toSql({{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x y")}}),
              QStringLiteral("{\"a\":1,\"b\":\"x y\"}"));
    // Valid JSON of another kind, such as "[1]" or "3", fails just as broken text does. JSON null
    // is the exception: it reads as an empty map.
    for (const char* bad : {"not json", "[1]", "3", "{\"a\":"})
        EXPECT_THROW(JsonMapConverter::fromSql(QString::fromLatin1(bad)), FormatError) << bad;
}

TEST(StringListConverterTest, ElementsReadAsTheirDisplayText)
{
    // Elements that are not strings are turned into text instead of being rejected, and a null
    // becomes the word "null" and keeps its place. Writing such a list back would therefore store
    // strings, not the original numbers and booleans.
    EXPECT_EQ(StringListConverter::fromSql(QStringLiteral("[1,true,null,\"x\"]")),
              (QStringList{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("null"), QStringLiteral("x")}));
    // A whole number is shown without a decimal part: 3 gives "3", not "3.0".
    EXPECT_EQ(StringListConverter::fromSql(QStringLiteral("[3, 2.5, false]")),
              (QStringList{QStringLiteral("3"), QStringLiteral("2.5"), QStringLiteral("false")}));
    for (const char* empty : {"", "null", "[]"})
        EXPECT_TRUE(StringListConverter::fromSql(QString::fromLatin1(empty)).isEmpty()) << empty;
    EXPECT_EQ(StringListConverter::toSql({QStringLiteral("a"), QStringLiteral("b\"c")}), QStringLiteral("[\"a\",\"b\\\"c\"]"));
    // A single JSON string is not taken as a list of one element.
    for (const char* bad : {"{}", "nope", "\"text\""})
        EXPECT_THROW(StringListConverter::fromSql(QString::fromLatin1(bad)), FormatError) << bad;
}

TEST(MapListConverterTest, ListsOfObjectsRoundTripAndOtherElementsFail)
{
    EXPECT_TRUE(MapListConverter::fromSql(QStringLiteral("[]")).isEmpty());
    const QList<QJsonObject> one{QJsonObject{{QStringLiteral("url"), QStringLiteral("https://x")}}};
    EXPECT_EQ(MapListConverter::fromSql(QStringLiteral("[{\"url\":\"https://x\"}]")), one);
    EXPECT_EQ(MapListConverter::toSql(one), QStringLiteral("[{\"url\":\"https://x\"}]"));
    // One element that is not an object fails the whole list; it is not skipped, so no data is
    // lost unnoticed.
    EXPECT_THROW(MapListConverter::fromSql(QStringLiteral("[{}, 1]")), FormatError);
    EXPECT_THROW(MapListConverter::fromSql(QStringLiteral("{}")), FormatError);
}

TEST(EpochMillisConverterTest, StoresWholeMillisecondsFlooredAndReadsBackInUtc)
{
    using namespace std::chrono;
    // Rounds down, not towards zero: -1 microsecond becomes -1 ms, where plain integer division
    // would give 0. For positive times the two agree, so 1999 microseconds give 1.
    EXPECT_EQ(EpochMillisConverter::toSql(sys_time<microseconds>(microseconds(-1))), -1);
    EXPECT_EQ(EpochMillisConverter::toSql(sys_time<microseconds>(microseconds(1999))), 1);
    // The zone is 3600 seconds ahead of UTC, so 03:04:05.678 local time reads back as
    // 02:04:05.678Z.
    const QDateTime local(QDate(2025, 1, 2), QTime(3, 4, 5, 678), QTimeZone(3600));
    const auto stored = EpochMillisConverter::toSql(local);
    const QDateTime back = EpochMillisConverter::fromSql(stored);
    // QDateTime compares points in time and not zones, so this holds although the two have
    // different zones; the zone is checked on its own in the next step.
    EXPECT_EQ(back, local);
    EXPECT_EQ(back.timeSpec(), Qt::UTC);
    EXPECT_EQ(back.toString(Qt::ISODateWithMs), QStringLiteral("2025-01-02T02:04:05.678Z"));
    // The limit itself is still accepted, and one step beyond it on either side throws instead of
    // giving an invalid date-time.
    EXPECT_NO_THROW(EpochMillisConverter::fromSql(EpochMillisConverter::kMaxMillis));
    EXPECT_THROW(EpochMillisConverter::fromSql(EpochMillisConverter::kMaxMillis + 1), std::out_of_range);
    EXPECT_THROW(EpochMillisConverter::fromSql(-EpochMillisConverter::kMaxMillis - 1), std::out_of_range);
}

TEST(EpochSecondsConverterTest, StoresWholeSecondsFlooredAsTheColumnDefaultDoes)
{
    using namespace std::chrono;
    // The same rounding down, now to seconds: -1 ms gives -1 and 1999 ms give 1.
    EXPECT_EQ(EpochSecondsConverter::toSql(sys_time<milliseconds>(milliseconds(-1))), -1);
    EXPECT_EQ(EpochSecondsConverter::toSql(sys_time<milliseconds>(milliseconds(1999))), 1);
    EXPECT_EQ(EpochSecondsConverter::toSql(QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC)), -1);
    // An exact second stays as it is, while one millisecond earlier falls into the second before:
    // -1000 gives -1 and -1001 gives -2.
    EXPECT_EQ(EpochSecondsConverter::toSql(QDateTime::fromMSecsSinceEpoch(-1000, Qt::UTC)), -1);
    EXPECT_EQ(EpochSecondsConverter::toSql(QDateTime::fromMSecsSinceEpoch(-1001, Qt::UTC)), -2);
    const QDateTime local(QDate(2025, 1, 2), QTime(3, 4, 5, 678), QTimeZone(3600));
    // The 678 ms are lost in storage, so back is not equal to local; that is why the text with
    // .000 is compared and not the two date-times.
    const QDateTime back = EpochSecondsConverter::fromSql(EpochSecondsConverter::toSql(local));
    EXPECT_EQ(back.timeSpec(), Qt::UTC);
    EXPECT_EQ(back.toString(Qt::ISODateWithMs), QStringLiteral("2025-01-02T02:04:05.000Z"));
    EXPECT_NO_THROW(EpochSecondsConverter::fromSql(EpochSecondsConverter::kMaxSeconds));
    EXPECT_THROW(EpochSecondsConverter::fromSql(EpochSecondsConverter::kMaxSeconds + 1), std::out_of_range);
    EXPECT_THROW(EpochSecondsConverter::fromSql(-EpochSecondsConverter::kMaxSeconds - 1), std::out_of_range);

    // The point in time is the date-time's, over the whole range, and fails where it fails.
    for (const std::int64_t stored : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1'735'689'600},
                                      EpochSecondsConverter::kMaxSeconds, -EpochSecondsConverter::kMaxSeconds}) {
        // The two readers return different types, so both are brought to milliseconds:
        // 1'735'689'600 stored seconds must give 1'735'689'600'000 from either. The largest and
        // smallest stored values are included because an overflow in the finer unit would show
        // there first.
        const sys_time<microseconds> point = EpochSecondsConverter::timePointFromSql(stored);
        EXPECT_EQ(duration_cast<milliseconds>(point.time_since_epoch()).count(),
                  EpochSecondsConverter::fromSql(stored).toMSecsSinceEpoch())
            << stored;
    }
    // The same limits as fromSql, so code can switch between the two readers without handling
    // other failures.
    EXPECT_THROW(EpochSecondsConverter::timePointFromSql(EpochSecondsConverter::kMaxSeconds + 1), std::out_of_range);
    EXPECT_THROW(EpochSecondsConverter::timePointFromSql(-EpochSecondsConverter::kMaxSeconds - 1), std::out_of_range);
}

TEST(NullableConverterTest, NullAndAbsentMapToEachOther)
{
    using Times = NullableConverter<EpochMillisConverter>;
    using Lists = NullableConverter<StringListConverter>;
    // An absent value becomes SQL NULL and back; a present one is handed to the wrapped converter
    // unchanged in meaning, so 5 still means 5 ms.
    EXPECT_TRUE(Times::toSql(std::nullopt).isNull());
    EXPECT_FALSE(Times::fromSql(Value()).has_value());
    EXPECT_EQ(Times::fromSql(Value(std::int64_t{5}))->toMSecsSinceEpoch(), 5);
    EXPECT_EQ(Lists::toSql(QStringList{QStringLiteral("a")}).toText(), "[\"a\"]");
    EXPECT_EQ(*Lists::fromSql(Value("[\"a\"]")), QStringList{QStringLiteral("a")});
}

TEST(FtsQueryTest, TermsSplitIntoQuotedPhrasesAndShortLikeTerms)
{
    // Expected split of a search text: match is the full-text expression, absent when no term is
    // long enough for it, and shortTerms holds the terms of fewer than three characters, which the
    // trigram index cannot find.
    struct Case
    {
        QString text;
        std::optional<QString> match;
        QStringList shortTerms;
    };
    const QString twoEmoji = QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x8E\x89");
    // Three emoji are three characters in six UTF-16 units, so this one does reach the index.
    // Length has to be counted in characters: by units, two emoji would already pass as four.
    const QString threeEmoji = twoEmoji + QString::fromUtf8("\xF0\x9F\x8D\x95");
    const std::vector<Case> cases{
        {QStringLiteral("  ab   cde  "), QStringLiteral("\"cde\""), {QStringLiteral("ab")}},
        {QStringLiteral("%_"), std::nullopt, {}},
        {QStringLiteral("a%"), std::nullopt, {QStringLiteral("a")}},
        {QStringLiteral("say\"hi"), QStringLiteral("\"say\"\"hi\""), {}},
        {QString(), std::nullopt, {}},
        {QStringLiteral(" \t\n "), std::nullopt, {}},
        {QStringLiteral("100% pallets_x"), QStringLiteral("\"100%\" \"pallets_x\""), {}},
        {QStringLiteral("de cargo x y"), QStringLiteral("\"cargo\""), {QStringLiteral("de"), QStringLiteral("x"), QStringLiteral("y")}},
        // Two emoji are two characters (four UTF-16 units): too short for a trigram.
        {twoEmoji, std::nullopt, {twoEmoji}},
        {threeEmoji, QLatin1Char('"') + threeEmoji + QLatin1Char('"'), {}},
    };
    // The cases show the rules: "de cargo x y" sends "cargo" to the index and leaves three short
    // terms. A quote inside a term is doubled, as FTS5 needs. % and _ are removed from short
    // terms, so "a%" gives "a" and "%_" gives nothing, but they stay inside a quoted phrase, where
    // they have no special meaning.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FtsQuery q = buildFtsQuery(c.text);
        EXPECT_EQ(q.match, c.match);
        EXPECT_EQ(q.shortTerms, c.shortTerms);
    }
    // This list keeps the % and _ that shortTerms drops, so "%_" is still present here. "long" is
    // missing because its four characters go to the index.
    EXPECT_EQ(buildFtsQuery(QStringLiteral("%_ a% long 5")).literalShortTerms,
              (QStringList{QStringLiteral("%_"), QStringLiteral("a%"), QStringLiteral("5")}))
        << "as typed, for matching literally";
}

} // namespace
} // namespace pellum::test
