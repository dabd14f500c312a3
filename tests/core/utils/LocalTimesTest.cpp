#include "core/utils/LocalTimes.h"
#include "tests/support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <string>

namespace pellum::test {
namespace {

//! The instants a zone is checked at: every three hours of 2026 (in UTC), and every five
//! minutes of the days around its changes of offset.
std::vector<QDateTime> instantsToCheck(const QTimeZone& zone)
{
    std::vector<QDateTime> out;
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    for (qint64 hours = 0; hours < 365 * 24; hours += 3)
        out.push_back(start.addSecs(hours * 3600));
    for (const QTimeZone::OffsetData& change : zone.transitions(start, start.addYears(1))) {
        const QDateTime from = change.atUtc.addSecs(-24 * 3600);
        for (qint64 minutes = 0; minutes <= 48 * 60; minutes += 5)
            out.push_back(from.addSecs(minutes * 60));
    }
    return out;
}

struct ZoneCase
{
    const char* name;
    const char* tz;
    bool changesOffset; //!< whether the zone has changes of offset in 2026, to check they were looked at
};

class LocalTimesTest : public ::testing::TestWithParam<ZoneCase>
{
};

TEST_P(LocalTimesTest, GiveTheDateAndTimeOfLocalTime)
{
    const ScopedLocalZone zone(GetParam().tz);
    const utils::LocalTimes localTimes;
    const QTimeZone named(GetParam().tz);
    const std::vector<QDateTime> instants = instantsToCheck(named.isValid() ? named : QTimeZone::utc());
    if (GetParam().changesOffset) {
        ASSERT_GT(instants.size(), 365u * 8) << "no change of offset was found to check around";
    }
    for (const QDateTime& instant : instants) {
        const QDateTime expected = instant.toLocalTime();
        const QDateTime local = localTimes.of(instant);
        ASSERT_EQ(local, instant) << instant.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(local.date(), expected.date()) << instant.toString(Qt::ISODate).toStdString();
        ASSERT_EQ(local.time(), expected.time()) << instant.toString(Qt::ISODate).toStdString();
    }
    EXPECT_FALSE(localTimes.of(QDateTime()).isValid());
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimesTest,
    ::testing::Values(ZoneCase{"berlin", "Europe/Berlin", true}, ZoneCase{"stJohns", "America/St_Johns", true},
                      ZoneCase{"lordHowe", "Australia/Lord_Howe", true}, ZoneCase{"kathmandu", "Asia/Kathmandu", false},
                      ZoneCase{"utc", "UTC", false},
                      // Not a zone the database names: each instant goes through the C library.
                      ZoneCase{"posixRule", "<-0530>5:30", false}, ZoneCase{"unknown", "Nowhere/Atlantis", false}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace pellum::test
