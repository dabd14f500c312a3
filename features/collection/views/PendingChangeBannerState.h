#pragma once

#include "features/autopilot/review/ChangeEditHistory.h"
#include "features/collection/field_editors/FieldWidgets.h"
#include "features/collection/views/RecordViewState.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

//! \brief One row of a pending change as its banner draws it: the field, the value the
//! change was drafted against, the proposed value, and the record's value now when it has
//! moved on since.
struct ChangeRowView
{
    Q_GADGET
    Q_PROPERTY(QString fieldUid MEMBER fieldUid)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    //! Text fields show the old text struck through above the new; others old → new.
    Q_PROPERTY(bool isText MEMBER isText)
    Q_PROPERTY(pellum::collection::FieldCell before MEMBER before)
    Q_PROPERTY(pellum::collection::FieldCell proposed MEMBER proposed)
    Q_PROPERTY(bool stale MEMBER stale)
    Q_PROPERTY(pellum::collection::FieldCell current MEMBER current)

public:
    QString fieldUid;
    QString label;
    QString icon;
    bool isText = false;
    FieldCell before;
    FieldCell proposed;
    bool stale = false;
    FieldCell current;
};

//! \brief The pending-change banner of the record view: the change under review as the
//! user edits it (proposed values changed, fields dropped, undone step by step), compared
//! field by field with the shown record, and its accept with the edited change, or with
//! none when nothing is left edited. Nothing is written before the accept; a failed accept
//! keeps the edits. A change with another uid starts afresh.
class PendingChangeBannerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::RecordViewState* viewState READ viewState WRITE setViewState NOTIFY changed)
    Q_PROPERTY(QString changeUid READ changeUid NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    //! The rows' field uids in their order; changes only when the fields do, so the rows'
    //! views (and an editor with the focus) stay while the values change.
    Q_PROPERTY(QStringList fieldUids READ fieldUids NOTIFY fieldsChanged)
    //! Counts the redraws; bindings that read a row by field uid depend on it.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(bool stale READ stale NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    //! Counts the redraws that replace the proposed values' editors (an undo, a drop, a
    //! new change); an edit typed into an editor keeps it.
    Q_PROPERTY(int editorsRevision READ editorsRevision NOTIFY editorsChanged)

public:
    explicit PendingChangeBannerState(QObject* parent = nullptr);

    RecordViewState* viewState() const { return m_view; }
    void setViewState(RecordViewState* view);
    QString changeUid() const;
    QVariantList rows() const;
    const QStringList& fieldUids() const { return m_fieldUids; }
    int revision() const { return m_revision; }
    //! The row of \a fieldUid (a ChangeRowView), or undefined.
    Q_INVOKABLE QVariant row(const QString& fieldUid) const;
    bool stale() const;
    bool canUndo() const { return m_history.isEdited(); }
    int editorsRevision() const { return m_editorsRevision; }
    const autopilot::ChangeEditHistory& history() const { return m_history; }

    //! The editor of the proposed value of \a fieldUid: a text editor for text fields, the
    //! kind's editor state (the `editorState` of FieldWidgets) for others.
    Q_INVOKABLE QObject* editorFor(const QString& fieldUid);
    //! Drops \a fieldUid from the change; the last field is kept.
    Q_INVOKABLE void drop(const QString& fieldUid);
    Q_INVOKABLE void undo();
    //! Accepts the change through the record view: the edited one when something is left
    //! edited, so that its edits are saved first.
    Q_INVOKABLE void accept();
    //! Takes \a value as the proposed value of its field (what an editor calls).
    void setValue(std::shared_ptr<const FieldValue> value);

signals:
    void changed();
    void fieldsChanged();
    void editorsChanged();

private:
    void refresh();
    void redraw();
    void dropEditors();

    QPointer<RecordViewState> m_view;
    autopilot::ChangeEditHistory m_history;
    QHash<QString, QObject*> m_editors;
    int m_editorsRevision = 0;
    QStringList m_fieldUids;
    int m_revision = 0;
};

} // namespace pellum::collection
