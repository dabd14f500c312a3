#pragma once

#include "features/collection/enums/RecordSyncStatus.h"
#include "features/collection/views/RecordFieldRow.h"
#include "features/collection/views/RecordReviewMode.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <utility>
#include <memory>
#include <optional>

namespace pellum::extraction {
class AiRecordChange;
}

namespace pellum::collection {

class CheckboxWidgetState;
class Collection;
class CollectionScope;
class FieldValue;
class Record;
class RecordViewController;
class SchemaField;
class TextWidgetState;

//! \brief What the record view draws of one record of the open collection, and the
//! actions of its header, banners and rows. Given the open collection's scope and a
//! record uid, it reads the record and hands every edit and decision to its controller,
//! which outlives it while a save still runs.
class RecordViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::collection::CollectionScope* scope READ scope WRITE setScope NOTIFY inputsChanged)
    Q_PROPERTY(QString recordUid READ recordUid WRITE setRecordUid NOTIFY inputsChanged)
    Q_PROPERTY(bool isNew MEMBER m_isNew NOTIFY inputsChanged)
    Q_PROPERTY(bool closeAfterReview MEMBER m_closeAfterReview NOTIFY inputsChanged)
    //! Whether the host offers continuing to the next draft.
    Q_PROPERTY(bool continues MEMBER m_continues NOTIFY inputsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY recordChanged)
    Q_PROPERTY(QString title READ title NOTIFY recordChanged)
    Q_PROPERTY(pellum::collection::RecordReviewMode mode READ mode NOTIFY recordChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY recordChanged)
    //! The rows' keys in their order; changes only when the fields do, so the rows'
    //! views (and an edit box with the focus) stay while the record's values change.
    Q_PROPERTY(QStringList rowKeys READ rowKeys NOTIFY rowKeysChanged)
    //! Counts the record's changes; bindings that read a row by key depend on it.
    Q_PROPERTY(int revision READ revision NOTIFY recordChanged)
    Q_PROPERTY(pellum::collection::RecordSyncStatus syncStatus READ syncStatus NOTIFY syncChanged)
    //! The uid of the record's pending AI change; empty without one or for a draft.
    Q_PROPERTY(QString pendingChangeUid READ pendingChangeUid NOTIFY pendingChanged)
    Q_PROPERTY(QString acceptLabel READ acceptLabel NOTIFY recordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY recordChanged)

public:
    explicit RecordViewState(QObject* parent = nullptr);
    ~RecordViewState() override;

    CollectionScope* scope() const;
    void setScope(CollectionScope* scope);
    const QString& recordUid() const { return m_recordUid; }
    void setRecordUid(const QString& uid);
    bool loaded() const { return m_controller != nullptr; }
    QString title() const;
    RecordReviewMode mode() const;
    QVariantList rows() const;
    const QStringList& rowKeys() const { return m_rowKeys; }
    int revision() const { return m_revision; }
    //! The row with \a key (a RecordFieldRow), or undefined.
    Q_INVOKABLE QVariant row(const QString& key) const;
    RecordSyncStatus syncStatus() const;
    QString pendingChangeUid() const;
    QString acceptLabel() const;
    bool busy() const;
    //! The record's pending AI change; none without one or for a draft.
    std::shared_ptr<const extraction::AiRecordChange> pendingChange() const;
    //! The open collection and the shown record (null before it was read).
    std::optional<Collection> shownCollection() const { return collection(); }
    const Record* shownRecord() const;
    //! Accepts the pending change: \a edited, the change as the user edited it, has its
    //! edits saved first; none accepts it as it came.
    void acceptChangeAs(std::optional<extraction::AiRecordChange> edited);
    //! The controller, once the record was read (tests).
    RecordViewController* controller() const { return m_controller.get(); }

    //! The editor of a text or yes/no field of the shown record.
    Q_INVOKABLE pellum::collection::TextWidgetState* textEditor(const QString& fieldUid);
    Q_INVOKABLE pellum::collection::CheckboxWidgetState* checkboxEditor(const QString& fieldUid);
    //! The editor state of a number, price, date, select, status, multi-select, person,
    //! contact, file or location field of the shown record (the `editorState` of
    //! FieldWidgets); null for other kinds.
    Q_INVOKABLE QObject* fieldEditor(const QString& fieldUid);
    Q_INVOKABLE void accept();
    //! \a anchor: the decline control's rectangle in the window (\a hasAnchor), beside
    //! which the reason is asked.
    Q_INVOKABLE void decline(const QRectF& anchor = {}, bool hasAnchor = false);
    Q_INVOKABLE void acceptChange();
    Q_INVOKABLE void declineChange(const QRectF& anchor = {}, bool hasAnchor = false);
    //! Puts the record's share text on the clipboard; nothing for a blank one.
    Q_INVOKABLE void copy();
    //! The record's share text (send to chat offers it with the record's files).
    Q_INVOKABLE QString shareText() const;
    //! Every file of every file value of the record, in value and file order, as the
    //! stored-file maps the share sheet takes.
    Q_INVOKABLE QVariantList shareFiles() const;
    //! Whether send to chat has anything to send: a share text that is not blank, or a file.
    Q_INVOKABLE bool canSendToChat() const;
    //! Where a send to chat from this view started, for the share sheet's reports; counts
    //! the usage "recordShareOpened".
    Q_INVOKABLE QVariantMap sendContext();
    //! The sync indicator's retry: the collection sync while online, else the warning.
    Q_INVOKABLE void retrySync();
    Q_INVOKABLE void answerDelete(bool confirmed);
    Q_INVOKABLE void openChats();
    Q_INVOKABLE QString t(const QString& key) const;
    //! Ends the view: a waiting save still runs.
    Q_INVOKABLE void dispose();

signals:
    void inputsChanged();
    void recordChanged();
    void syncChanged();
    void pendingChanged();
    void rowKeysChanged();
    void closeRequested();
    void continueRequested(const QString& recordUid);
    void chatsRequested();
    //! A warning for the snackbar.
    void warning(const QString& text);

private:
    void maybeStart();
    void startWith(Record record);
    void recordUpdated();
    void updateRowKeys();
    std::optional<Collection> collection() const;
    QString text(const QString& key, const QStringList& args = {}) const;
    //! The shown record's field \a fieldUid and its value (either null when missing).
    std::pair<std::shared_ptr<const SchemaField>, std::shared_ptr<const FieldValue>> fieldAndValue(const QString& fieldUid) const;
    //! Hands an edited value to the controller while it lives.
    std::function<void(std::shared_ptr<const FieldValue>)> saver() const;

    QPointer<CollectionScope> m_scope;
    QString m_recordUid;
    bool m_isNew = false;
    bool m_closeAfterReview = false;
    bool m_continues = false;
    bool m_loading = false;
    std::shared_ptr<RecordViewController> m_controller;
    QHash<QString, TextWidgetState*> m_textEditors;
    QHash<QString, CheckboxWidgetState*> m_checkboxes;
    QHash<QString, QObject*> m_fieldEditors;
    std::function<void()> m_stopWatchingReview;
    unsigned m_generation = 0;
    QStringList m_rowKeys;
    int m_revision = 0;
};

} // namespace pellum::collection
