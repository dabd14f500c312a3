#pragma once

#include "core/async/Future.h"
#include "features/collection/enums/CollectionLayout.h"
#include "features/collection/models/CollectionRow.h"
#include "features/collection/models/SelectionSplit.h"
#include "features/collection/state/CollectionScopePorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace pellum::collection {

//! \brief What a scope is opened with; a new configuration for the same state updates it.
struct CollectionScopeConfig
{
    QString collectionId;
    //! Only the user's own pending drafts and records with a pending change of theirs.
    bool ownPendingOnly = false;
    //! Opens with the unreviewed pseudo-filter on.
    bool unreviewedOnly = false;
    std::vector<FieldValuePtr> initialFilters;
    std::optional<QString> initialSearch;
    //! When set, only these records; an empty set shows none and runs no query.
    std::optional<QSet<QString>> recordUids;
    bool attachToAssistant = false;
};

//! \brief The state of one open collection: the resolved collection, the rows of the
//! current page, paging, review scope and filters, search text, layout, visible fields,
//! the loading flag and the selection with its review split.
//!
//! Every value is replaced, never changed in place, and each has its own change signal
//! (lists and sets signal on every assignment; the split only when its content differs).
//! Loads and split computations are numbered: only the latest applies its result, and
//! nothing applies after `dispose`. A failed load keeps the last good page and count and
//! raises `loadFailed` instead of showing an empty collection.
class CollectionScopeState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by CollectionScope")
    Q_PROPERTY(bool hasCollection READ hasCollection NOTIFY collectionChanged)
    Q_PROPERTY(QString collectionUid READ collectionUid NOTIFY collectionChanged)
    Q_PROPERTY(QString collectionName READ collectionName NOTIFY collectionChanged)
    Q_PROPERTY(int fieldCount READ fieldCount NOTIFY collectionChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(int pageSize READ pageSize NOTIFY pageSizeChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadFailedChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool hasActiveFilters READ hasActiveFilters NOTIFY activeFiltersChanged)
    Q_PROPERTY(pellum::collection::CollectionLayoutNs::CollectionLayout layout READ layout NOTIFY layoutChanged)
    Q_PROPERTY(QStringList visibleTableFields READ visibleTableFields WRITE setVisibleTableFields NOTIFY
                   visibleTableFieldsChanged)
    Q_PROPERTY(QStringList visibleGalleryFields READ visibleGalleryFields WRITE setVisibleGalleryFields NOTIFY
                   visibleGalleryFieldsChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIds NOTIFY selectedIdsChanged)

public:
    static constexpr int kDefaultPageSize = 25;
    static constexpr int kGalleryFieldLimit = 7;
    static constexpr int kSearchReportMs = 1500;

    explicit CollectionScopeState(CollectionScopePorts ports, QObject* parent = nullptr);
    ~CollectionScopeState() override;

    //! The opening: resolves the collection, sets the opening filters and search, starts
    //! a load, registers with the assistant and the listeners.
    void open(CollectionScopeConfig config);
    //! New parameters for the same state (see the class note of each case in the source).
    void update(CollectionScopeConfig config);
    //! Teardown: unregisters everything; later loads and splits drop their results.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    // --- values ---

    const std::optional<Collection>& collectionValue() const { return m_collection; }
    //! StateError when no collection is resolved.
    const Collection& collection() const;
    bool hasCollection() const { return m_collection.has_value(); }
    QString collectionUid() const;
    QString collectionName() const;
    //! The schema fields of the resolved collection; 0 without one.
    int fieldCount() const { return m_collection ? int(m_collection->fields().size()) : 0; }
    const std::vector<CollectionRow>& rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    int totalCount() const { return m_totalCount; }
    CollectionLayout layout() const { return m_layout; }
    const QStringList& visibleTableFields() const { return m_visibleTableFields; }
    const QStringList& visibleGalleryFields() const { return m_visibleGalleryFields; }
    void setVisibleTableFields(QStringList ids);
    void setVisibleGalleryFields(QStringList ids);
    bool isLoading() const { return m_isLoading; }
    bool loadFailed() const { return m_loadFailed; }
    const std::vector<FieldValuePtr>& filters() const { return m_filters; }
    //! The filters without the unreviewed pseudo-filter, as the record query takes them.
    std::vector<FieldValuePtr> fieldFilters() const;
    std::optional<bool> unreviewedFilter() const;
    const QString& searchQuery() const { return m_searchQuery; }
    const QStringList& selectedIds() const { return m_selectedIds; }
    const SelectionSplit& selectionSplit() const { return m_split; }
    //! A filter (the pseudo-filter too) or a search text is active.
    bool hasActiveFilters() const { return !m_filters.empty() || !m_searchText.isEmpty(); }
    //! 0 without records, else (totalCount - 1) / pageSize.
    int lastPageIndex() const;
    //! "recordId", every schema field uid in schema order, then the five other built-ins.
    static QStringList allColumnIds(const Collection& collection);

    // --- operations ---

    //! Ignored outside 0..lastPageIndex and for the current page; else counts the page
    //! change, moves and reloads.
    Future<void> setPage(int page);
    //! Ignored for 0 or less and for the current size; else page 0 and a reload.
    Future<void> setPageSize(int size);
    //! Stores the hidden table columns (in column order) and the gallery fields.
    Q_INVOKABLE void saveVisibility();
    //! Assigns a copy of the selection with \a uid added or removed (a copy even when
    //! nothing changes, so the split is computed again).
    Q_INVOKABLE void toggleRecordSelection(const QString& uid, bool selected);
    Q_INVOKABLE void toggleSelectAll(const QStringList& uids, bool selected);
    Q_INVOKABLE void clearSelection();
    Future<void> refreshRecords(bool background = false);
    Future<void> setSearchQuery(QString text);
    Future<void> upsertFilter(FieldValuePtr filter);
    Future<void> removeFilter(FieldValuePtr filter);
    Future<void> replaceFilters(std::vector<FieldValuePtr> filters, std::optional<QString> search = std::nullopt);
    Future<void> showUnreviewedOnly(bool on);
    //! Shows \a layout and saves it in the collection's view preference.
    Q_INVOKABLE void setLayout(pellum::collection::CollectionLayoutNs::CollectionLayout layout);
    //! (position, total) while the user steps through records awaiting review.
    std::pair<int, int> draftProgress(const QString& uid) const;
    void continuedFrom(const QString& from, const QString& to);
    std::optional<Record> nextDraftAfter(const QString& uid) const;

    // --- what QML calls (each starts the operation without waiting) ---

    Q_INVOKABLE void goToPage(int page);
    Q_INVOKABLE void choosePageSize(int size);
    Q_INVOKABLE void search(const QString& text);
    Q_INVOKABLE void retry();
    Q_INVOKABLE bool isSelected(const QString& uid) const { return m_selectedIds.contains(uid); }

signals:
    void collectionChanged();
    void rowsChanged();
    void pageChanged();
    void pageSizeChanged();
    void totalCountChanged();
    void layoutChanged();
    void visibleTableFieldsChanged();
    void visibleGalleryFieldsChanged();
    void isLoadingChanged();
    void loadFailedChanged();
    void filtersChanged();
    void searchQueryChanged();
    void activeFiltersChanged();
    void selectedIdsChanged();
    void selectionSplitChanged();

private:
    void resolveCollection();
    //! Starts the collection service, then resolves the collection and loads when it was
    //! not known before.
    Future<void> startThenResolve();
    std::vector<FieldValuePtr> openingFilters() const;
    Future<void> recomputeSplit();
    void onReviewChanged();
    void reportSearch();
    void setRows(std::vector<CollectionRow> rows);
    void setPageValue(int page);
    void setTotalCount(int count);
    void setLoading(bool loading);
    void setLoadFailed(bool failed);
    void setFilters(std::vector<FieldValuePtr> filters);
    void setSearchText(QString text);
    void setSelectedIds(QStringList ids);
    //! setSelectedIds for a list that holds each uid once.
    void assignSelectedIds(QStringList distinctIds);
    void setSplit(SelectionSplit split);
    void setLayoutValue(CollectionLayout layout);
    void attach();
    void detachFromAssistant(const QString& collectionUid);
    std::string listenerKey() const;
    std::string userListenerKey() const;
    CollectionUsage& usage() const;
    QString text(const QString& key) const;
    //! Removes every filter with the field uid or the entity of \a filter.
    std::vector<FieldValuePtr> without(const FieldValue& filter) const;

    CollectionScopePorts m_ports;
    CollectionScopeConfig m_config;
    bool m_opened = false;
    bool m_disposed = false;

    std::optional<Collection> m_collection;
    std::vector<CollectionRow> m_rows;
    int m_page = 0;
    int m_pageSize = kDefaultPageSize;
    int m_totalCount = 0;
    CollectionLayout m_layout = CollectionLayout::table;
    QStringList m_visibleTableFields;
    QStringList m_visibleGalleryFields;
    bool m_isLoading = false;
    bool m_loadFailed = false;
    std::vector<FieldValuePtr> m_filters;
    QString m_searchQuery;
    QStringList m_selectedIds;
    SelectionSplit m_split;

    QString m_searchText;
    quint64 m_loadGeneration = 0;
    //! Ready once the load reading the store has its count and page; invalid before the first.
    Future<void> m_storeTurn;
    //! The latest load that raised `isLoading`; it alone lowers it.
    quint64 m_loadingOwner = 0;
    bool m_hasLoaded = false;
    std::optional<QString> m_layoutAppliedFor;
    QPointer<QTimer> m_searchReportTimer;
    bool m_reviewRefreshQueued = false;
    quint64 m_splitGeneration = 0;
    QSet<QString> m_draftTrail;
    std::optional<QString> m_draftTrailHead;
    std::function<void()> m_stopWatchingReview;
    std::shared_ptr<CollectionUsage> m_fallbackUsage;
};

} // namespace pellum::collection
