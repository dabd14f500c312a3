#pragma once

#include "services/collection/data/tables/CollectionRecordDataAccess.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace pellum::collection {

//! \brief The selected records divided by what the user may do with them: their own
//! drafts, reviewed records, and the pending AI changes of the reviewed ones.
//!
//! Sets keep the order in which uids were selected (lists without repeats); two splits
//! are equal when their three sets hold the same members, whatever the order.
class SelectionSplit
{
public:
    SelectionSplit() = default;
    SelectionSplit(QStringList unreviewed, QStringList reviewed, QStringList changes);

    //! The shared empty split.
    static const SelectionSplit& empty();

    //! Each selected uid in order: skipped without a state, soft-deleted, with a rejection
    //! pending or in \a declining; a reviewed record goes to `reviewed` and its change (not
    //! itself declining) to `changes`; an unreviewed one to `unreviewed` only when \a me
    //! created it.
    static SelectionSplit from(const QStringList& selected, QHash<QString, RecordReviewState> states,
                               const QSet<QString>& declining, const std::optional<QString>& me,
                               const QHash<QString, QString>& pendingChangeUids = {});

    //! The state of each of \a uids, in their order, taken out of \a states and added to
    //! \a into: none where from() skips a uid for its state (without one, soft-deleted, or
    //! given again). The first half of from(), for states read in pieces; a uid in two
    //! pieces is not seen as given again.
    using OrderedStates = std::vector<std::optional<RecordReviewState>>;
    static void takeInOrder(std::span<const QString> uids, QHash<QString, RecordReviewState> states,
                            OrderedStates& into);
    //! The second half of from(): \a states holds the state of each of \a selected, in order.
    static SelectionSplit fromOrdered(const QStringList& selected, const OrderedStates& states,
                                      const QSet<QString>& declining, const std::optional<QString>& me,
                                      const QHash<QString, QString>& pendingChangeUids = {});

    const QStringList& unreviewed() const { return m_unreviewed; }
    const QStringList& reviewed() const { return m_reviewed; }
    const QStringList& changes() const { return m_changes; }
    //! `unreviewed` followed by `reviewed`.
    QStringList records() const;
    bool hasReview() const { return !m_unreviewed.isEmpty() || !m_changes.isEmpty(); }
    bool isEmpty() const { return m_unreviewed.isEmpty() && m_reviewed.isEmpty() && m_changes.isEmpty(); }

    bool operator==(const SelectionSplit& other) const;
    bool operator!=(const SelectionSplit& other) const { return !(*this == other); }
    //! Independent of the order within each set.
    std::size_t hash() const;
    //! "SelectionSplit(unreviewed: {…}, reviewed: {…}, changes: {…})".
    QString toString() const;

private:
    QStringList m_unreviewed;
    QStringList m_reviewed;
    QStringList m_changes;
};

} // namespace pellum::collection
