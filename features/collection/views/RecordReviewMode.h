#pragma once

#include "services/collection/models/RecordChat.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <vector>

namespace pellum::collection {

class Record;

//! \brief What a record's review state allows in a view. There are two values: a
//! reviewed record gets `reviewed`, any other record (an AI draft) `draft`. Computed from
//! the shown record whenever it is needed, so a draft that becomes reviewed switches on
//! the next redraw.
struct RecordReviewMode
{
    Q_GADGET
    Q_PROPERTY(bool showBanner MEMBER showBanner CONSTANT)
    Q_PROPERTY(bool showShare MEMBER showShare CONSTANT)
    Q_PROPERTY(bool showDelete MEMBER showDelete CONSTANT)
    Q_PROPERTY(bool countAsDraft MEMBER countAsDraft CONSTANT)
    Q_PROPERTY(bool showSourceChats MEMBER showSourceChats CONSTANT)

public:
    //! The draft review banner at the top of the body.
    bool showBanner = false;
    //! The header's share menu.
    bool showShare = true;
    //! The header's more menu with delete.
    bool showDelete = true;
    //! Edits and openings count as draft usage.
    bool countAsDraft = false;
    //! The collection screen opens the chats panel with the view.
    bool showSourceChats = false;

    static const RecordReviewMode reviewed;
    static const RecordReviewMode draft;
    static RecordReviewMode of(const Record& record);

    //! The record is a draft, or \a hasPendingChange (an AI change of it waits on review).
    static bool inReview(const Record& record, bool hasPendingChange);
    //! The record's chats followed by those of its pending change (\a changeChats) that it
    //! does not name yet (same room and event), in the change's order.
    static std::vector<RecordChat> chatsOf(const Record& record, const std::vector<RecordChat>* changeChats);
    //! The record opens beside its chats: it shows source chats (a draft) or a change of
    //! it waits, and it has chats.
    static bool opensWithChats(const Record& record, const std::vector<RecordChat>* changeChats);

    bool operator==(const RecordReviewMode& other) const = default;
    //! "RecordReviewMode(showBanner: false, showShare: true, ...)".
    QString toString() const;
};

} // namespace pellum::collection
