/*
 * Derives what a view offers for a record from its reviewed flag and, when a change of it waits,
 * merges that change's chats in to decide whether the record opens beside them.
 */
#include "features/collection/views/RecordReviewMode.h"

#include "services/collection/models/Record.h"

namespace pellum::collection {

// The values follow the declaration order of the fields: showBanner, showShare, showDelete,
// countAsDraft, showSourceChats. Reordering the fields silently changes both modes.
const RecordReviewMode RecordReviewMode::reviewed{false, true, true, false, false};
const RecordReviewMode RecordReviewMode::draft{true, false, false, true, true};

RecordReviewMode RecordReviewMode::of(const Record& record)
{
    return record.data().reviewed ? reviewed : draft;
}

bool RecordReviewMode::inReview(const Record& record, bool hasPendingChange)
{
    return !record.data().reviewed || hasPendingChange;
}

std::vector<RecordChat> RecordReviewMode::chatsOf(const Record& record, const std::vector<RecordChat>* changeChats)
{
    return changeChats ? mergeRecordChats(record.chats(), *changeChats) : record.chats();
}

bool RecordReviewMode::opensWithChats(const Record& record, const std::vector<RecordChat>* changeChats)
{
    // A null changeChats means that no change waits, so a reviewed record with two chats opens
    // without them.
    return (of(record).showSourceChats || changeChats) && !chatsOf(record, changeChats).empty();
}

QString RecordReviewMode::toString() const
{
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("RecordReviewMode(showBanner: %1, showShare: %2, showDelete: %3, countAsDraft: %4, "
                          "showSourceChats: %5)")
        .arg(flag(showBanner), flag(showShare), flag(showDelete), flag(countAsDraft), flag(showSourceChats));
}

} // namespace pellum::collection
