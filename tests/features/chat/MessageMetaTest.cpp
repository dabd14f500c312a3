/*
 * Checks the labels for media durations and upload progress against fixed values, including unset
 * and negative durations and rounding to a whole percent.
 */
#include "features/chat/message_views/MessageMeta.h"

#include <gtest/gtest.h>

using namespace pellum::chatui;

TEST(MessageMeta, FormatsMediaDurations)
{
    // Part seconds are cut, so 59999 ms is 00:59. Hours are not shown: 3900000 ms is 65 minutes
    // and reads 05:00.
    const std::vector<std::pair<std::optional<std::int64_t>, const char*>> cases{
        {std::nullopt, "00:00"}, {0, "00:00"},       {-1, "00:00"},        {999, "00:00"},
        {59999, "00:59"},        {61000, "01:01"},   {3600000, "00:00"},   {3900000, "05:00"}};
    for (const auto& [ms, expected] : cases)
        EXPECT_EQ(formatMediaDuration(ms), QString::fromLatin1(expected)) << ms.value_or(-999);
}

TEST(MessageMeta, UploadRingLabels)
{
    EXPECT_EQ(uploadRingLabel(0), QStringLiteral("0"));
    EXPECT_EQ(uploadRingLabel(0.426), QStringLiteral("43"));
    EXPECT_EQ(uploadRingLabel(1.0), QStringLiteral("100"));
}
