#pragma once

#include "services/dorvik/models/DorvikLlmMessage.h"

#include <QtCore/QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {
struct CollectionEnvironment;
}

namespace pellum::dorvik::varnel {

//! The limits of the transcript lines: user and assistant text, tool arguments, results.
inline constexpr int kVarnelTextCut = 600;
inline constexpr int kVarnelArgumentsCut = 160;
inline constexpr int kVarnelResultCut = 240;

//! \a text with every run of white space made one space and trimmed; longer than \a limit
//! UTF-16 code units, its first \a limit followed by "…".
QString varnelTruncate(const QString& text, int limit);

//! The index of the fifth turn start from the end when there are more than five, else
//! none. A turn start is a user-role message whose preceding message is not user-role.
std::optional<std::size_t> varnelCutIndex(const std::vector<MessagePtr>& messages);

//! \brief The messages below \a count as transcript lines ("User: ", "Varnel: " and a
//! line per tool call with its arguments and its rendered result), joined and trimmed.
//! Compacted messages and tool messages are skipped; tool results are found over the whole
//! conversation. Record searches write their filters as \a environment gives them.
QString varnelRenderSpan(const std::vector<MessagePtr>& messages, std::size_t count,
                         const collection::CollectionEnvironment& environment);

//! The rendered result of \a call: a record search as what was searched and its summary, a
//! plan or a list of collection edits as their outlines, else its answer among
//! \a resultsByCallId, collapsed and cut to 240.
QString varnelRenderResult(const DorvikLlmToolCall& call, const std::map<std::string, std::string>& resultsByCallId,
                           const collection::CollectionEnvironment& environment);

} // namespace pellum::dorvik::varnel
