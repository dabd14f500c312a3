/*
 * Maps the run enumerations to text and back. One private name function per enumeration feeds both
 * the stored value and the debug text, and the readers search the kAll lists by comparing value(),
 * so reading always follows what writing produces. A new enumerator therefore needs a case in its
 * name function and an entry in its list.
 */
#include "services/extraction/models/ExtractionRunEnums.h"

namespace pellum::extraction {

namespace {

const char* runStatusName(ExtractionRunStatus status)
{
    switch (status) {
    case ExtractionRunStatus::planned:
        return "planned";
    case ExtractionRunStatus::running:
        return "running";
    case ExtractionRunStatus::awaitingConsent:
        return "awaitingConsent";
    case ExtractionRunStatus::done:
        return "done";
    case ExtractionRunStatus::partial:
        return "partial";
    case ExtractionRunStatus::failed:
        return "failed";
    case ExtractionRunStatus::cancelled:
        return "cancelled";
    }
    // Reached only for a number that matches no enumerator. Leaving out a default label lets
    // compilers that check switches report a forgotten case.
    return "running";
}

const char* triggerName(ExtractionTrigger trigger)
{
    switch (trigger) {
    case ExtractionTrigger::agent:
        return "agent";
    case ExtractionTrigger::scheduled:
        return "scheduled";
    case ExtractionTrigger::manual:
        return "manual";
    }
    return "agent";
}

const char* wakeReasonName(ExtractionWakeReason reason)
{
    switch (reason) {
    case ExtractionWakeReason::timer:
        return "timer";
    case ExtractionWakeReason::activation:
        return "activation";
    case ExtractionWakeReason::resume:
        return "resume";
    }
    return "timer";
}

} // namespace

QString value(ExtractionRunStatus status)
{
    // The one status whose stored text differs from its enumerator name; debugText keeps the
    // camel-case form.
    if (status == ExtractionRunStatus::awaitingConsent)
        return QStringLiteral("awaiting_consent");
    return QString::fromLatin1(runStatusName(status));
}

// The match is exact and case-sensitive: "awaiting_consent" is found, while "awaitingConsent"
// falls through to running.
ExtractionRunStatus runStatusFromValue(const QString& text)
{
    for (const ExtractionRunStatus status : kAllExtractionRunStatuses) {
        if (value(status) == text)
            return status;
    }
    return ExtractionRunStatus::running;
}

QString value(ExtractionTrigger trigger)
{
    return QString::fromLatin1(triggerName(trigger));
}

ExtractionTrigger triggerFromValue(const QString& text)
{
    for (const ExtractionTrigger trigger : kAllExtractionTriggers) {
        if (value(trigger) == text)
            return trigger;
    }
    return ExtractionTrigger::agent;
}

QString value(ExtractionWakeReason reason)
{
    return QString::fromLatin1(wakeReasonName(reason));
}

std::optional<ExtractionWakeReason> wakeReasonFromValue(const QString& text)
{
    for (const ExtractionWakeReason reason : kAllExtractionWakeReasons) {
        if (value(reason) == text)
            return reason;
    }
    // Unlike the two readers above, an unknown text gives none here instead of a default reason.
    return std::nullopt;
}

// Gives for example "ExtractionRunStatus.awaitingConsent", which runStatusFromValue does not
// recognise, so it is no substitute for value().
QString debugText(ExtractionRunStatus status)
{
    return QStringLiteral("ExtractionRunStatus.") + QString::fromLatin1(runStatusName(status));
}

QString debugText(ExtractionTrigger trigger)
{
    return QStringLiteral("ExtractionTrigger.") + QString::fromLatin1(triggerName(trigger));
}

QString debugText(ExtractionWakeReason reason)
{
    return QStringLiteral("ExtractionWakeReason.") + QString::fromLatin1(wakeReasonName(reason));
}

} // namespace pellum::extraction
