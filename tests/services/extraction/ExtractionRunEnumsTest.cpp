/*
 * Pins the mapping between the run enumerations and their wire texts, and the texts used for
 * debugging. Status is checked in both directions, while trigger and wake reason are checked from
 * text to member. Matching is exact and case-sensitive. An unknown status or trigger falls back to
 * a fixed member, but an unknown wake reason gives no value.
 */
#include "services/extraction/models/ExtractionRunEnums.h"

#include <gtest/gtest.h>

namespace pellum::extraction {
namespace {

TEST(ExtractionRunEnums, StatusWireValuesAreNamesExceptAwaitingConsent)
{
    const std::pair<ExtractionRunStatus, const char*> cases[] = {
        {ExtractionRunStatus::planned, "planned"},   {ExtractionRunStatus::running, "running"},
        {ExtractionRunStatus::awaitingConsent, "awaiting_consent"}, {ExtractionRunStatus::done, "done"},
        {ExtractionRunStatus::partial, "partial"},   {ExtractionRunStatus::failed, "failed"},
        {ExtractionRunStatus::cancelled, "cancelled"},
    };
    // One table drives both directions, so a wire text changed on one side alone fails here.
    for (const auto& [status, wire] : cases) {
        EXPECT_EQ(value(status), QString::fromLatin1(wire));
        EXPECT_EQ(runStatusFromValue(QString::fromLatin1(wire)), status) << wire;
    }
}

TEST(ExtractionRunEnums, UnknownTextsTakeTheirDefaults)
{
    // The member's own spelling is not its wire text, which is awaiting_consent, so it counts as
    // unknown and reads as running.
    EXPECT_EQ(runStatusFromValue("awaitingConsent"), ExtractionRunStatus::running);
    EXPECT_EQ(runStatusFromValue("stopped"), ExtractionRunStatus::running);
    EXPECT_EQ(runStatusFromValue(""), ExtractionRunStatus::running);
    EXPECT_EQ(runStatusFromValue("Done"), ExtractionRunStatus::running);

    EXPECT_EQ(triggerFromValue("manual"), ExtractionTrigger::manual);
    EXPECT_EQ(triggerFromValue("scheduled"), ExtractionTrigger::scheduled);
    // A capital letter is enough to miss "manual" and land on the agent default.
    EXPECT_EQ(triggerFromValue("Manual"), ExtractionTrigger::agent);
    EXPECT_EQ(triggerFromValue(""), ExtractionTrigger::agent);

    EXPECT_EQ(wakeReasonFromValue("timer"), ExtractionWakeReason::timer);
    EXPECT_EQ(wakeReasonFromValue("activation"), ExtractionWakeReason::activation);
    EXPECT_EQ(wakeReasonFromValue("resume"), ExtractionWakeReason::resume);
    // There is no default member here, so callers have to handle the empty optional.
    EXPECT_EQ(wakeReasonFromValue("sleep"), std::nullopt);
    EXPECT_EQ(wakeReasonFromValue(""), std::nullopt);
}

TEST(ExtractionRunEnums, DebugTextsNameTheEnumerationAndTheMember)
{
    EXPECT_EQ(debugText(ExtractionRunStatus::awaitingConsent), "ExtractionRunStatus.awaitingConsent");
    EXPECT_EQ(debugText(ExtractionTrigger::scheduled), "ExtractionTrigger.scheduled");
    EXPECT_EQ(debugText(ExtractionWakeReason::resume), "ExtractionWakeReason.resume");
}

} // namespace
} // namespace pellum::extraction
