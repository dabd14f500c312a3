/*
 * Translates three enums to text or minutes and back for storage, backend messages, logs and
 * analytics. Each reader walks the enum's `kAll…` array and compares the input with what the
 * matching writer produces, so a spelling or number is set in one place. Input that matches
 * nothing becomes a fixed fallback member instead of an error.
 */
#include "services/extraction/models/ExtractionAgentEnums.h"

namespace pellum::extraction {

namespace extraction_agent_enums {

const char* ruleName(ExtractionWatchRule rule)
{
    // No `default` label, so a compiler can warn when an enumerator is left out; the return below
    // the switch serves a value outside the enum, such as one cast from an integer.
    switch (rule) {
    case ExtractionWatchRule::all:
        return "all";
    case ExtractionWatchRule::groups:
        return "groups";
    case ExtractionWatchRule::individuals:
        return "individuals";
    case ExtractionWatchRule::selected:
        return "selected";
    case ExtractionWatchRule::except:
        return "except";
    }
    return "groups";
}

const char* cadenceName(ExtractionCadence cadence)
{
    switch (cadence) {
    case ExtractionCadence::every1Hour:
        return "every1Hour";
    case ExtractionCadence::every3Hours:
        return "every3Hours";
    case ExtractionCadence::every6Hours:
        return "every6Hours";
    case ExtractionCadence::every12Hours:
        return "every12Hours";
    case ExtractionCadence::every24Hours:
        return "every24Hours";
    }
    return "every12Hours";
}

const char* reasonName(ExtractionAgentClaimReason reason)
{
    switch (reason) {
    case ExtractionAgentClaimReason::claimed:
        return "claimed";
    case ExtractionAgentClaimReason::noAgent:
        return "noAgent";
    case ExtractionAgentClaimReason::disabled:
        return "disabled";
    case ExtractionAgentClaimReason::notDue:
        return "notDue";
    case ExtractionAgentClaimReason::leased:
        return "leased";
    case ExtractionAgentClaimReason::handoffRequested:
        return "handoffRequested";
    }
    return "noAgent";
}

} // namespace extraction_agent_enums

QString value(ExtractionWatchRule rule)
{
    return QString::fromLatin1(extraction_agent_enums::ruleName(rule));
}

// The match is exact and case-sensitive: "selected" gives `selected`, "Selected" gives `groups`. A
// rule missing from the array would be written but read back as `groups`.
ExtractionWatchRule watchRuleFromValue(const QString& text)
{
    for (const ExtractionWatchRule rule : kAllExtractionWatchRules) {
        if (value(rule) == text)
            return rule;
    }
    return ExtractionWatchRule::groups;
}

QString debugText(ExtractionWatchRule rule)
{
    return QStringLiteral("ExtractionWatchRule.") + value(rule);
}

int cadenceMinutes(ExtractionCadence cadence)
{
    switch (cadence) {
    case ExtractionCadence::every1Hour:
        return 60;
    case ExtractionCadence::every3Hours:
        return 180;
    case ExtractionCadence::every6Hours:
        return 360;
    case ExtractionCadence::every12Hours:
        return 720;
    case ExtractionCadence::every24Hours:
        return 1440;
    }
    return 720;
}

std::chrono::minutes duration(ExtractionCadence cadence)
{
    return std::chrono::minutes(cadenceMinutes(cadence));
}

// There is no rounding to a near cadence: 360 gives `every6Hours`, while 90 gives `every12Hours`.
// The wide parameter keeps a huge stored number from being cut down to a valid one.
ExtractionCadence cadenceFromMinutes(long long minutes)
{
    for (const ExtractionCadence cadence : kAllExtractionCadences) {
        if (cadenceMinutes(cadence) == minutes)
            return cadence;
    }
    return ExtractionCadence::every12Hours;
}

QString debugText(ExtractionCadence cadence)
{
    return QStringLiteral("ExtractionCadence.") + QString::fromLatin1(extraction_agent_enums::cadenceName(cadence));
}

QString value(ExtractionAgentClaimReason reason)
{
    switch (reason) {
    case ExtractionAgentClaimReason::noAgent:
        return QStringLiteral("no_agent");
    case ExtractionAgentClaimReason::notDue:
        return QStringLiteral("not_due");
    case ExtractionAgentClaimReason::handoffRequested:
        return QStringLiteral("handoff_requested");
    // One-word reasons are spelled alike on the wire and in code, so they share `reasonName`. A
    // new reason of several words needs its own case above, or it goes out in camel case.
    default:
        return QString::fromLatin1(extraction_agent_enums::reasonName(reason));
    }
}

ExtractionAgentClaimReason claimReasonFromValue(const QString& text)
{
    for (const ExtractionAgentClaimReason reason : kAllExtractionAgentClaimReasons) {
        if (value(reason) == text)
            return reason;
    }
    return ExtractionAgentClaimReason::noAgent;
}

// One-way only: `claimReasonFromValue` does not know "running_elsewhere" and would turn it into
// `noAgent`.
QString analyticsName(ExtractionAgentClaimReason reason)
{
    if (reason == ExtractionAgentClaimReason::leased)
        return QStringLiteral("running_elsewhere");
    return value(reason);
}

QString debugText(ExtractionAgentClaimReason reason)
{
    // Takes the member name, not the wire text, hence "notDue" here and "not_due" in `value`.
    return QStringLiteral("ExtractionAgentClaimReason.") + QString::fromLatin1(extraction_agent_enums::reasonName(reason));
}

} // namespace pellum::extraction
