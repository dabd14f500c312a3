/*
 * Feeds a table view with one page of records, or with placeholder rows while it has none.
 * setContent replaces columns and rows, and setSelected and setSync then change single flags in
 * the stored rows, announcing just the rows that differ. data() answers from those stored rows and
 * columns, so the view sees nothing that was not handed in before.
 */
#include "features/collection/views/RecordsTableModel.h"

#include <algorithm>

namespace pellum::collection {

int RecordsTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    if (parent.isValid())
        return 0;
    return m_rows.empty() ? m_skeletonRows : int(m_rows.size());
}

int RecordsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant RecordsTableModel::data(const QModelIndex& index, int role) const
{
    // Past this check row and column lie within the counts above. Each row must bring a cell for
    // every column, since the column number also picks the cell.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TableColumn& column = m_columns[std::size_t(index.column())];
    // The kind, skeleton and fraction roles are answered before the row is looked up, because
    // placeholder rows have no entry in m_rows.
    if (role == KindRole)
        return int(column.kind);
    const bool skeleton = m_rows.empty();
    if (role == SkeletonRole)
        return skeleton;
    // Alternates the bar widths: row 0 gets 0.7, row 1 gets 0.5, row 2 gets 0.7 again.
    if (role == SkeletonFractionRole)
        return index.row() % 2 == 0 ? 0.7 : 0.5;
    if (skeleton)
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    const Cell& cell = row.cells[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    // The field's text comes first and the cell's own text is the fallback. EmptyRole therefore
    // needs both sides empty.
    case TextRole: return cell.field.text.isEmpty() ? cell.text : cell.field.text;
    case EditorRole: return int(cell.field.editor);
    case CheckedRole: return cell.field.checked;
    case EmptyRole: return cell.field.empty && cell.text.isEmpty();
    case MutedRole: return cell.muted;
    case MaxLinesRole: return cell.field.maxLines;
    case UidRole: return row.uid;
    case SelectedRole: return row.selected;
    case NeedsReviewRole: return row.needsReview;
    case DraftRole: return row.draft;
    case PendingChangeRole: return row.pendingChange;
    case SeqNoRole: return row.seqNo;
    case SyncStatusRole: return int(row.sync);
    case EditorStateRole: return QVariant::fromValue(cell.editorState);
    default: return {};
    }
}

QHash<int, QByteArray> RecordsTableModel::roleNames() const
{
    // Delegates bind to these names, so a renamed entry breaks them. This list replaces Qt's
    // default names, so the shown text is reached as "text".
    return {{KindRole, "kind"},
            {EditorRole, "editor"},
            {TextRole, "text"},
            {CheckedRole, "checked"},
            {EmptyRole, "empty"},
            {MutedRole, "muted"},
            {MaxLinesRole, "maxLines"},
            {UidRole, "uid"},
            {SelectedRole, "selected"},
            {NeedsReviewRole, "needsReview"},
            {DraftRole, "draft"},
            {PendingChangeRole, "pendingChange"},
            {SeqNoRole, "seqNo"},
            {SyncStatusRole, "syncStatus"},
            {SkeletonRole, "skeleton"},
            {SkeletonFractionRole, "skeletonFraction"},
            {EditorStateRole, "editorState"}};
}

namespace records_table_model_local {
bool sameColumns(const std::vector<TableColumn>& a, const std::vector<TableColumn>& b)
{
    // With both ends given, lists of different length are unequal, and so are the same columns in
    // another order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TableColumn& x, const TableColumn& y) {
        return x.id == y.id && x.kind == y.kind && x.width == y.width && x.label == y.label;
    });
}
} // namespace records_table_model_local

void RecordsTableModel::setContent(std::vector<TableColumn> columns, std::vector<Row> rows, int skeletonRows)
{
    // Another page of the same columns and size changes the cells only: the view keeps
    // its delegates instead of building every cell again.
    const int before = rowCount();
    const int after = rows.empty() ? skeletonRows : int(rows.size());
    // Replacing 50 rows by 50 others under equal columns ends in one dataChanged for the whole
    // table. Going from 50 to 20 resets, and so does going from 50 placeholders to 50 records,
    // where the counts agree but the kind of row does not.
    if (records_table_model_local::sameColumns(columns, m_columns) && before == after && after > 0 &&
        m_rows.empty() == rows.empty()) {
        m_rows = std::move(rows);
        m_skeletonRows = skeletonRows;
        emit dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_columns = std::move(columns);
    m_rows = std::move(rows);
    m_skeletonRows = skeletonRows;
    endResetModel();
}

void RecordsTableModel::setSelected(const QStringList& selected)
{
    // Uids without a row here are ignored and not remembered, so rows given to setContent must
    // carry their own selected flag. Going from a, b to b, c announces a and c, not b.
    const QSet<QString> chosen(selected.begin(), selected.end());
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool on = chosen.contains(m_rows[i].uid);
        if (on == m_rows[i].selected)
            continue;
        m_rows[i].selected = on;
        emit dataChanged(index(int(i), 0), index(int(i), columnCount() - 1), {SelectedRole});
    }
}

void RecordsTableModel::setSync(const std::vector<RecordSyncStatus>& statuses)
{
    // Statuses match rows by position, so they must come in row order. Rows beyond a shorter list
    // keep their status, and surplus entries are ignored.
    for (std::size_t i = 0; i < m_rows.size() && i < statuses.size(); ++i) {
        if (statuses[i] == m_rows[i].sync)
            continue;
        m_rows[i].sync = statuses[i];
        emit dataChanged(index(int(i), 0), index(int(i), columnCount() - 1), {SyncStatusRole});
    }
}

} // namespace pellum::collection
