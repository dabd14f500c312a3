/*
 * Connects the text field to the share format editor and writes the result to the collection. An
 * edit goes from edit through setValue into m_editor, whose listener calls changed; that recolours
 * the tokens if needed and starts the save timer, and save checks the serialised text against
 * m_saved before it sends anything. In the other direction, load and insertField change the editor
 * and emit valueReplaced so that the text field can take the text over. The timer runs only after
 * inputsGiven has found a host and a scope, and once leave has ended a started page it cannot
 * start again.
 */
#include "features/collection/settings/ShareFormatPageState.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/create/FieldKindText.h"
#include "features/collection/extensions/SchemaFieldUiExtension.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScopeState.h"

#include <QtCore/QVariantMap>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextDocument>
#include <QtQuick/QQuickTextDocument>

namespace pellum::collection {

namespace share_format_page_state {

//! Colours the editor's tokens: a field in the token colour, a removed field in the
//! missing colour and italic, both semibold.
class TokenHighlighter final : public QSyntaxHighlighter
{
public:
    // The document becomes the parent and owns the highlighter, which may therefore outlive the
    // page. That is why m_page is a QPointer and is checked for every block.
    TokenHighlighter(QTextDocument* document, const ShareFormatPageState* page)
        : QSyntaxHighlighter(document), m_page(page)
    {
    }

protected:
    void highlightBlock(const QString& text) override
    {
        if (!m_page)
            return;
        // Runs count from the start of the document but setFormat from the start of the block, so
        // a run is clipped to the block and shifted. With "ab" on the first line and "[Name]" on
        // the second, the second block starts at 3 and the token [3, 9) becomes 0 to 6 in it.
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + int(text.size());
        for (const ShareFormatRun& run : m_page->editor().runs()) {
            if (run.style == ShareFormatRun::Style::plain || run.end <= blockStart || run.start >= blockEnd)
                continue;
            QTextCharFormat format;
            format.setFontWeight(QFont::DemiBold);
            format.setForeground(run.style == ShareFormatRun::Style::missing ? m_page->property("missingColor").value<QColor>()
                                                                             : m_page->property("tokenColor").value<QColor>());
            format.setFontItalic(run.style == ShareFormatRun::Style::missing);
            const int from = std::max(run.start, blockStart) - blockStart;
            const int to = std::min(run.end, blockEnd) - blockStart;
            setFormat(from, to - from, format);
        }
    }

private:
    QPointer<const ShareFormatPageState> m_page;
};

} // namespace share_format_page_state

ShareFormatPageState::ShareFormatPageState(QObject* parent) : SettingsPageBase(parent)
{
    m_editor.setListener([this] { changed(); });
}

ShareFormatPageState::~ShareFormatPageState()
{
    // A page destroyed without a call of leave still sends its pending edit here; after an earlier
    // leave this does nothing.
    leave();
    m_editor.setListener({});
}

void ShareFormatPageState::inputsGiven()
{
    if (m_started || m_left || !m_host || !m_scope)
        return;
    m_started = true;
    if (m_scope->hasCollection()) {
        // Set before the load, so that the loaded format is the baseline which save and
        // onCollectionChanged compare with.
        m_saved.saved = m_scope->collection().shareFormat();
        load(m_scope->collection());
    }
    // fieldsChanged goes out even when onCollectionChanged leaves the editor alone, because the
    // fields to pick from can change without the format.
    m_collectionWatch = connect(m_scope, &CollectionScopeState::collectionChanged, this, [this] {
        onCollectionChanged();
        emit fieldsChanged();
    });
    emit fieldsChanged();
}

void ShareFormatPageState::inputsLeaving()
{
    if (!m_started)
        return;
    // Drops a pending save instead of running it, so leave has to save before it calls this.
    // Clearing m_started lets inputsGiven start again with new inputs, unless m_left is set.
    m_timer.cancel();
    disconnect(m_collectionWatch);
    m_started = false;
}

void ShareFormatPageState::load(const Collection& collection)
{
    m_editor.loadFromStored(collection.shareFormat(), collection.fields(),
                            screenText(QStringLiteral("collections.settings_menu.share_format_removed_field")));
    // Loading is not an edit of the user's.
    m_timer.cancel();
    emit valueReplaced();
}

QVariantList ShareFormatPageState::pickableFields() const
{
    QVariantList out;
    if (!m_scope || !m_scope->hasCollection())
        return out;
    const auto label = [this](const QString& key) { return screenText(key); };
    for (const SchemaFieldPtr& field : m_scope->collection().fields()) {
        if (field->type() == FieldType::file)
            continue;
        const QString kind = label(fieldKindLabelKey(*field));
        QVariantMap row;
        row[QStringLiteral("uid")] = field->uid();
        row[QStringLiteral("name")] = field->name().isEmpty() ? kind : field->name();
        row[QStringLiteral("kindLabel")] = kind;
        row[QStringLiteral("icon")] = SchemaFieldUiExtension::uiIcon(*field);
        out << row;
    }
    return out;
}

void ShareFormatPageState::edit(const QString& text, int selectionStart, int selectionEnd, int cursor)
{
    if (m_restyling)
        return;
    EditorValue value;
    value.text = text;
    // The cursor sits at the moving end, so a selection from 2 to 7 with the cursor at 2 was drawn
    // backwards and becomes {7, 2}. For a plain caret both ends are equal and the choice makes no
    // difference.
    value.selection = cursor == selectionStart ? EditorSelection{selectionEnd, selectionStart}
                                               : EditorSelection{selectionStart, selectionEnd};
    const EditorValue handed = value;
    setValue(std::move(value));
    // The text field is told only if the editor corrected what it handed in, for example by
    // turning a caret inside a token into a selection of that token.
    if (!(m_editor.value().text == handed.text && m_editor.value().selection == handed.selection))
        emit valueReplaced();
}

void ShareFormatPageState::setValue(EditorValue value)
{
    m_editor.setValue(std::move(value));
}

void ShareFormatPageState::changed()
{
    // Restyling touches the document, which the text field reports as an edit: it is
    // done only when the runs changed, and what it reports meanwhile is not an edit.
    std::vector<ShareFormatRun> runs = m_editor.runs();
    if (m_highlighter && runs != m_highlighted) {
        m_highlighted = std::move(runs);
        m_restyling = true;
        m_highlighter->rehighlight();
        m_restyling = false;
    }
    if (!m_started || m_left)
        return;
    // A caret move ends up here as well and starts the delay again; save then stops at its isNew
    // check if the format is still the saved one.
    m_timer.start(std::chrono::milliseconds(kSaveDelayMs), [this] { save(); });
}

void ShareFormatPageState::insertField(const QString& uid)
{
    if (!m_scope || !m_scope->hasCollection())
        return;
    for (const SchemaFieldPtr& field : m_scope->collection().fields()) {
        if (field->uid() == uid) {
            m_editor.insertField(field);
            emit valueReplaced();
            return;
        }
    }
}

void ShareFormatPageState::setFocused(bool focused)
{
    m_focused = focused;
    // The timer is cancelled so that the same edit does not trigger a second save after the delay.
    // Gaining the focus only sets m_focused, which keeps onCollectionChanged from replacing the
    // text.
    if (!focused && m_started) {
        m_timer.cancel();
        save();
    }
}

void ShareFormatPageState::leave()
{
    // A call before the start leaves m_left false, so it does not block a later inputsGiven.
    if (m_left || !m_started)
        return;
    if (takePending(m_timer))
        save();
    inputsLeaving();
    m_left = true;
}

void ShareFormatPageState::save()
{
    const Collection* c = collection();
    if (!c)
        return;
    const QString format = m_editor.serialized();
    if (!m_saved.isNew(format))
        return;
    Collection::Changes changes;
    changes.shareFormat = format;
    saveTracked(c->uid(), changes, format, &m_saved, "share format save");
}

void ShareFormatPageState::onCollectionChanged()
{
    if (m_left || !m_scope || !m_scope->hasCollection())
        return;
    const Collection& c = m_scope->collection();
    // Example: the saved text and the editor both hold "A" and the collection now has "B". Without
    // the focus, "B" is loaded and becomes the saved text. If the editor holds "AC" or has the
    // focus, m_saved.saved stays "A", and the next change of the collection is compared with it
    // again.
    if (c.shareFormat() == m_saved.saved)
        return;
    // The user's edit wins: unsaved, or still in the focused editor.
    if (m_editor.serialized() != m_saved.saved || m_focused)
        return;
    m_saved.saved = c.shareFormat();
    load(c);
}

void ShareFormatPageState::attachDocument(QQuickTextDocument* document)
{
    delete m_highlighter.data();
    // Forgetting the last runs lets the next call of changed colour the tokens in the new document
    // even if the text is the same. A null document only removes the old highlighter.
    m_highlighted.clear();
    if (document && document->textDocument()) {
        m_restyling = true;
        m_highlighter = new share_format_page_state::TokenHighlighter(document->textDocument(), this);
        m_restyling = false;
    }
}

} // namespace pellum::collection
