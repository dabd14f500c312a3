#include "features/collection/views/RecordsTableState.h"

#include "core/async/Async.h"
#include "features/collection/enums/RecordSyncStatus.h"
#include "features/collection/field_editors/SystemFieldText.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"

#include <QtCore/QPointer>

namespace pellum::collection {

RecordsTableState::RecordsTableState(QObject* parent)
    : QObject(parent), m_model(new RecordsTableModel(this)), m_cellEditors(this)
{
}

RecordsTableState::RecordsTableState(CollectionFeatureHost* host, QObject* parent) : RecordsTableState(parent)
{
    setHost(host);
}

void RecordsTableState::setHost(CollectionFeatureHost* host)
{
    if (host == m_host)
        return;
    // The watch of the previous host ends with its context.
    delete m_connectivityWatch;
    m_connectivityWatch = nullptr;
    m_host = host;
    if (host)
        m_connectivityWatch = host->followConnectivity(this, [this](bool connected) { setConnected(connected); });
    setConnected(online());
    emit hostChanged();
    rebuild();
}

bool RecordsTableState::online() const
{
    return m_host ? m_host->isConnected() : true;
}

QString RecordsTableState::text(const QString& key) const
{
    return m_host ? m_host->t(key) : key;
}

void RecordsTableState::setScope(CollectionScopeState* scope)
{
    if (scope == m_scope)
        return;
    if (m_scope)
        disconnect(m_scope, nullptr, this, nullptr);
    m_scope = scope;
    if (m_scope) {
        for (auto signal : {&CollectionScopeState::rowsChanged, &CollectionScopeState::isLoadingChanged,
                            &CollectionScopeState::filtersChanged, &CollectionScopeState::searchQueryChanged,
                            &CollectionScopeState::totalCountChanged, &CollectionScopeState::collectionChanged,
                            &CollectionScopeState::visibleTableFieldsChanged, &CollectionScopeState::loadFailedChanged})
            connect(m_scope, signal, this, &RecordsTableState::rebuild);
        connect(m_scope, &CollectionScopeState::selectedIdsChanged, this, [this] {
            const auto& shown = m_model->columns();
            const bool columnBefore = !shown.empty() && shown.front().kind == TableColumnKind::checkbox;
            if (m_scope)
                m_model->setSelected(m_scope->selectedIds());
            // The mobile shell shows the column only once something is selected.
            if (columnBefore != checkboxColumnShown())
                rebuild();
            emit selectionChanged();
        });
    }
    emit scopeChanged();
    rebuild();
}

void RecordsTableState::setShowCheckboxes(bool on)
{
    m_showCheckboxes = on;
    emit optionsChanged();
    rebuild();
}

void RecordsTableState::setShowAddFieldColumn(bool on)
{
    m_showAddField = on;
    emit optionsChanged();
    rebuild();
}

void RecordsTableState::setMaxRows(int rows)
{
    m_maxRows = rows;
    emit optionsChanged();
    rebuild();
}

void RecordsTableState::setMobileShell(bool mobile)
{
    m_mobile = mobile;
    emit optionsChanged();
    rebuild();
}

QVariantList RecordsTableState::columns() const
{
    QVariantList out;
    for (const TableColumn& c : m_model->columns())
        out << QVariant::fromValue(c);
    return out;
}

bool RecordsTableState::checkboxColumnShown() const
{
    return m_showCheckboxes && (!m_mobile || (m_scope && !m_scope->selectedIds().isEmpty()));
}

QStringList RecordsTableState::pageUids() const
{
    QStringList uids;
    if (m_scope)
        for (const CollectionRow& row : m_scope->rows())
            uids << row.record.uid();
    return uids;
}

int RecordsTableState::headerCheck() const
{
    const QStringList uids = pageUids();
    if (uids.isEmpty() || !m_scope)
        return none;
    const QSet<QString> chosen(m_scope->selectedIds().begin(), m_scope->selectedIds().end());
    qsizetype selected = 0;
    for (const QString& uid : uids)
        selected += chosen.contains(uid) ? 1 : 0;
    if (selected == uids.size())
        return all;
    return selected > 0 ? mixed : none;
}

bool RecordsTableState::skeletonShown() const
{
    return m_scope && m_scope->isLoading() && m_model->rows().empty();
}

bool RecordsTableState::emptyViewShown() const
{
    return m_showEmptyView && m_scope && !m_scope->isLoading() && m_model->rows().empty() && !m_scope->loadFailed();
}

bool RecordsTableState::errorViewShown() const
{
    return m_scope && !m_scope->isLoading() && m_model->rows().empty() && m_scope->loadFailed();
}

bool RecordsTableState::paginationShown() const
{
    return m_showPagination && m_scope && m_scope->totalCount() > 24;
}

void RecordsTableState::setHoveredUid(const QString& uid)
{
    if (uid == m_hoveredUid)
        return;
    m_hoveredUid = uid;
    emit hoveredUidChanged();
}

void RecordsTableState::setConnected(bool connected)
{
    if (connected == m_connected)
        return;
    m_connected = connected;
    emit connectedChanged();
    if (!m_scope)
        return;
    std::vector<RecordSyncStatus> statuses;
    for (const CollectionRow& row : m_scope->rows())
        statuses.push_back(recordSyncStatusOf(row.record, m_connected));
    m_model->setSync(statuses);
}

double RecordsTableState::columnWidth(int column) const
{
    const auto& columns = m_model->columns();
    if (column < 0 || std::size_t(column) >= columns.size())
        return 0;
    return columns[std::size_t(column)].width;
}

void RecordsTableState::toggleHeader(bool ticked)
{
    if (!m_scope)
        return;
    const QStringList uids = pageUids();
    if (headerCheck() == mixed)
        m_scope->toggleSelectAll(uids, true);
    else
        m_scope->toggleSelectAll(uids, ticked);
}

void RecordsTableState::setRowChecked(const QString& uid, bool checked)
{
    if (m_scope)
        m_scope->toggleRecordSelection(uid, checked);
}

void RecordsTableState::longPress(const QString& uid)
{
    if (m_scope)
        m_scope->toggleRecordSelection(uid, !m_scope->selectedIds().contains(uid));
}

void RecordsTableState::refresh()
{
    if (!m_host) {
        emit refreshed();
        return;
    }
    m_host->pullToRefresh(this, [this](const QString& text) { emit warning(text); }, [this] { emit refreshed(); });
}

void RecordsTableState::retrySync()
{
    if (!online()) {
        emit warning(text(QStringLiteral("collections.record_not_synced")));
        return;
    }
    if (m_host)
        m_host->syncPorts().retry();
}

void RecordsTableState::rebuild()
{
    std::vector<TableColumn> columns;
    std::vector<RecordsTableModel::Row> rows;
    if (!m_scope || !m_scope->hasCollection()) {
        m_model->setContent({}, {}, 0);
        emit contentChanged();
        emit selectionChanged();
        return;
    }
    const bool checkbox = checkboxColumnShown();
    if (checkbox) {
        TableColumn c;
        c.kind = TableColumnKind::checkbox;
        c.width = m_mobile ? 48 : 36;
        c.insetBefore = 8;
        c.insetAfter = 2;
        columns.push_back(c);
    }
    const Collection& collection = m_scope->collection();
    for (TableColumn& c : TableColumn::build(collection, m_scope->visibleTableFields()))
        columns.push_back(std::move(c));
    if (m_showAddField) {
        TableColumn c;
        c.kind = TableColumnKind::addField;
        c.id = QStringLiteral("addField");
        c.label = text(QStringLiteral("collections.settings_menu.add_field"));
        c.icon = QStringLiteral("add");
        c.width = 200;
        columns.push_back(c);
    }
    const auto texts = [this](const QString& key) { return text(key); };
    const std::shared_ptr<const CollectionEnvironment> environment = environmentOf(m_host);
    m_cellEditors.beginPage();
    const QString unknownUser = text(QStringLiteral("common.unknown_user"));
    const auto& pageRows = m_scope->rows();
    const QSet<QString> chosen(m_scope->selectedIds().begin(), m_scope->selectedIds().end());
    const std::size_t shown =
        m_maxRows >= 0 ? std::min(pageRows.size(), std::size_t(m_maxRows)) : pageRows.size();
    rows.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        const CollectionRow& source = pageRows[i];
        const Record& record = source.record;
        RecordsTableModel::Row row;
        row.uid = record.uid();
        row.selected = chosen.contains(row.uid);
        row.needsReview = source.needsReview();
        row.draft = source.isUnreviewed();
        row.pendingChange = source.pendingChange != nullptr;
        row.seqNo = record.data().seqNo ? QString::number(*record.data().seqNo) : QString();
        row.sync = recordSyncStatusOf(record, m_connected);
        row.cells.reserve(columns.size());
        for (const TableColumn& column : columns) {
            RecordsTableModel::Cell cell;
            if (column.kind == TableColumnKind::field) {
                FieldValuePtr value;
                for (const FieldValuePtr& v : record.values())
                    if (v && v->fieldUid() == column.id) {
                        value = v;
                        break;
                    }
                for (const SchemaFieldPtr& field : collection.fields())
                    if (field->uid() == column.id) {
                        cell.field = FieldWidgets::cell(*field, value, *environment, true, false, false);
                        if (!cell.field.empty && m_host)
                            cell.editorState =
                                m_cellEditors.stateFor(m_host->fieldEditorPorts(), cell.field.editor, field,
                                                       FieldWidgets::handedOn(*field, value), record, unknownUser);
                        break;
                    }
            } else if (column.kind == TableColumnKind::system || column.kind == TableColumnKind::time) {
                const SystemFieldText text = SystemFieldText::of(column.systemField, record, texts, *environment);
                // Read-only cells show nothing for an empty built-in field.
                cell.text = text.muted ? QString() : text.text;
                cell.field.empty = cell.text.isEmpty();
            }
            row.cells.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
    }
    const int skeleton = m_scope->isLoading() && rows.empty() ? kSkeletonRows : 0;
    m_model->setContent(std::move(columns), std::move(rows), skeleton);
    // The table's pooled cells may still hold the states no longer shown until they are
    // reused.
    m_cellEditors.endPage();
    emit contentChanged();
    emit selectionChanged();
}

} // namespace pellum::collection
