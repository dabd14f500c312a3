#include "features/collection/views/RecordReviewMode.h"

#include "services/collection/models/Record.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/review/ReviewService.h"


namespace pellum::collection {

const RecordReviewMode RecordReviewMode::reviewed{false, true, true, false, false};
const RecordReviewMode RecordReviewMode::draft{true, false, false, true, true};

RecordReviewMode RecordReviewMode::of(const Record& record)
{
    return record.data().reviewed ? reviewed : draft;
}

namespace record_review_mode {

//! The chats of the review service's pending change of \a uid, none without one.
std::optional<std::vector<RecordChat>> pendingChatsOf(const QString& uid)
{
    const auto& changes = review::ReviewService::pendingChanges().value();
    const auto found = changes.constFind(uid);
    if (found == changes.constEnd())
        return std::nullopt;
    return found->chats();
}

} // namespace record_review_mode

bool RecordReviewMode::inReview(const Record& record, bool hasPendingChange)
{
    return !record.data().reviewed || hasPendingChange;
}

bool RecordReviewMode::inReview(const Record& record)
{
    return inReview(record, review::ReviewService::pendingChanges().value().contains(record.uid()));
}

std::vector<RecordChat> RecordReviewMode::chatsOf(const Record& record, const std::vector<RecordChat>* changeChats)
{
    return changeChats ? mergeRecordChats(record.chats(), *changeChats) : record.chats();
}

std::vector<RecordChat> RecordReviewMode::chatsOf(const Record& record)
{
    const std::optional<std::vector<RecordChat>> pending = record_review_mode::pendingChatsOf(record.uid());
    return chatsOf(record, pending ? &*pending : nullptr);
}

bool RecordReviewMode::opensWithChats(const Record& record, const std::vector<RecordChat>* changeChats)
{
    return (of(record).showSourceChats || changeChats) && !chatsOf(record, changeChats).empty();
}

bool RecordReviewMode::opensWithChats(const Record& record)
{
    const std::optional<std::vector<RecordChat>> pending = record_review_mode::pendingChatsOf(record.uid());
    return opensWithChats(record, pending ? &*pending : nullptr);
}

QString RecordReviewMode::toString() const
{
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("RecordReviewMode(showBanner: %1, showShare: %2, showDelete: %3, countAsDraft: %4, "
                          "showSourceChats: %5)")
        .arg(flag(showBanner), flag(showShare), flag(showDelete), flag(countAsDraft), flag(showSourceChats));
}

} // namespace pellum::collection
