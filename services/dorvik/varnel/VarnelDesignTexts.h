#pragma once

#include "core/async/Clock.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <string>

namespace pellum::dorvik::varnel {

//! The helper conversation starts over once its last model call used this many tokens.
inline constexpr long long kVarnelDesignRestartTokens = 150000;
//! Files the helper may open over a whole design.
inline constexpr int kVarnelDesignFileCap = 200;

//! Reading steps of a design's first turn: 10 plus one per 20 visible chats, 10 to 30.
int varnelDesignBudget(int visibleChats);
//! Steps of a turn that answers the user: a third of \a budget, at least 4.
int varnelReplySteps(int budget);
//! The time a helper turn of \a steps may take: 45 s per step, at least 300 s.
async::Clock::Duration varnelDesignLimit(int steps);
//! What the assistant's model is told when a helper turn ran out of time.
std::string varnelDesignTimedOut(async::Clock::Duration limit);
//! The budget line under each message to the helper.
std::string varnelBudgetLine(int steps, int filesOpened);
//! Whether a last model call of \a tokens (input plus output) makes the helper start over.
bool varnelDesignTooLarge(long long tokens);

//! "a, b and c" with the separators of the text table (\a separator, \a lastSeparator).
QString varnelJoin(const QStringList& items, const QString& separator, const QString& lastSeparator);
//! What the design showed and heard, for the assistant's model; "" when none is known.
std::string varnelDesignReport(const std::optional<QString>& business, const std::optional<QString>& shown,
                               const std::optional<QString>& planMessage, const QStringList& userWords);
//! What the helper reads when the user replied to its overview.
std::string varnelOverviewReply(const QString& text, const QStringList& earlier);

//! The organise tool's answer when no chats are connected.
extern const char* const kVarnelNoChatsToDesign;

} // namespace pellum::dorvik::varnel
