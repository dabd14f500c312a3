// Where a chat scope's span starts, on the local calendar.
#include "services/dorvik/varnel/models/VarnelChatScope.h"

#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellum::dorvik::varnel {
namespace {

TEST(VarnelSpanStartTest, TheLastSevenDaysOnTheThirdStartOnTheCalendarDaySevenBack)
{
    const pellum::test::ScopedLocalZone newYork("America/New_York");
    struct Case
    {
        QDate today;
        QDate start;
    };
    const std::vector<Case> cases{
        {QDate(2025, 3, 3), QDate(2025, 2, 24)},
        {QDate(2024, 3, 3), QDate(2024, 2, 25)},
        {QDate(2025, 5, 3), QDate(2025, 4, 26)},
        {QDate(2025, 8, 3), QDate(2025, 7, 27)},
    };
    for (const Case& c : cases) {
        const QDateTime now(c.today, QTime(23, 50), Qt::LocalTime);
        const std::optional<QDateTime> start = varnelSpanStart(VarnelSpan::last7Days, now);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->toLocalTime(), QDateTime(c.start, QTime(0, 0), Qt::LocalTime)) << c.today.toString().toStdString();
    }
}

TEST(VarnelSpanStartTest, OtherSpansStartAtTheirMidnightOrNowhere)
{
    const pellum::test::ScopedLocalZone newYork("America/New_York");
    const QDateTime now(QDate(2025, 1, 10), QTime(8, 0), Qt::LocalTime);
    EXPECT_EQ(varnelSpanStart(VarnelSpan::last30Days, now)->toLocalTime(),
              QDateTime(QDate(2024, 12, 11), QTime(0, 0), Qt::LocalTime));
    EXPECT_FALSE(varnelSpanStart(VarnelSpan::onlyNew, now));
    EXPECT_FALSE(varnelSpanStart(VarnelSpan::since, now));
    EXPECT_EQ(varnelSpanStart(VarnelSpan::since, now, QDate(2024, 11, 5))->toLocalTime(),
              QDateTime(QDate(2024, 11, 5), QTime(0, 0), Qt::LocalTime));
}

TEST(VarnelSpanTest, WireValuesGoBothWays)
{
    for (VarnelSpan span : {VarnelSpan::onlyNew, VarnelSpan::last7Days, VarnelSpan::last30Days, VarnelSpan::since})
        EXPECT_EQ(varnelSpanFromValue(varnelSpanValue(span)), span);
    EXPECT_EQ(varnelSpanValue(VarnelSpan::last30Days), "last_30_days");
    EXPECT_FALSE(varnelSpanFromValue("last_week"));
}

} // namespace
} // namespace pellum::dorvik::varnel
