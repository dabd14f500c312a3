#pragma once

#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>

#include <functional>
#include <vector>

namespace pellum::collection {

//! \brief A selection in UTF-16 units, as a text field reports it: \a base where it was
//! started, \a extent where it ends; negative offsets mean no selection.
struct EditorSelection
{
    int base = -1;
    int extent = -1;

    static EditorSelection caret(int at) { return {at, at}; }
    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    int start() const { return std::min(base, extent); }
    int end() const { return std::max(base, extent); }
    bool operator==(const EditorSelection& other) const = default;
};

//! \brief What a text field holds: its text, selection and the range an input method is
//! composing (negative when none).
struct EditorValue
{
    QString text;
    EditorSelection selection;
    int composingStart = -1;
    int composingEnd = -1;

    bool operator==(const EditorValue& other) const = default;
};

//! \brief One field token of the editor text: [start, end) in UTF-16 units.
struct ShareFormatToken
{
    QString fieldUid;
    //! The collection had no field with the uid when the text was loaded.
    bool missing = false;
    int start = 0;
    int end = 0;

    bool operator==(const ShareFormatToken& other) const = default;
};

//! \brief A run of the editor text in one style.
struct ShareFormatRun
{
    enum class Style { plain, token, missing };
    int start = 0;
    int end = 0;
    Style style = Style::plain;

    bool operator==(const ShareFormatRun& other) const = default;
};

//! \brief The editor of a collection's share format: the stored form ("{{<field uid>}}"
//! tokens in plain text) shown with each token as "[<field name>]", which the caret and
//! the selection never split, which an edit removes as a whole, and which a typed change
//! inside turns into plain text. Offsets are UTF-16 units, the text field's own.
class ShareFormatEditorController
{
public:
    const EditorValue& value() const { return m_value; }
    const QString& text() const { return m_value.text; }
    const std::vector<ShareFormatToken>& tokens() const { return m_tokens; }

    //! Every edit and caret move of the text field: a moved selection is widened to the
    //! tokens it touches; a removal that touches a token removes the whole token; tokens
    //! after an edit move with it and tokens inside it become plain text.
    void setValue(EditorValue next);
    //! Replaces text and tokens with the editor form of \a stored, caret at the end; a token
    //! naming none of \a fields shows \a removedLabel and is kept as missing.
    void loadFromStored(const QString& stored, const std::vector<SchemaFieldPtr>& fields, const QString& removedLabel);
    //! Puts the token of \a field at the selection's base (the end without a selection),
    //! caret after it. File fields are never inserted.
    void insertField(const SchemaFieldPtr& field);
    //! The stored form of the current text and tokens.
    QString serialized() const;
    //! The text in runs of plain text and tokens (missing ones apart); one plain run
    //! without tokens; none for an empty text.
    std::vector<ShareFormatRun> runs() const;

    //! Called after every change of the value.
    void setListener(std::function<void()> listener) { m_listener = std::move(listener); }

private:
    EditorSelection expandSelectionToTokens(EditorSelection selection) const;
    //! The tokens in serialising order that are well-formed and do not overlap.
    std::vector<ShareFormatToken> validTokens() const;
    void accept(EditorValue value);

    EditorValue m_value;
    std::vector<ShareFormatToken> m_tokens;
    QString m_lastText;
    bool m_internalUpdate = false;
    std::function<void()> m_listener;
};

} // namespace pellum::collection
