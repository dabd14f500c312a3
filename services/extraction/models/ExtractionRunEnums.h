#pragma once

#include <QtCore/QString>

#include <array>
#include <optional>

namespace pellum::extraction {

//! \brief Where an extraction run stands. Stored and sent as its wire value; the
//! program itself never assigns `planned` or `awaitingConsent`, it only reads them.
enum class ExtractionRunStatus { planned, running, awaitingConsent, done, partial, failed, cancelled };

inline constexpr std::array kAllExtractionRunStatuses{
    ExtractionRunStatus::planned, ExtractionRunStatus::running, ExtractionRunStatus::awaitingConsent,
    ExtractionRunStatus::done,    ExtractionRunStatus::partial, ExtractionRunStatus::failed,
    ExtractionRunStatus::cancelled,
};

//! \brief What started a run: the assistant (`agent`), a background cycle or the user's
//! run-now action.
enum class ExtractionTrigger { agent, scheduled, manual };

inline constexpr std::array kAllExtractionTriggers{ExtractionTrigger::agent, ExtractionTrigger::scheduled,
                                                   ExtractionTrigger::manual};

//! \brief Why the scheduler woke for a background run.
enum class ExtractionWakeReason { timer, activation, resume };

inline constexpr std::array kAllExtractionWakeReasons{ExtractionWakeReason::timer, ExtractionWakeReason::activation,
                                                      ExtractionWakeReason::resume};

//! The wire value: the member's name, except "awaiting_consent".
QString value(ExtractionRunStatus status);
//! The member whose wire value is exactly \a text; `running` for any other text.
ExtractionRunStatus runStatusFromValue(const QString& text);

//! The wire value, which is the member's name.
QString value(ExtractionTrigger trigger);
//! The member whose name is exactly \a text; `agent` for any other text.
ExtractionTrigger triggerFromValue(const QString& text);

//! The wire value, which is the member's name.
QString value(ExtractionWakeReason reason);
//! The member whose name is exactly \a text; none for any other text, the empty one included.
std::optional<ExtractionWakeReason> wakeReasonFromValue(const QString& text);

//! "ExtractionRunStatus." and the member's name ("ExtractionRunStatus.awaitingConsent").
QString debugText(ExtractionRunStatus status);
QString debugText(ExtractionTrigger trigger);
QString debugText(ExtractionWakeReason reason);

} // namespace pellum::extraction
