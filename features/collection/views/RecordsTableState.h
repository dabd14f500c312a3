#pragma once

#include "features/collection/views/ReadOnlyCellEditors.h"
#include "features/collection/views/RecordsTableModel.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace pellum::collection {

class CollectionFeatureHost;
class CollectionScopeState;

//! \brief The records table's own state over the open collection's state: its columns,
//! the cells of the shown rows, the checkbox column and header checkbox, and which of
//! skeleton, empty view, error view and pagination bar shows. Its connectivity, syncs and
//! texts come from its `host`; without one it counts as connected, its refresh and retry
//! do nothing and a text reads as its key.
class RecordsTableState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(bool showCheckboxes MEMBER m_showCheckboxes WRITE setShowCheckboxes NOTIFY optionsChanged)
    Q_PROPERTY(bool showAddFieldColumn MEMBER m_showAddField WRITE setShowAddFieldColumn NOTIFY optionsChanged)
    Q_PROPERTY(bool showEmptyView MEMBER m_showEmptyView NOTIFY optionsChanged)
    Q_PROPERTY(bool showPagination MEMBER m_showPagination NOTIFY optionsChanged)
    Q_PROPERTY(int maxRows MEMBER m_maxRows WRITE setMaxRows NOTIFY optionsChanged)
    Q_PROPERTY(bool mobileShell MEMBER m_mobile WRITE setMobileShell NOTIFY optionsChanged)
    Q_PROPERTY(pellum::collection::RecordsTableModel* model READ model CONSTANT)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY contentChanged)
    Q_PROPERTY(bool checkboxColumnShown READ checkboxColumnShown NOTIFY contentChanged)
    Q_PROPERTY(int headerCheck READ headerCheck NOTIFY selectionChanged)
    Q_PROPERTY(bool skeletonShown READ skeletonShown NOTIFY contentChanged)
    Q_PROPERTY(bool emptyViewShown READ emptyViewShown NOTIFY contentChanged)
    Q_PROPERTY(bool errorViewShown READ errorViewShown NOTIFY contentChanged)
    Q_PROPERTY(bool paginationShown READ paginationShown NOTIFY contentChanged)
    Q_PROPERTY(QString hoveredUid READ hoveredUid WRITE setHoveredUid NOTIFY hoveredUidChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    static constexpr int kSkeletonRows = 8;
    enum HeaderCheck { none = 0, mixed = 1, all = 2 };
    Q_ENUM(HeaderCheck)

    explicit RecordsTableState(QObject* parent = nullptr);
    RecordsTableState(CollectionFeatureHost* host, QObject* parent);

    CollectionFeatureHost* host() const { return m_host; }
    //! Takes the host's connectivity and watches it (and no longer the previous host's).
    void setHost(CollectionFeatureHost* host);
    CollectionScopeState* scope() const { return m_scope; }
    void setScope(CollectionScopeState* scope);
    void setShowCheckboxes(bool on);
    void setShowAddFieldColumn(bool on);
    void setMaxRows(int rows);
    void setMobileShell(bool mobile);
    RecordsTableModel* model() const { return m_model; }
    QVariantList columns() const;
    bool checkboxColumnShown() const;
    //! Judged over every row of the page, not only the shown ones.
    int headerCheck() const;
    bool skeletonShown() const;
    bool emptyViewShown() const;
    //! The first load failed: an error with a retry instead of the empty view.
    bool errorViewShown() const;
    bool paginationShown() const;
    const QString& hoveredUid() const { return m_hoveredUid; }
    void setHoveredUid(const QString& uid);
    bool connected() const { return m_connected; }
    void setConnected(bool connected);

    //! Width of column \a column of the model.
    Q_INVOKABLE double columnWidth(int column) const;
    //! From mixed: selects the page; else ticked selects the page and unticked clears it.
    Q_INVOKABLE void toggleHeader(bool ticked);
    Q_INVOKABLE void setRowChecked(const QString& uid, bool checked);
    Q_INVOKABLE void longPress(const QString& uid);
    //! The pull to refresh: the syncs while online, the warning while not.
    Q_INVOKABLE void refresh();
    //! The retry of a record not yet synced.
    Q_INVOKABLE void retrySync();

    //! The read-only editor states the shown cells draw through (see
    //! `RecordsTableModel::Cell::editorState`), by record uid and field uid.
    int cellEditorCount() const { return m_cellEditors.count(); }

signals:
    void hostChanged();
    void scopeChanged();
    void optionsChanged();
    void contentChanged();
    void selectionChanged();
    void hoveredUidChanged();
    void connectedChanged();
    //! A warning for the snackbar.
    void warning(const QString& text);
    //! A refresh the user pulled for has ended.
    void refreshed();

private:
    void rebuild();
    QStringList pageUids() const;
    bool online() const;
    QString text(const QString& key) const;

    QPointer<CollectionFeatureHost> m_host;
    QObject* m_connectivityWatch = nullptr;
    QPointer<CollectionScopeState> m_scope;
    RecordsTableModel* m_model;
    bool m_showCheckboxes = false;
    bool m_showAddField = false;
    bool m_showEmptyView = false;
    bool m_showPagination = false;
    int m_maxRows = -1;
    bool m_mobile = false;
    bool m_connected = true;
    QString m_hoveredUid;
    // Kept from one rebuild to the next for the cells still shown, so a page drawn again
    // keeps its editors' states.
    ReadOnlyCellEditors m_cellEditors;
};

} // namespace pellum::collection
