#pragma once

#include <QtCore/QString>

#include <array>
#include <chrono>

namespace pellum::extraction {

//! \brief Which chats one watch covers.
enum class ExtractionWatchRule { all, groups, individuals, selected, except };

inline constexpr std::array kAllExtractionWatchRules{ExtractionWatchRule::all, ExtractionWatchRule::groups,
                                                     ExtractionWatchRule::individuals, ExtractionWatchRule::selected,
                                                     ExtractionWatchRule::except};

//! The wire text under the watch key "watch" (the member's name).
QString value(ExtractionWatchRule rule);
//! The rule whose wire text is exactly \a text; `groups` for any other text.
ExtractionWatchRule watchRuleFromValue(const QString& text);
//! "ExtractionWatchRule.all".
QString debugText(ExtractionWatchRule rule);
//! Whether a watch of \a rule names its chats: the chosen ones (`selected`) or the ones left
//! out (`except`).
constexpr bool picksRooms(ExtractionWatchRule rule)
{
    return rule == ExtractionWatchRule::selected || rule == ExtractionWatchRule::except;
}

//! \brief How often a background cycle is due; stored as its number of minutes.
enum class ExtractionCadence { every1Hour, every3Hours, every6Hours, every12Hours, every24Hours };

inline constexpr std::array kAllExtractionCadences{ExtractionCadence::every1Hour, ExtractionCadence::every3Hours,
                                                   ExtractionCadence::every6Hours, ExtractionCadence::every12Hours,
                                                   ExtractionCadence::every24Hours};

int cadenceMinutes(ExtractionCadence cadence);
std::chrono::minutes duration(ExtractionCadence cadence);
//! The cadence of exactly \a minutes; `every12Hours` for any other number.
ExtractionCadence cadenceFromMinutes(long long minutes);
//! "ExtractionCadence.every12Hours".
QString debugText(ExtractionCadence cadence);

//! \brief What the backend answered to a claim of the agent lease.
enum class ExtractionAgentClaimReason { claimed, noAgent, disabled, notDue, leased, handoffRequested };

inline constexpr std::array kAllExtractionAgentClaimReasons{
    ExtractionAgentClaimReason::claimed, ExtractionAgentClaimReason::noAgent,
    ExtractionAgentClaimReason::disabled, ExtractionAgentClaimReason::notDue,
    ExtractionAgentClaimReason::leased, ExtractionAgentClaimReason::handoffRequested,
};

//! "claimed", "no_agent", "disabled", "not_due", "leased", "handoff_requested".
QString value(ExtractionAgentClaimReason reason);
//! The reason whose wire text is exactly \a text; `noAgent` for any other text.
ExtractionAgentClaimReason claimReasonFromValue(const QString& text);
//! "running_elsewhere" for `leased`, the wire text otherwise.
QString analyticsName(ExtractionAgentClaimReason reason);
//! "ExtractionAgentClaimReason.notDue".
QString debugText(ExtractionAgentClaimReason reason);

} // namespace pellum::extraction
