/*
 * Walks the given tool calls and turns the batch results of successful draft calls into review
 * references, with reviewRefOf filtering and shaping one result and ReviewRef::dedupe settling
 * repeated records at the end.
 */
#include "features/assistant/state/VarnelDraftRefs.h"

#include "services/dorvik/varnel/ChatDraftRoute.h"

#include <any>
#include <optional>

namespace pellum::assistant {

namespace {

std::optional<review::ReviewRef> reviewRefOf(const dorvik::varnel::ChatDraftResult& result)
{
    using dorvik::varnel::ChatDraftOutcome;
    if (!result.collection || !dorvik::varnel::leftWork(result.outcome))
        return std::nullopt;
    // A pending change without its uid is dropped, since a reference without one would look just
    // like that of a draft.
    if (result.outcome == ChatDraftOutcome::changePending) {
        if (!result.change)
            return std::nullopt;
        return review::ReviewRef{result.record, *result.collection, result.change};
    }
    return review::ReviewRef{result.record, *result.collection, std::nullopt};
}

} // namespace

std::vector<review::ReviewRef> varnelDraftRefs(const std::vector<dorvik::ToolCallPtr>& calls)
{
    std::vector<review::ReviewRef> refs;
    for (const dorvik::ToolCallPtr& call : calls) {
        if (!call || call->status != dorvik::DorvikLlmToolCallStatus::success || call->name != "draft_records")
            continue;
        // The pointer form of any_cast gives null for a result of another type instead of
        // throwing, so such a call is skipped.
        const auto* batch = std::any_cast<dorvik::varnel::ChatDraftBatchResult>(&call->result);
        if (!batch)
            continue;
        for (const dorvik::varnel::ChatDraftResult& result : batch->results)
            if (std::optional<review::ReviewRef> ref = reviewRefOf(result))
                refs.push_back(std::move(*ref));
    }
    return review::ReviewRef::dedupe(refs);
}

} // namespace pellum::assistant
