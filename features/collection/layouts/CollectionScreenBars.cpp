/*
 * Derives what the search field, action bar and selection bar show from the host, scope and
 * screen, and carries their presses back. Counts and flags are computed on read, while the search
 * text, its open state and the filter bar's visibility are held here. Signals from the scope and
 * the screen are passed on as the bars' own, and the search text is kept in step with the scope in
 * both directions. Review and deletion run as detached coroutines, which check after a wait
 * whether the bars and the scope are still there.
 */
#include "features/collection/layouts/CollectionScreenBars.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/autopilot/review/ReviewActions.h"
#include "features/collection/layouts/CollectionScreenState.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"
#include "services/extraction/models/AiRecordChange.h"

#include <QtCore/QSet>

namespace pellum::collection {

CollectionScreenBars::CollectionScreenBars(QObject* parent) : QObject(parent) {}

CollectionScreenBars::~CollectionScreenBars()
{
    if (m_stopWatchingReview)
        m_stopWatchingReview();
}

void CollectionScreenBars::setHost(CollectionFeatureHost* host)
{
    if (m_host == host)
        return;
    m_host = host;
    // The watch belongs to the host's ports, so it is moved before the signals make readers ask
    // the new host.
    watchReview();
    emit hostChanged();
    emit reviewChanged();
}

void CollectionScreenBars::setScope(CollectionScopeState* scope)
{
    if (m_scope == scope)
        return;
    // Without this, the old scope's signals would still reach the bars.
    for (const QMetaObject::Connection& c : std::as_const(m_scopeConnections))
        disconnect(c);
    m_scopeConnections.clear();
    m_scope = scope;
    if (scope) {
        const auto bars = [this] { emit barsChanged(); };
        const auto review = [this] { emit reviewChanged(); };
        const auto selection = [this] { emit selectionChanged(); };
        m_scopeConnections << connect(scope, &CollectionScopeState::searchQueryChanged, this,
                                      &CollectionScreenBars::onScopeSearch)
                           << connect(scope, &CollectionScopeState::collectionChanged, this,
                                      &CollectionScreenBars::onCollectionChanged)
                           << connect(scope, &CollectionScopeState::filtersChanged, this, bars)
                           << connect(scope, &CollectionScopeState::filtersChanged, this, review)
                           << connect(scope, &CollectionScopeState::layoutChanged, this, bars)
                           << connect(scope, &CollectionScopeState::selectedIdsChanged, this, selection)
                           << connect(scope, &CollectionScopeState::selectionSplitChanged, this, selection);
        // Taken before any signal arrives, so the first collection change is compared with this
        // scope's collection, not the previous scope's.
        m_collectionUid = scope->collectionUid();
        // A scope opened with a search shows it in an open field.
        onScopeSearch();
    }
    emit scopeChanged();
    emit barsChanged();
    emit reviewChanged();
    emit selectionChanged();
}

void CollectionScreenBars::setScreen(CollectionScreenState* screen)
{
    if (m_screen == screen)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_screenConnections))
        disconnect(c);
    m_screenConnections.clear();
    m_screen = screen;
    if (screen) {
        m_screenConnections << connect(screen, &CollectionScreenState::geometryChanged, this, [this] {
            emit barsChanged();
            emit searchChanged();
        });
    }
    emit screenChanged();
    emit barsChanged();
    emit searchChanged();
}

void CollectionScreenBars::watchReview()
{
    // The member is emptied before the stop function runs, so it cannot be called twice, even when
    // the new host has no watch port.
    if (m_stopWatchingReview)
        std::exchange(m_stopWatchingReview, {})();
    if (!m_host || !m_host->scopePorts().watchReview)
        return;
    // The callback may come after this object is gone; the guarded pointer then turns it into
    // nothing.
    QPointer<CollectionScreenBars> self(this);
    m_stopWatchingReview = m_host->scopePorts().watchReview([self] {
        if (self)
            emit self->reviewChanged();
    });
}

// --- values ---

bool CollectionScreenBars::compact() const
{
    // Without a screen there is no width to judge by, so the bars start compact.
    return !m_screen || m_screen->mobileShell() || m_screen->availableWidth() < kCompactBelow;
}

double CollectionScreenBars::searchWidth() const
{
    if (!m_searchOpen)
        return kSearchClosed;
    return m_screen && m_screen->mobileShell() ? kSearchOpenNarrow : kSearchOpen;
}

bool CollectionScreenBars::showFilterBar() const
{
    // Having no filters hides the bar but leaves the choice in m_filterBarVisible untouched, so it
    // can return with the next filter.
    return m_screen && !m_screen->mobileShell() && m_filterBarVisible && filterCount() > 0;
}

int CollectionScreenBars::filterCount() const
{
    return m_scope ? int(m_scope->filters().size()) : 0;
}

bool CollectionScreenBars::canAdd() const
{
    return m_scope && m_scope->hasCollection() && m_scope->fieldCount() > 0;
}

int CollectionScreenBars::layout() const
{
    return int(m_scope ? m_scope->layout() : CollectionLayout::table);
}

int CollectionScreenBars::unreviewedCount() const
{
    if (!m_host || !m_scope || !m_scope->hasCollection() || !m_host->scopePorts().unreviewedCount)
        return 0;
    return m_host->scopePorts().unreviewedCount(m_scope->collectionUid()).value_or(0);
}

bool CollectionScreenBars::unreviewedOn() const
{
    return m_scope && m_scope->unreviewedFilter().value_or(false);
}

int CollectionScreenBars::selectedCount() const
{
    return m_scope ? int(m_scope->selectedIds().size()) : 0;
}

bool CollectionScreenBars::hasReview() const
{
    return m_scope && m_scope->selectionSplit().hasReview();
}

// Unreviewed records go in as they are; a reviewed one joins only if its pending change is among
// the split's changes. With unreviewed a, reviewed b and c, and a pending change for b that is in
// the split, the result is a, b.
QStringList CollectionScreenBars::reviewRecords(const SelectionSplit& split) const
{
    QStringList out = split.unreviewed();
    if (!m_host || !m_host->scopePorts().pendingChanges)
        return out;
    const CollectionScopePorts::ChangeMap pending = m_host->scopePorts().pendingChanges();
    const QSet<QString> changes(split.changes().begin(), split.changes().end());
    for (const QString& uid : split.reviewed()) {
        const auto change = pending.constFind(uid);
        if (change != pending.constEnd() && *change && changes.contains((*change)->uid()))
            out << uid;
    }
    return out;
}

// --- search ---

void CollectionScreenBars::setSearchOpen(bool open)
{
    if (m_searchOpen == open)
        return;
    m_searchOpen = open;
    emit searchChanged();
    emit barsChanged();
}

void CollectionScreenBars::setSearchTextValue(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit searchChanged();
}

void CollectionScreenBars::openSearch()
{
    setSearchOpen(true);
    emit focusSearch();
}

void CollectionScreenBars::editSearch(const QString& text)
{
    // Stored before the scope is told, so that if the scope signals a new query, onScopeSearch()
    // finds the text already there and does not write over the typing.
    setSearchTextValue(text);
    if (m_scope)
        m_scope->search(text);
}

void CollectionScreenBars::closeSearchControl()
{
    // Works in two presses: with "abc" in the field the first empties it and leaves it open, the
    // second closes it. The scope's query is cleared both times.
    if (!m_searchText.isEmpty())
        setSearchTextValue(QString());
    else
        setSearchOpen(false);
    if (m_scope)
        m_scope->search(QString());
}

void CollectionScreenBars::onScopeSearch()
{
    if (!m_scope)
        return;
    const QString scopeText = m_scope->searchQuery();
    // Compared trimmed: if the field holds "abc " and the scope "abc", the trailing space survives
    // while the user goes on typing.
    if (scopeText != m_searchText.trimmed())
        setSearchTextValue(scopeText);
    // An empty query does not close the field; that is left to closeSearchControl() and a change
    // of collection.
    if (!scopeText.isEmpty() && !m_searchOpen)
        setSearchOpen(true);
}

void CollectionScreenBars::onCollectionChanged()
{
    const QString uid = m_scope ? m_scope->collectionUid() : QString();
    // An empty uid is no change by itself and does not overwrite the remembered one: A, empty, A
    // keeps the search, while A, empty, B resets it.
    const bool other = !m_collectionUid.isEmpty() && !uid.isEmpty() && uid != m_collectionUid;
    if (!uid.isEmpty())
        m_collectionUid = uid;
    if (other) {
        // Another collection: an empty, closed search and the filter bar shown again.
        setSearchTextValue(QString());
        setSearchOpen(false);
        m_filterBarVisible = true;
    }
    emit barsChanged();
    emit reviewChanged();
}

// --- action bar ---

void CollectionScreenBars::switchLayout(int layout)
{
    // Values outside table to gallery are dropped, since the cast below would accept them
    // unchecked.
    if (!m_scope || layout < int(CollectionLayout::table) || layout > int(CollectionLayout::gallery))
        return;
    const auto next = CollectionLayout(layout);
    if (next != m_scope->layout())
        count(int(CollectionUsageCount::layoutSwitched));
    m_scope->setLayout(next);
}

void CollectionScreenBars::pressFilter()
{
    // The same conditions as in showFilterBar(), apart from the visibility flag itself: with two
    // filters outside the mobile shell this shows or hides the bar, with none it opens the
    // settings at the filter page.
    if (m_screen && !m_screen->mobileShell() && filterCount() > 0) {
        m_filterBarVisible = !m_filterBarVisible;
        emit barsChanged();
        return;
    }
    if (m_screen)
        m_screen->openSettings(QStringLiteral("filter"));
}

void CollectionScreenBars::pressSettings()
{
    if (m_screen)
        m_screen->openSettings();
}

void CollectionScreenBars::addRecord()
{
    if (!m_scope || !m_screen || !canAdd())
        return;
    const Collection& collection = m_scope->collection();
    Record::Make make;
    make.collection = collection.uid();
    make.organisationId = collection.organisation();
    make.reviewed = true;
    const Record record = Record::make(std::move(make));
    m_screen->selectRecord(record, true);
    // Embedded, the location is the host's: the new record stays in the panel only.
    if (!m_screen->embedded() && m_host && m_host->screenPorts().navigate)
        m_host->screenPorts().navigate(CollectionScreenState::recordRoute(collection.uid(), record.uid()));
}

void CollectionScreenBars::toggleUnreviewed()
{
    // An unset filter counts as off, so the first press turns it on.
    if (m_scope)
        async::detach(m_scope->showUnreviewedOnly(!unreviewedOn()), "collection bars: unreviewed filter");
}

void CollectionScreenBars::acceptAll()
{
    if (!m_scope || !m_scope->hasCollection() || !m_host || !m_host->barsPorts().review)
        return;
    // No record or change uids are given, unlike in reviewSelection(): the ask names the
    // collection as a whole.
    autopilot::ReviewActions::Ask ask;
    ask.collectionUid = m_scope->collectionUid();
    ask.method = QStringLiteral("accept_all");
    async::detach(m_host->barsPorts().review->acceptAll(std::move(ask)), "collection bars: accept all");
}

void CollectionScreenBars::declineAll(const QRectF& anchor, bool hasAnchor)
{
    if (!m_scope || !m_scope->hasCollection() || !m_host || !m_host->barsPorts().review)
        return;
    autopilot::ReviewActions::Ask ask;
    ask.collectionUid = m_scope->collectionUid();
    ask.method = QStringLiteral("decline_all");
    if (hasAnchor)
        ask.anchor = anchor;
    async::detach(m_host->barsPorts().review->decline(std::move(ask)), "collection bars: decline all");
}

// --- selection bar ---

void CollectionScreenBars::clearSelection()
{
    if (m_scope)
        m_scope->clearSelection();
}

void CollectionScreenBars::acceptSelection()
{
    async::detach(reviewSelection(true), "collection bars: accepting the selection");
}

void CollectionScreenBars::declineSelection()
{
    async::detach(reviewSelection(false), "collection bars: declining the selection");
}

void CollectionScreenBars::exportSelection()
{
    if (m_screen)
        m_screen->openSettings(QStringLiteral("export"));
}

void CollectionScreenBars::deleteSelection()
{
    async::detach(deleteSelectedRecords(), "collection bars: deleting the selection");
}

Future<bool> CollectionScreenBars::reviewSelection(bool accept)
{
    if (!m_scope || !m_scope->hasCollection() || !m_host || !m_host->barsPorts().review)
        co_return false;
    // Taken before the wait; the records unselected afterwards are worked out from this copy, not
    // from what is selected by then.
    const SelectionSplit split = m_scope->selectionSplit();
    autopilot::ReviewActions::Ask ask;
    ask.collectionUid = m_scope->collectionUid();
    ask.method = QStringLiteral("selection");
    ask.recordUids = split.unreviewed();
    ask.changeUids = split.changes();
    // The shared pointer keeps the review actions alive across the wait, whatever happens to the
    // host's ports.
    const std::shared_ptr<const autopilot::ReviewActions> review = m_host->barsPorts().review;
    Future<bool> decided = Future<bool>::ready(false);
    if (accept)
        decided = review->acceptAll(std::move(ask));
    else
        decided = review->decline(std::move(ask));
    const bool done = co_await guarded(this, std::move(decided));
    // When the answer is no, the selection stays as it was.
    if (done && shown() && m_scope)
        m_scope->toggleSelectAll(reviewRecords(split), false);
    co_return done;
}

// Reviewed records are deleted one by one, unreviewed ones are declined together through the
// review actions. Both groups come from a second split made after the question, since states may
// change while it is open.
Future<void> CollectionScreenBars::deleteSelectedRecords()
{
    if (!m_scope || !m_host)
        co_return;
    QPointer<CollectionScopeState> scope = m_scope;
    const QStringList uids = scope->selectedIds();
    if (uids.isEmpty())
        co_return;
    const SelectionSplit current = scope->selectionSplit();
    // Three unreviewed records go on without this question; two reviewed and one unreviewed are
    // asked about, as is a selection in which the split finds neither.
    if (!current.reviewed().isEmpty() || current.unreviewed().isEmpty()) {
        const CollectionBarsPorts& bars = m_host->barsPorts();
        autopilot::ReviewQuestion question;
        question.title = m_host->t(QStringLiteral("collections.settings_menu.delete_record_dialog.title"));
        question.message =
            m_host->t(QStringLiteral("collections.delete_records_dialog_message"), QString::number(uids.size()));
        question.confirmLabel = m_host->t(QStringLiteral("collections.settings_menu.delete_record_dialog.confirm"));
        question.cancelLabel = m_host->t(QStringLiteral("common.cancel"));
        question.destructive = true;
        // Stays false when the host has no way to ask, so such a selection is not deleted; that is
        // counted as a cancel too.
        bool confirmed = false;
        if (bars.confirm)
            confirmed = co_await guarded(this, bars.confirm(question));
        if (!confirmed) {
            count(int(CollectionUsageCount::recordDeleteCancelled));
            co_return;
        }
        // The wait may have outlasted the screen or the scope; a confirmation that returns then is
        // not acted on.
        if (!shown() || !scope)
            co_return;
    }
    const QString collection = scope->collectionUid();
    // From here on the deletion goes on without the screen; its ports are copied.
    const CollectionScopePorts scopePorts = m_host->scopePorts();
    const CollectionBarsPorts bars = m_host->barsPorts();
    // The code below reaches this object only through the pointer, since the coroutine may outlive
    // it.
    QPointer<CollectionScreenBars> self(this);
    try {
        // Fresh states for the uids chosen at the start; later changes to the selection do not
        // count.
        QHash<QString, RecordReviewState> states = co_await scopePorts.reviewStatesOf(uids);
        const QSet<QString> declining = scopePorts.declining ? scopePorts.declining() : QSet<QString>();
        const std::optional<QString> me = scopePorts.me ? scopePorts.me() : std::nullopt;
        const SelectionSplit split = SelectionSplit::from(uids, std::move(states), declining, me);
        int deleted = 0;
        for (const QString& uid : split.reviewed()) {
            std::optional<Record> record;
            if (bars.reviewedRecord)
                record = co_await bars.reviewedRecord(uid);
            // A record that is no longer stored is passed over and not counted: of three uids with
            // one gone, deleted ends at 2.
            if (!record || !bars.deleteRecord)
                continue;
            co_await bars.deleteRecord(*record);
            ++deleted;
        }
        if (deleted > 0 && scopePorts.usage)
            scopePorts.usage->countCollectionBy(CollectionUsageCount::recordDeleted, deleted);
        if (!split.unreviewed().isEmpty() && bars.review) {
            autopilot::ReviewActions::Ask ask;
            ask.collectionUid = collection;
            ask.method = QStringLiteral("bulk_delete");
            ask.recordUids = split.unreviewed();
            co_await bars.review->decline(std::move(ask));
        }
        // Reached only without an exception, so after a failure the selection is not cleared here.
        if (self && self->shown() && scope)
            scope->clearSelection();
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote()
            << "COLLECTION SCREEN: deleting " + QString::number(uids.size()) + " selected records failed"
            << QString::fromStdString(errorText(std::current_exception()));
        if (self && self->shown())
            self->showError(QStringLiteral("common.error_occurred"));
    }
}

void CollectionScreenBars::end()
{
    // Only raises the flag: it cancels no running work, and the connections stay as they are.
    m_ended = true;
}

// --- helpers ---

void CollectionScreenBars::count(int member, int step) const
{
    if (!m_host || !m_host->scopePorts().usage)
        return;
    if (step == 1)
        m_host->scopePorts().usage->countCollection(CollectionUsageCount(member));
    else
        m_host->scopePorts().usage->countCollectionBy(CollectionUsageCount(member), step);
}

void CollectionScreenBars::showError(const QString& key) const
{
    if (m_host && m_host->barsPorts().showError)
        m_host->barsPorts().showError(m_host->t(key));
}

} // namespace pellum::collection
