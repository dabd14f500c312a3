#pragma once

#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "services/review/ReviewSources.h"

#include <vector>

namespace pellum::assistant {

//! The review references of what the successful `draft_records` calls among \a calls left to
//! review, in order: a drafted, saved or amended record as its record and collection, a
//! proposed change with its uid as well; entries without a collection, gone or unchanged
//! give none. One reference per record, the last given, where its last one stands.
std::vector<review::ReviewRef> varnelDraftRefs(const std::vector<dorvik::ToolCallPtr>& calls);

} // namespace pellum::assistant
