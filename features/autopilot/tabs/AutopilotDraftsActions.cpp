/*
 * Approving and rejecting take one path: `askFor` turns the current properties into an ask, and
 * `run` passes it to the host's review controls and reports through `decided`. The row queries
 * scan the rows the scope holds at that moment. Host and scope are tracked by `QPointer`, so each
 * use first checks that they still exist.
 */
#include "features/autopilot/tabs/AutopilotDraftsActions.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/extraction/models/AiRecordChange.h"

namespace pellum::autopilot {

AutopilotDraftsActions::AutopilotDraftsActions(QObject* parent) : QObject(parent) {}

ReviewActions::Ask AutopilotDraftsActions::askFor(const QString& collection, const QString& method,
                                                  const std::optional<std::vector<collection::CollectionRow>>& limitedRows)
{
    ReviewActions::Ask ask;
    ask.collectionUid = collection;
    ask.method = method;
    // Without a value the uid lists are left untouched; a value with no rows sets both to empty
    // lists.
    if (limitedRows) {
        QStringList records;
        QStringList changes;
        for (const collection::CollectionRow& row : *limitedRows) {
            // The change takes precedence over the record, so a row adds at most one uid. Rows
            // with change c1, unreviewed record r2 and reviewed record r3 give changes [c1] and
            // records [r2].
            if (row.pendingChange)
                changes.push_back(row.pendingChange->uid());
            else if (row.isUnreviewed())
                records.push_back(row.record.uid());
        }
        ask.recordUids = records;
        ask.changeUids = changes;
    }
    return ask;
}

std::optional<std::vector<collection::CollectionRow>> AutopilotDraftsActions::limitedRows() const
{
    if (!m_limited)
        return std::nullopt;
    // A limited queue without a scope yields an empty list and not `nullopt`, which would widen
    // the ask to the whole collection.
    return m_scope ? m_scope->rows() : std::vector<collection::CollectionRow>{};
}

void AutopilotDraftsActions::approveAll()
{
    async::detach(run(askFor(m_collection, QStringLiteral("accept_all"), limitedRows()), true), "approving all drafts");
}

void AutopilotDraftsActions::rejectAll(const QRectF& anchor)
{
    ReviewActions::Ask ask = askFor(m_collection, QStringLiteral("decline_all"), limitedRows());
    ask.anchor = anchor;
    async::detach(run(std::move(ask), false), "rejecting all drafts");
}

Future<void> AutopilotDraftsActions::run(ReviewActions::Ask ask, bool accept)
{
    if (!m_host || !m_host->barsPorts().review || m_collection.isEmpty()) {
        // Answered even when nothing can be asked, so a view waiting for `decided` is not left
        // hanging.
        emit decided(false);
        co_return;
    }
    // This copy lives in the coroutine's frame and keeps the review controls alive while the
    // answer is pending, even if the host goes away.
    const std::shared_ptr<const ReviewActions> review = m_host->barsPorts().review;
    Future<bool> deciding = accept ? review->acceptAll(std::move(ask)) : review->decline(std::move(ask));
    const bool done = co_await async::guarded(this, deciding);
    emit decided(done);
}

bool AutopilotDraftsActions::hasRow(const QString& uid) const
{
    if (!m_scope)
        return false;
    for (const collection::CollectionRow& row : m_scope->rows())
        if (row.record.uid() == uid)
            return true;
    return false;
}

bool AutopilotDraftsActions::opensWithChats(const QString& uid) const
{
    if (!m_scope || !m_host || !m_host->screenPorts().opensWithChats)
        return false;
    for (const collection::CollectionRow& row : m_scope->rows())
        if (row.record.uid() == uid)
            return m_host->screenPorts().opensWithChats(row.record);
    // A record that is not among the scope's current rows counts as not opening with chats.
    return false;
}

} // namespace pellum::autopilot
