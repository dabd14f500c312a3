/*
 * Loads and keeps the rows, page, filters, search text, layout and selection of one open
 * collection. `open()` runs once: it resolves the collection, starts the first load and subscribes
 * to changes; `update()` takes later configurations and `dispose()` ends the subscriptions. Page,
 * filter and search operations first change the state and then run `refreshRecords()`, where a
 * generation number lets only the newest load write its result. Selection changes and finished
 * loads run `recomputeSplit()`, which divides the selected uids into reviewed and unreviewed under
 * a generation number of its own.
 */
#include "features/collection/state/CollectionScopeState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "features/collection/enums/SystemField.h"
#include "features/collection/models/UnreviewedFilter.h"
#include "features/collection/state/CollectionUsage.h"
#include "services/collection/data/enums/EntitySort.h"
#include "services/extraction/models/AiRecordChange.h"

#include <QtCore/QMetaObject>
#include <QtCore/QTimer>

#include <algorithm>

namespace pellum::collection {

namespace collection_scope_local {

// Keeps the first of each id, in order. The growth of the set tells whether an id is new, so one
// insert does the work of a look-up and an insert: [a, b, a] gives [a, b].
QStringList withoutRepeats(QStringList ids)
{
    QStringList out;
    out.reserve(ids.size());
    QSet<QString> seen;
    seen.reserve(ids.size());
    for (QString& id : ids) {
        const qsizetype before = seen.size();
        seen.insert(id);
        if (seen.size() != before)
            out << std::move(id);
    }
    return out;
}

// No set and an empty set differ: the first means no limit, the second a limit to nothing, so
// going from one to the other has to reload.
bool sameOptionalSets(const std::optional<QSet<QString>>& a, const std::optional<QSet<QString>>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b;
}

//! The turn of one load at the store: taken when made, handed back when it goes out of
//! scope, however the load ends (an answer, a failure or its owner gone).
class StoreTurn
{
public:
    // Puts an unfinished future in the shared slot, so loads that come later wait on this one
    // until the destructor completes it.
    explicit StoreTurn(Future<void>& turn) { turn = m_done.future(); }
    ~StoreTurn() { m_done.complete(); }
    StoreTurn(const StoreTurn&) = delete;
    StoreTurn& operator=(const StoreTurn&) = delete;

private:
    Completer<void> m_done;
};

} // namespace collection_scope_local

CollectionScopeState::CollectionScopeState(CollectionScopePorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("CollectionScopeState", {{"collections", bool(m_ports.collections)},
                                          {"countEntities", bool(m_ports.countEntities)},
                                          {"getEntities", bool(m_ports.getEntities)},
                                          {"reviewStatesOf", bool(m_ports.reviewStatesOf)}});
}

// Covers a state deleted without `dispose()`; one that was never opened has no listeners to
// remove.
CollectionScopeState::~CollectionScopeState()
{
    if (m_opened && !m_disposed)
        dispose();
}

// --- lifecycle ---

void CollectionScopeState::open(CollectionScopeConfig config)
{
    if (m_opened)
        throw StateError("CollectionScopeState: opened twice");
    m_config = std::move(config);
    m_opened = true;
    // The collection comes first: the unreviewed filter is built from it, and `refreshRecords()`
    // returns at once without one. When it is not found here, `startThenResolve()` resolves,
    // filters and loads again once the service has started.
    resolveCollection();
    setFilters(openingFilters());
    setSearchText(m_config.initialSearch.value_or(QString()).trimmed());
    async::detach(refreshRecords(), "CollectionScopeState: first load");
    if (m_ports.start)
        async::detach(startThenResolve(), "CollectionScopeState: starting the collections");
    attach();
    // The callbacks are held outside this object, so each checks a weak pointer before it touches
    // the state.
    QPointer<CollectionScopeState> self(this);
    if (m_ports.setCollectionListener)
        m_ports.setCollectionListener(listenerKey(), [self] {
            if (!self || self->m_disposed)
                return;
            // The schema or the saved view may have changed, so the columns are worked out again
            // before the rows are reloaded.
            self->resolveCollection();
            async::detach(self->refreshRecords(true), "CollectionScopeState: reload after a change");
        });
    if (m_ports.setMembersListener)
        m_ports.setMembersListener(userListenerKey(), [self] {
            // Member names are drawn from the rows: the same rows again redraw them.
            if (self && !self->m_disposed && !self->m_rows.empty())
                self->setRows(self->m_rows);
        });
    if (m_ports.watchReview)
        m_stopWatchingReview = m_ports.watchReview([self] {
            if (self)
                self->onReviewChanged();
        });
}

void CollectionScopeState::update(CollectionScopeConfig config)
{
    // Before opening and after disposal the configuration is only stored; nothing loads.
    if (!m_opened || m_disposed) {
        m_config = std::move(config);
        return;
    }
    const CollectionScopeConfig old = std::exchange(m_config, std::move(config));
    const bool reattach = old.collectionId != m_config.collectionId || old.attachToAssistant != m_config.attachToAssistant;
    if (reattach)
        detachFromAssistant(old.collectionId);
    if (old.collectionId == m_config.collectionId) {
        if (reattach)
            attach();
        // One reload is enough when both changed: the load that follows the unreviewed filter also
        // reads the new record limit from `m_config`.
        if (!old.unreviewedOnly && m_config.unreviewedOnly)
            async::detach(showUnreviewedOnly(true), "CollectionScopeState: unreviewed only");
        else if (!collection_scope_local::sameOptionalSets(old.recordUids, m_config.recordUids))
            async::detach(refreshRecords(true), "CollectionScopeState: reload for other records");
        return;
    }
    // Another collection starts afresh: page, rows, count, selection and search are reset, so
    // nothing of the former one shows while the new one loads.
    resolveCollection();
    setFilters(openingFilters());
    setSearchText(QString());
    setPageValue(0);
    setRows({});
    setTotalCount(0);
    setSelectedIds({});
    // With this cleared, even a background reload shows the loading flag until the new collection
    // has loaded once.
    m_hasLoaded = false;
    setLoadFailed(false);
    async::detach(refreshRecords(), "CollectionScopeState: load of another collection");
    // After the reset: what the assistant shows on arrival (a search) is kept.
    if (reattach)
        attach();
}

void CollectionScopeState::dispose()
{
    if (m_disposed)
        return;
    detachFromAssistant(m_config.collectionId);
    // From here on a load that is still waiting drops its result instead of writing it, and a late
    // listener call does nothing.
    m_disposed = true;
    if (m_searchReportTimer)
        delete m_searchReportTimer.data();
    // The empty callback removes the listener. The key has to be the one used in `open()`, which
    // holds because it is made from this object's address.
    if (m_ports.setCollectionListener)
        m_ports.setCollectionListener(listenerKey(), {});
    if (m_ports.setMembersListener)
        m_ports.setMembersListener(userListenerKey(), {});
    // The stored action is emptied before it runs, so it cannot run twice.
    if (m_stopWatchingReview)
        std::exchange(m_stopWatchingReview, {})();
}

// --- values ---

const Collection& CollectionScopeState::collection() const
{
    if (!m_collection)
        throw StateError("CollectionScopeState: the collection is not resolved");
    return *m_collection;
}

QString CollectionScopeState::collectionUid() const
{
    return m_collection ? m_collection->uid() : QString();
}

QString CollectionScopeState::collectionName() const
{
    return m_collection ? m_collection->name() : QString();
}

void CollectionScopeState::setVisibleTableFields(QStringList ids)
{
    m_visibleTableFields = collection_scope_local::withoutRepeats(std::move(ids));
    emit visibleTableFieldsChanged();
}

void CollectionScopeState::setVisibleGalleryFields(QStringList ids)
{
    m_visibleGalleryFields = collection_scope_local::withoutRepeats(std::move(ids));
    emit visibleGalleryFieldsChanged();
}

std::vector<FieldValuePtr> CollectionScopeState::fieldFilters() const
{
    std::vector<FieldValuePtr> out;
    for (const FieldValuePtr& filter : m_filters)
        if (!UnreviewedFilter::matches(*filter->field()))
            out.push_back(filter);
    return out;
}

std::optional<bool> CollectionScopeState::unreviewedFilter() const
{
    return UnreviewedFilter::valueIn(m_filters);
}

int CollectionScopeState::lastPageIndex() const
{
    // Finds the page of the last record: 101 records at 50 a page give 100 / 50 = 2, so pages 0 to
    // 2, while 100 records give 99 / 50 = 1. The page size must stay above zero, which
    // `setPageSize()` sees to by refusing other sizes.
    return m_totalCount <= 0 ? 0 : (m_totalCount - 1) / m_pageSize;
}

QStringList CollectionScopeState::allColumnIds(const Collection& collection)
{
    // The order matters: `resolveCollection()` cuts the gallery after its limit, so without a
    // saved gallery list the ids that come first here are the ones shown.
    QStringList ids{columnId(SystemField::recordId)};
    for (const SchemaFieldPtr& field : collection.fields())
        ids << field->uid();
    for (SystemField f : {SystemField::chats, SystemField::createdBy, SystemField::updatedBy, SystemField::createdTime,
                          SystemField::updatedTime})
        ids << columnId(f);
    return ids;
}

// --- operations of this state ---

Future<void> CollectionScopeState::setPage(int page)
{
    // The range is checked against the last known count; the load limits the page again, since the
    // count may have shrunk by then.
    if (page < 0 || page == m_page || page > lastPageIndex())
        co_return;
    usage().countCollection(CollectionUsageCount::pageChanged);
    setPageValue(page);
    co_await guarded(this, refreshRecords());
}

Future<void> CollectionScopeState::setPageSize(int size)
{
    if (size <= 0 || size == m_pageSize)
        co_return;
    m_pageSize = size;
    emit pageSizeChanged();
    setPageValue(0);
    co_await guarded(this, refreshRecords());
}

void CollectionScopeState::saveVisibility()
{
    if (!m_collection || !m_ports.saveViewPreference)
        return;
    // The table saves what is hidden, the gallery what is shown. A field added to the schema later
    // is in neither list, so it appears in the table but not in a gallery with a saved list.
    QStringList hidden;
    for (const QString& id : allColumnIds(*m_collection))
        if (!m_visibleTableFields.contains(id))
            hidden << id;
    m_ports.saveViewPreference(m_collection->uid(), std::nullopt, hidden, m_visibleGalleryFields);
}

void CollectionScopeState::toggleRecordSelection(const QString& uid, bool selected)
{
    // Removing first means that a uid selected again moves to the end and is never held twice.
    QStringList next = m_selectedIds;
    next.removeAll(uid);
    if (selected)
        next << uid;
    setSelectedIds(std::move(next));
}

void CollectionScopeState::toggleSelectAll(const QStringList& uids, bool selected)
{
    // Sets for membership: a select-all over thousands of uids stays linear.
    QStringList next;
    if (selected) {
        next = m_selectedIds;
        next.reserve(next.size() + uids.size());
        QSet<QString> present;
        present.reserve(next.size() + uids.size());
        for (const QString& uid : std::as_const(next))
            present.insert(uid);
        // With [a, b] selected, the uids [b, c, c] give [a, b, c]: b is already present, and the
        // second c does not grow the set.
        for (const QString& uid : uids) {
            const qsizetype before = present.size();
            present.insert(uid);
            if (present.size() != before)
                next << uid;
        }
    } else {
        const QSet<QString> removed(uids.begin(), uids.end());
        for (const QString& uid : m_selectedIds)
            if (!removed.contains(uid))
                next << uid;
    }
    // Both ways the list holds each uid once already.
    assignSelectedIds(std::move(next));
}

void CollectionScopeState::clearSelection()
{
    if (!m_selectedIds.isEmpty())
        setSelectedIds({});
}

Future<void> CollectionScopeState::refreshRecords(bool background)
{
    if (!m_collection || m_disposed)
        co_return;
    // Each load takes the next number and compares it with the latest one after its waits at the
    // store; a load that was overtaken stops without writing its result.
    const quint64 generation = ++m_loadGeneration;
    // A background load is quiet only when a load has ended before it; otherwise the flag goes up
    // whoever asked for the load.
    const bool quiet = background && m_hasLoaded;
    if (!quiet) {
        m_loadingOwner = generation;
        setLoading(true);
    }
    // A load that set the flag and is then overtaken by a quiet one still clears it:
    // the quiet load never touches it, so it would otherwise stay up for good.
    const auto releaseLoading = [this, generation] {
        // Only the last load that raised the flag may lower it: if loads 1 and 2 both raised it,
        // the end of load 1 leaves it up for load 2.
        if (m_loadingOwner == generation)
            setLoading(false);
    };
    // Copied because `m_collection` can be replaced while the load waits.
    const QString collectionUid = m_collection->uid();
    const QString organisation = m_collection->organisation();
    try {
        if (!m_config.ownPendingOnly && unreviewedFilter() == true && m_ports.unreviewedCount) {
            const std::optional<int> waiting = m_ports.unreviewedCount(collectionUid);
            // With nothing left to review the unreviewed filter would leave an empty page, so it
            // is dropped and the load starts again. An absent count means that the review service
            // has not loaded yet, and then the filter stays.
            if (waiting && *waiting == 0) {
                std::vector<FieldValuePtr> kept;
                for (const FieldValuePtr& filter : m_filters)
                    if (!UnreviewedFilter::isPseudo(*filter))
                        kept.push_back(filter);
                setFilters(std::move(kept));
                releaseLoading();
                co_await guarded(this, refreshRecords(background));
                co_return;
            }
        }
        const std::optional<QString> me = m_ports.me ? m_ports.me() : std::nullopt;
        EntityQuery query;
        query.scope = UnreviewedFilter::scopeFor(m_config.ownPendingOnly, unreviewedFilter(), me, organisation);
        query.entityTypeUids = QStringList{collectionUid};
        if (m_config.recordUids)
            query.entityUids = QStringList(m_config.recordUids->begin(), m_config.recordUids->end());
        query.fieldFilters = fieldFilters();
        if (!m_searchText.isEmpty())
            query.textQuery = m_searchText;
        // One load reads the store at a time, and one that waited for its turn is dropped
        // when a newer load came meanwhile: a filter typed key by key would otherwise queue a
        // count and a page per key, and the last key's rows would wait behind all of them.
        while (m_storeTurn.isValid() && !m_storeTurn.isReady()) {
            co_await guarded(this, m_storeTurn);
            if (generation != m_loadGeneration || m_disposed) {
                releaseLoading();
                co_return;
            }
        }
        // Nothing suspends between the test above and this line, so no other load can slip in. The
        // turn is held to the end of the block, over both the count and the page.
        const collection_scope_local::StoreTurn turn(m_storeTurn);
        int total = 0;
        // An empty record limit admits nothing, so the store is not asked and the total stays 0.
        if (!m_config.recordUids || !m_config.recordUids->isEmpty())
            total = co_await guarded(this, m_ports.countEntities(query));
        if (generation != m_loadGeneration || m_disposed) {
            releaseLoading();
            co_return;
        }
        const int last = total <= 0 ? 0 : (total - 1) / m_pageSize;
        // Records may have gone since the page was chosen: on page 3 with 101 records at 50 a
        // page, the last page is 2, so page 2 is read from offset 100.
        const int page = std::min(m_page, last);
        std::vector<Record> records;
        if (total > 0) {
            // Limit and offset are set after the count, which has to cover every matching record
            // and not one page.
            query.limit = m_pageSize;
            query.offset = page * m_pageSize;
            query.attentionFirst = query.scope.kind() == ReviewScope::Kind::WithMine;
            query.sort = EntitySort::numberDesc;
            records = co_await guarded(this, m_ports.getEntities(query));
        }
        if (generation != m_loadGeneration || m_disposed) {
            releaseLoading();
            co_return;
        }
        const CollectionScopePorts::ChangeMap changes =
            m_ports.pendingChanges ? m_ports.pendingChanges() : CollectionScopePorts::ChangeMap{};
        std::vector<CollectionRow> rows;
        rows.reserve(records.size());
        for (Record& record : records) {
            std::shared_ptr<const extraction::AiRecordChange> change;
            // Only a record marked as reviewed is paired with its pending change; for an
            // unreviewed one the change stays null.
            if (record.data().reviewed)
                change = changes.value(record.uid());
            rows.push_back(CollectionRow{std::move(record), std::move(change)});
        }
        // Nothing has suspended since the last generation check, so page, count and rows all come
        // from this one load.
        setPageValue(page);
        setTotalCount(total);
        setRows(std::move(rows));
        m_hasLoaded = true;
        setLoadFailed(false);
        releaseLoading();
        // Review states may have changed along with the records, so the split of the selection is
        // read again.
        async::detach(recomputeSplit(), "CollectionScopeState: selection split");
    } catch (const std::exception& error) {
        // The failure of an overtaken load is not shown: the newer load decides what the screen
        // says.
        if (generation != m_loadGeneration || m_disposed) {
            releaseLoading();
            co_return;
        }
        qCWarning(lcCollectionScreens).noquote()
            << "CollectionScopeState: loading" << collectionUid << "failed:" << QString::fromStdString(errorText(std::current_exception()));
        // The last good page and count stay on screen; the view offers a retry.
        m_hasLoaded = true;
        setLoadFailed(true);
        releaseLoading();
    }
}

Future<void> CollectionScopeState::setSearchQuery(QString text)
{
    text = text.trimmed();
    if (text == m_searchText)
        co_return;
    setSearchText(text);
    setPageValue(0);
    co_await guarded(this, refreshRecords());
    // Comes after the load, as the report reads the total count.
    reportSearch();
}

Future<void> CollectionScopeState::upsertFilter(FieldValuePtr filter)
{
    if (!filter)
        co_return;
    const bool isNew = std::none_of(m_filters.begin(), m_filters.end(), [&filter](const FieldValuePtr& f) {
        return f->fieldUid() == filter->fieldUid() || f->entity() == filter->entity();
    });
    // A new value for a field that is already filtered is not counted as another use.
    if (isNew) {
        if (UnreviewedFilter::isPseudo(*filter))
            usage().countCollection(CollectionUsageCount::unreviewedFilterUsed);
        else
            usage().filterChanged(filter->fieldUid(), true);
    }
    // The old filter is taken out and the new one goes to the end, so an edited filter may change
    // its place in the list.
    std::vector<FieldValuePtr> next = without(*filter);
    next.push_back(filter);
    setFilters(std::move(next));
    setPageValue(0);
    co_await guarded(this, refreshRecords());
}

Future<void> CollectionScopeState::removeFilter(FieldValuePtr filter)
{
    if (!filter)
        co_return;
    if (!UnreviewedFilter::isPseudo(*filter))
        usage().filterChanged(filter->fieldUid(), false);
    setFilters(without(*filter));
    setPageValue(0);
    co_await guarded(this, refreshRecords());
}

Future<void> CollectionScopeState::replaceFilters(std::vector<FieldValuePtr> filters, std::optional<QString> search)
{
    // The given filters replace the field filters only; an unreviewed filter stays, in front of
    // them. Null entries are skipped, and an absent search clears the text.
    std::vector<FieldValuePtr> next;
    for (const FieldValuePtr& filter : m_filters)
        if (UnreviewedFilter::matches(*filter->field()))
            next.push_back(filter);
    for (FieldValuePtr& filter : filters)
        if (filter)
            next.push_back(std::move(filter));
    setFilters(std::move(next));
    setSearchText(search.value_or(QString()).trimmed());
    setPageValue(0);
    co_await guarded(this, refreshRecords());
}

Future<void> CollectionScopeState::showUnreviewedOnly(bool on)
{
    if (on) {
        FieldValuePtr pseudo = UnreviewedFilter::of(collection(), text(QStringLiteral("collections.review.unreviewed")));
        co_await guarded(this, upsertFilter(std::move(pseudo)));
        co_return;
    }
    for (const FieldValuePtr& filter : m_filters)
        if (UnreviewedFilter::matches(*filter->field())) {
            // The copy keeps the filter alive while `removeFilter()` replaces the list this loop
            // walks over. For the same reason the loop must not go on afterwards.
            FieldValuePtr active = filter;
            co_await guarded(this, removeFilter(std::move(active)));
            co_return;
        }
}

void CollectionScopeState::setLayout(CollectionLayout layout)
{
    // The layout changes even when there is no collection or port to save it. The two absent
    // members in the save leave the stored columns alone.
    setLayoutValue(layout);
    if (m_collection && m_ports.saveViewPreference)
        m_ports.saveViewPreference(m_collection->uid(), layoutName(layout), std::nullopt, std::nullopt);
}

std::pair<int, int> CollectionScopeState::draftProgress(const QString& uid) const
{
    // The trail counts only when it leads to this draft. With a and b visited, c open, and c, d
    // and a needing review in the rows, visited holds 2 and ahead is {c, d}, which gives 3 of 4.
    const QSet<QString> visited = m_draftTrailHead == uid ? m_draftTrail : QSet<QString>{};
    QSet<QString> ahead{uid};
    for (const CollectionRow& row : m_rows)
        if (row.needsReview() && !visited.contains(row.record.uid()))
            ahead.insert(row.record.uid());
    return {int(visited.size()) + 1, int(visited.size() + ahead.size())};
}

void CollectionScopeState::continuedFrom(const QString& from, const QString& to)
{
    // Going on from the head extends the trail; going on from another draft starts a new one. From
    // a to b and then b to c leaves {a, b} with head c, and x to y after that leaves {x} with head
    // y.
    QSet<QString> trail = m_draftTrailHead == from ? m_draftTrail : QSet<QString>{};
    trail.insert(from);
    m_draftTrail = std::move(trail);
    m_draftTrailHead = to;
}

std::optional<Record> CollectionScopeState::nextDraftAfter(const QString& uid) const
{
    if (auto row = CollectionRow::nextDraftAfter(m_rows, uid))
        return row->record;
    return std::nullopt;
}

// --- QML entries ---

void CollectionScopeState::goToPage(int page)
{
    async::detach(setPage(page), "CollectionScopeState: page");
}

void CollectionScopeState::choosePageSize(int size)
{
    async::detach(setPageSize(size), "CollectionScopeState: page size");
}

void CollectionScopeState::search(const QString& text)
{
    async::detach(setSearchQuery(text), "CollectionScopeState: search");
}

void CollectionScopeState::retry()
{
    async::detach(refreshRecords(), "CollectionScopeState: retry");
}

// --- internals ---

void CollectionScopeState::resolveCollection()
{
    std::optional<Collection> found;
    for (Collection& c : m_ports.collections())
        if (c.uid() == m_config.collectionId) {
            // The port returns its list by value, so the match can be moved out of it.
            found = std::move(c);
            break;
        }
    m_collection = std::move(found);
    emit collectionChanged();
    if (!m_collection) {
        // Rows of a collection that is gone must not stay on screen; the visible fields are left
        // as they are until one is found.
        setRows({});
        setTotalCount(0);
        return;
    }
    const QStringList ids = allColumnIds(*m_collection);
    const std::optional<CollectionViewPreference> preference =
        m_ports.viewPreference ? m_ports.viewPreference(m_collection->uid()) : std::nullopt;
    QStringList table;
    // Without a saved list nothing is hidden; with [B] saved as hidden, [A, B, C] gives [A, C], in
    // the order of `ids`.
    for (const QString& id : ids)
        if (!preference || !preference->tableHidden || !preference->tableHidden->contains(id))
            table << id;
    QStringList gallery;
    if (preference && preference->galleryVisible) {
        // The record number leads even when the saved list lacks it. The saved ids follow in their
        // own order, without repeats and without fields that no longer exist.
        gallery << columnId(SystemField::recordId);
        for (const QString& id : *preference->galleryVisible)
            if (ids.contains(id) && !gallery.contains(id))
                gallery << id;
    } else {
        gallery = ids;
    }
    setVisibleTableFields(std::move(table));
    setVisibleGalleryFields(gallery.mid(0, kGalleryFieldLimit));
    // The saved layout is applied once for each collection switched to; a reload after a service
    // change would otherwise undo a layout chosen meanwhile. `setLayoutValue()` is used because
    // `setLayout()` would save it again.
    if (preference && preference->layout && m_layoutAppliedFor != m_config.collectionId) {
        const std::optional<CollectionLayout> saved = layoutFromName(*preference->layout);
        if (saved == CollectionLayout::table || saved == CollectionLayout::gallery)
            setLayoutValue(*saved);
    }
    m_layoutAppliedFor = m_config.collectionId;
}

Future<void> CollectionScopeState::startThenResolve()
{
    co_await guarded(this, m_ports.start());
    // The collection listener may have resolved the collection during the start; filters set since
    // then must not be overwritten.
    if (m_disposed || m_collection)
        co_return;
    resolveCollection();
    setFilters(openingFilters());
    co_await guarded(this, refreshRecords());
}

std::vector<FieldValuePtr> CollectionScopeState::openingFilters() const
{
    // The unreviewed filter is built from the collection, so it is left out until one is resolved;
    // `startThenResolve()` then builds the list again.
    std::vector<FieldValuePtr> filters;
    if (m_config.unreviewedOnly && m_collection)
        filters.push_back(UnreviewedFilter::of(*m_collection, text(QStringLiteral("collections.review.unreviewed"))));
    for (const FieldValuePtr& filter : m_config.initialFilters)
        if (filter)
            filters.push_back(filter);
    return filters;
}

Future<void> CollectionScopeState::recomputeSplit()
{
    // Taken before the test for an empty selection, so that clearing the selection also stops a
    // split that is still being read.
    const quint64 generation = ++m_splitGeneration;
    if (m_selectedIds.isEmpty()) {
        setSplit(SelectionSplit::empty());
        co_return;
    }
    // A copy, since the selection can change during the waits and the spans below point into this
    // list.
    const QStringList selected = m_selectedIds;
    // Asked for in pieces of one statement each, all at once: each piece is put in order
    // while the database reads the next, and only the last is left once it has read them.
    constexpr qsizetype kPiece = CollectionRecordDataAccess::kReviewStatePart;
    SelectionSplit::OrderedStates states;
    states.reserve(static_cast<std::size_t>(selected.size()));
    try {
        std::vector<Future<QHash<QString, RecordReviewState>>> pieces;
        // With pieces of 4, a selection of 10 is asked for as 4, 4 and 2.
        for (qsizetype at = 0; at < selected.size(); at += kPiece)
            pieces.push_back(m_ports.reviewStatesOf(selected.mid(at, kPiece)));
        // The pieces are awaited in the order they were asked for, whichever is answered first, so
        // the states follow the order of `selected`.
        for (qsizetype at = 0; auto& piece : pieces) {
            QHash<QString, RecordReviewState> found = co_await guarded(this, std::move(piece));
            if (generation != m_splitGeneration || m_disposed)
                co_return;
            const qsizetype count = std::min(kPiece, selected.size() - at);
            SelectionSplit::takeInOrder(
                std::span<const QString>(selected.constData() + at, static_cast<std::size_t>(count)), std::move(found),
                states);
            at += count;
        }
    } catch (const std::exception&) {
        qCWarning(lcCollectionScreens).noquote()
            << "CollectionScopeState: reading review states failed:" << QString::fromStdString(errorText(std::current_exception()));
        // A failed read leaves the former split and the selection as they were.
        co_return;
    }
    QHash<QString, QString> changeUids;
    if (m_ports.pendingChanges) {
        const CollectionScopePorts::ChangeMap changes = m_ports.pendingChanges();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            if (it.value())
                changeUids.insert(it.key(), it.value()->uid());
    }
    SelectionSplit split =
        SelectionSplit::fromOrdered(selected, states, m_ports.declining ? m_ports.declining() : QSet<QString>{},
                                    m_ports.me ? m_ports.me() : std::nullopt, changeUids);
    // The split holds each uid once; one it left out is no longer selectable.
    const bool narrowed = split.unreviewed().size() + split.reviewed().size() != m_selectedIds.size();
    // Read before the split is moved away on the next line.
    const QStringList records = narrowed ? split.records() : QStringList();
    setSplit(std::move(split));
    // Writing the shorter selection starts this method once more; when that run leaves nothing
    // out, the sizes agree and it ends there.
    if (narrowed)
        assignSelectedIds(records);
}

void CollectionScopeState::onReviewChanged()
{
    // A burst of review changes gives one reload: the first queues it, and the others find the
    // flag set.
    if (m_reviewRefreshQueued || m_disposed)
        return;
    m_reviewRefreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the load, so a change that comes while it runs queues another one.
            m_reviewRefreshQueued = false;
            if (!m_disposed)
                async::detach(refreshRecords(true), "CollectionScopeState: reload after a review change");
        },
        Qt::QueuedConnection);
}

void CollectionScopeState::reportSearch()
{
    // Each search restarts the wait, so quick typing reports only the text that stood still, and
    // an emptied search cancels the report.
    if (m_searchReportTimer)
        delete m_searchReportTimer.data();
    if (m_searchText.isEmpty() || m_disposed)
        return;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kSearchReportMs);
    const QString searched = m_searchText;
    connect(timer, &QTimer::timeout, this, [this, timer, searched] {
        timer->deleteLater();
        // The text can change without a new timer, as in `replaceFilters()`, so it is compared
        // again before reporting.
        if (!m_disposed && m_searchText == searched)
            usage().collectionSearched(m_totalCount);
    });
    m_searchReportTimer = timer;
    timer->start();
}

void CollectionScopeState::setRows(std::vector<CollectionRow> rows)
{
    // Signals even for equal rows, which the members listener relies on to have names redrawn.
    m_rows = std::move(rows);
    emit rowsChanged();
}

void CollectionScopeState::setPageValue(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

void CollectionScopeState::setTotalCount(int count)
{
    if (count == m_totalCount)
        return;
    m_totalCount = count;
    emit totalCountChanged();
}

void CollectionScopeState::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void CollectionScopeState::setLoadFailed(bool failed)
{
    if (failed == m_loadFailed)
        return;
    m_loadFailed = failed;
    emit loadFailedChanged();
}

void CollectionScopeState::setFilters(std::vector<FieldValuePtr> filters)
{
    m_filters = std::move(filters);
    emit filtersChanged();
    emit activeFiltersChanged();
}

void CollectionScopeState::setSearchText(QString text)
{
    m_searchText = text;
    if (m_searchQuery == text)
        return;
    m_searchQuery = std::move(text);
    emit searchQueryChanged();
    emit activeFiltersChanged();
}

void CollectionScopeState::setSelectedIds(QStringList ids)
{
    assignSelectedIds(collection_scope_local::withoutRepeats(std::move(ids)));
}

void CollectionScopeState::assignSelectedIds(QStringList distinctIds)
{
    // The list must hold each uid once, as no check is made here; `setSelectedIds()` is the way in
    // for a list that may repeat some.
    m_selectedIds = std::move(distinctIds);
    emit selectedIdsChanged();
    if (m_opened && !m_disposed)
        async::detach(recomputeSplit(), "CollectionScopeState: selection split");
}

void CollectionScopeState::setSplit(SelectionSplit split)
{
    if (split == m_split)
        return;
    m_split = std::move(split);
    emit selectionSplitChanged();
}

void CollectionScopeState::setLayoutValue(CollectionLayout layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    emit layoutChanged();
}

void CollectionScopeState::attach()
{
    if (m_config.attachToAssistant && m_ports.attachToAssistant)
        m_ports.attachToAssistant(m_config.collectionId, this);
}

void CollectionScopeState::detachFromAssistant(const QString& collectionUid)
{
    if (m_config.attachToAssistant && m_ports.detachFromAssistant)
        m_ports.detachFromAssistant(collectionUid, this);
}

std::string CollectionScopeState::listenerKey() const
{
    // The address is unique among living states, so several open scopes can listen side by side.
    return "collection_scope_" + std::to_string(reinterpret_cast<quintptr>(this));
}

std::string CollectionScopeState::userListenerKey() const
{
    return "collection_scope_user_" + std::to_string(reinterpret_cast<quintptr>(this));
}

CollectionUsage& CollectionScopeState::usage() const
{
    if (m_ports.usage)
        return *m_ports.usage;
    // Made on first need, so that a state without the usage port can still be counted on and
    // callers need no null check.
    if (!m_fallbackUsage)
        const_cast<CollectionScopeState*>(this)->m_fallbackUsage = std::make_shared<RecordingCollectionUsage>();
    return *m_fallbackUsage;
}

QString CollectionScopeState::text(const QString& key) const
{
    return m_ports.text ? m_ports.text(key) : key;
}

std::vector<FieldValuePtr> CollectionScopeState::without(const FieldValue& filter) const
{
    std::vector<FieldValuePtr> out;
    for (const FieldValuePtr& f : m_filters)
        if (f->fieldUid() != filter.fieldUid() && f->entity() != filter.entity())
            out.push_back(f);
    return out;
}

} // namespace pellum::collection
