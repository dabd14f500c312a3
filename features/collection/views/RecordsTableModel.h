#pragma once

#include "features/collection/enums/RecordSyncStatus.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "features/collection/views/TableColumns.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {

//! \brief The cells of the records table, one row per shown record (or per skeleton row
//! while the first page loads) and one column per table column, the checkbox and
//! add-field columns included. Every cell is worked out when the rows are given, so
//! `data` only reads memory.
class RecordsTableModel : public QAbstractTableModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecordsTableState")

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        EditorRole,
        TextRole,
        CheckedRole,
        EmptyRole,
        MutedRole,
        MaxLinesRole,
        UidRole,
        SelectedRole,
        NeedsReviewRole,
        DraftRole,
        PendingChangeRole,
        SeqNoRole,
        SyncStatusRole,
        SkeletonRole,
        SkeletonFractionRole,
        EditorStateRole,
    };

    struct Cell
    {
        FieldCell field;
        QString text;
        bool muted = false;
        //! The read-only state of the kind's own editor (chips of options, persons,
        //! contacts and files, the place), owned by the table's state; null for the kinds
        //! drawn from their text.
        QObject* editorState = nullptr;
    };
    struct Row
    {
        QString uid;
        bool selected = false;
        bool needsReview = false;
        bool draft = false;
        bool pendingChange = false;
        QString seqNo;
        RecordSyncStatus sync = RecordSyncStatus::synced;
        //! One per column.
        std::vector<Cell> cells;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    //! New columns and rows (a reset); \a skeletonRows placeholder rows when \a rows is empty.
    void setContent(std::vector<TableColumn> columns, std::vector<Row> rows, int skeletonRows);
    //! Marks the rows whose uid is in \a selected (only the selection role changes).
    void setSelected(const QStringList& selected);
    //! Only the sync role changes.
    void setSync(const std::vector<RecordSyncStatus>& statuses);

    const std::vector<TableColumn>& columns() const { return m_columns; }
    const std::vector<Row>& rows() const { return m_rows; }
    int skeletonRows() const { return m_skeletonRows; }

private:
    std::vector<TableColumn> m_columns;
    std::vector<Row> m_rows;
    int m_skeletonRows = 0;
};

} // namespace pellum::collection
