#pragma once

#include "features/collection/settings/SettingsPageBase.h"
#include "core/ui/PendingTimer.h"
#include "features/collection/settings/ShareFormatEditorController.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickTextDocument;
class QSyntaxHighlighter;

namespace pellum::collection {


//! \brief The share format page of a collection's settings: the editor of the template
//! that shared records are written from, saved without a save button.
//!
//! The text field hands every edit and caret move to `edit` (not while an input method
//! composes) and takes back `text` and the selection when `valueReplaced` says the editor
//! changed them. A change is saved 500 ms after the last one, at once when the editor
//! loses the focus, and when the page goes. A format counts as saved once the store took
//! it; a failed save shows "common.error_occurred" and goes again at the next change or
//! focus loss. A format changed elsewhere is loaded only while the editor is unfocused and
//! holds no unsaved edit.
class ShareFormatPageState : public SettingsPageBase
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("features/collection/state/CollectionFeatureHost.h")
    Q_MOC_INCLUDE("features/collection/state/CollectionScopeState.h")
    Q_MOC_INCLUDE(<QtQuick/QQuickTextDocument>)
    Q_PROPERTY(pellum::collection::CollectionFeatureHost* host READ host WRITE setHost NOTIFY inputsChanged)
    Q_PROPERTY(pellum::collection::CollectionScopeState* scope READ scope WRITE setScope NOTIFY inputsChanged)
    Q_PROPERTY(QString text READ text NOTIFY valueReplaced)
    Q_PROPERTY(int selectionBase READ selectionBase NOTIFY valueReplaced)
    Q_PROPERTY(int selectionExtent READ selectionExtent NOTIFY valueReplaced)
    //! One map per schema field that is not a file field: uid, name, kindLabel, icon.
    Q_PROPERTY(QVariantList pickableFields READ pickableFields NOTIFY fieldsChanged)
    Q_PROPERTY(QColor tokenColor MEMBER m_tokenColor NOTIFY stylesChanged)
    Q_PROPERTY(QColor missingColor MEMBER m_missingColor NOTIFY stylesChanged)

public:
    static constexpr int kSaveDelayMs = 500;

    explicit ShareFormatPageState(QObject* parent = nullptr);
    ~ShareFormatPageState() override;

    const ShareFormatEditorController& editor() const { return m_editor; }
    QString text() const { return m_editor.text(); }
    int selectionBase() const { return m_editor.value().selection.base; }
    int selectionExtent() const { return m_editor.value().selection.extent; }
    QVariantList pickableFields() const;
    const QString& lastSaved() const { return m_saved.saved; }

    //! The text field's text and selection after an edit or a caret move (\a cursor is the
    //! selection's moving end).
    Q_INVOKABLE void edit(const QString& text, int selectionStart, int selectionEnd, int cursor);
    void setValue(EditorValue value);
    //! Inserts the field with \a uid at the caret.
    Q_INVOKABLE void insertField(const QString& uid);
    Q_INVOKABLE void setFocused(bool focused);
    //! The page goes: a pending valid change is saved at once.
    Q_INVOKABLE void leave();
    //! Draws the tokens in the text field's document.
    Q_INVOKABLE void attachDocument(QQuickTextDocument* document);

signals:
    //! The editor's text or selection differs from what the text field last handed it.
    void valueReplaced();
    void fieldsChanged();
    void stylesChanged();

private:
    void inputsGiven() override;
    void inputsLeaving() override;
    void load(const Collection& collection);
    void changed();
    void save();
    void onCollectionChanged();

    ShareFormatEditorController m_editor;
    bool m_started = false;
    bool m_left = false;
    bool m_focused = false;
    TrackedText m_saved;
    ui::PendingTimer m_timer;
    QMetaObject::Connection m_collectionWatch;
    QPointer<QSyntaxHighlighter> m_highlighter;
    std::vector<ShareFormatRun> m_highlighted;
    bool m_restyling = false;
    QColor m_tokenColor;
    QColor m_missingColor;
};

} // namespace pellum::collection
