/*
 * Keeps the editor text and the list of field tokens in step. Text arrives by two paths: setValue
 * compares what the text field reports with m_lastText and corrects the token offsets from the
 * difference, while loadFromStored and insertField prepare m_tokens themselves and call setValue
 * under m_internalUpdate. Both paths end in accept, which stores the value and calls the listener,
 * so m_tokens has to be right before accept runs. serialized and runs read the tokens through
 * validTokens.
 */
#include "features/collection/settings/ShareFormatEditorController.h"

#include "services/collection/extensions/ShareFormatExtension.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellum::collection {

namespace share_format_editor {

//! Clears the flag when the controller's own update ends, also by an exception.
class InternalUpdate
{
public:
    explicit InternalUpdate(bool& flag) : m_flag(flag) { m_flag = true; }
    // Sets the flag to false rather than to its former value, so two of these must not be nested:
    // the inner one would end the outer update early.
    ~InternalUpdate() { m_flag = false; }
    InternalUpdate(const InternalUpdate&) = delete;
    InternalUpdate& operator=(const InternalUpdate&) = delete;

private:
    bool& m_flag;
};

} // namespace share_format_editor

void ShareFormatEditorController::accept(EditorValue value)
{
    m_lastText = value.text;
    m_value = std::move(value);
    if (m_listener)
        m_listener();
}

void ShareFormatEditorController::setValue(EditorValue next)
{
    // The caller has already placed m_tokens for the new text. Comparing it with the old text here
    // would shift or drop those fresh tokens a second time.
    if (m_internalUpdate) {
        accept(std::move(next));
        return;
    }
    if (next.text == m_lastText) {
        next.selection = expandSelectionToTokens(next.selection);
        accept(std::move(next));
        return;
    }
    // The edit is the part between the common prefix p and the common suffix q. The suffix is
    // capped at n - p so that the two cannot overlap: for "aa" cut to "a", p is 1 and q stays 0,
    // which gives the change [1, 2) of the old text.
    const QString& last = m_lastText;
    const int lastLength = int(last.size());
    const int n = std::min(lastLength, int(next.text.size()));
    int p = 0;
    while (p < n && last[p] == next.text[p])
        ++p;
    int q = 0;
    while (q < n - p && last[lastLength - 1 - q] == next.text[next.text.size() - 1 - q])
        ++q;
    int changeStart = p;
    int changeEnd = lastLength - q;

    // Nothing was inserted when prefix and suffix make up the whole new text. Example: "Hi [Name]"
    // with the token [3, 9) loses its "]", so p is 8, q is 0 and the change is [8, 9). It touches
    // the token, so the text becomes "Hi " with the caret at 3, and the change counts as [3, 9)
    // from then on.
    if (next.text.size() < lastLength && int(next.text.size()) - q == p) {
        int s = -1;
        int e = -1;
        for (const ShareFormatToken& token : m_tokens) {
            if (token.end > changeStart && token.start < changeEnd) {
                s = s < 0 ? token.start : std::min(s, token.start);
                e = std::max(e, token.end);
            }
        }
        if (s >= 0) {
            next.text = last.left(s) + last.mid(e);
            next.selection = EditorSelection::caret(s);
            next.composingStart = next.composingEnd = -1;
            changeStart = s;
            changeEnd = e;
        }
    }
    // Taken after the block above, which may have replaced the text; in its example the shift is 3
    // - 9 = -6. A token that ends where the change starts stays, and one that starts where it ends
    // moves. One in between leaves the list, and whatever remains of its text is plain.
    const int shift = int(next.text.size()) - lastLength;
    std::vector<ShareFormatToken> kept;
    for (ShareFormatToken token : m_tokens) {
        if (token.end <= changeStart) {
            kept.push_back(token);
        } else if (token.start >= changeEnd) {
            token.start += shift;
            token.end += shift;
            kept.push_back(token);
        }
    }
    m_tokens = std::move(kept);
    accept(std::move(next));
}

EditorSelection ShareFormatEditorController::expandSelectionToTokens(EditorSelection selection) const
{
    if (!selection.isValid())
        return selection;
    const int low = selection.start();
    const int high = selection.end();
    int s = -1;
    int e = -1;
    for (const ShareFormatToken& token : m_tokens) {
        // A caret counts only strictly inside a token: with the token [3, 9), a caret at 3 or 9
        // stays, and one at 5 becomes the selection {3, 9}.
        const bool touched = selection.isCollapsed() ? token.start < low && token.end > low
                                                     : token.end > low && token.start < high;
        if (touched) {
            s = s < 0 ? token.start : std::min(s, token.start);
            e = std::max(e, token.end);
        }
    }
    if (s < 0)
        return selection;
    // The direction is kept: {7, 4} in the token [3, 9) becomes {9, 3}, so the moving end is still
    // the left one.
    return selection.extent < selection.base ? EditorSelection{e, s} : EditorSelection{s, e};
}

void ShareFormatEditorController::loadFromStored(const QString& stored, const std::vector<SchemaFieldPtr>& fields,
                                                 const QString& removedLabel)
{
    share_format_editor::InternalUpdate update(m_internalUpdate);
    QHash<QString, SchemaFieldPtr> byUid;
    for (const SchemaFieldPtr& field : fields)
        byUid.insert(field->uid(), field);
    static const QRegularExpression pattern(QString::fromLatin1(shareFormatTokenPattern));
    QString text;
    std::vector<ShareFormatToken> tokens;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(stored); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text += stored.mid(from, match.capturedStart() - from);
        const QString uid = match.captured(1);
        const SchemaFieldPtr field = byUid.value(uid);
        const QString display = QLatin1Char('[') + (field ? field->name() : removedLabel) + QLatin1Char(']');
        // Offsets count in the editor text built so far, so the token is made before its display
        // is appended. If "{{a1}}" matches and names a field called "Name", "Hi {{a1}}!" becomes
        // "Hi [Name]!" with the token [3, 9). An unknown uid gives a null field; the token still
        // keeps the uid, so serialized can write it back.
        ShareFormatToken token{uid, !field, int(text.size()), int(text.size() + display.size())};
        text += display;
        tokens.push_back(std::move(token));
        from = match.capturedEnd();
    }
    text += stored.mid(from);
    m_tokens = std::move(tokens);
    const int end = int(text.size());
    setValue(EditorValue{std::move(text), EditorSelection::caret(end)});
}

void ShareFormatEditorController::insertField(const SchemaFieldPtr& field)
{
    if (!field || field->type() == FieldType::file)
        return;
    share_format_editor::InternalUpdate update(m_internalUpdate);
    const QString& current = m_value.text;
    int position = m_value.selection.isValid() ? m_value.selection.base : int(current.size());
    // A reported selection is not checked against the text length when it is accepted, hence the
    // clamp. Selected text is not replaced; the token goes in at the base.
    position = std::clamp(position, 0, int(current.size()));
    const QString display = QLatin1Char('[') + field->name() + QLatin1Char(']');
    const QString text = current.left(position) + display + current.mid(position);
    // A token that starts exactly at the position has to move too, hence >=. Inserting "[Age]" at
    // 3 into "Hi [Name]" moves [3, 9) to [8, 14); the new token takes [3, 8) and the caret goes to
    // 8.
    for (ShareFormatToken& token : m_tokens) {
        if (token.start >= position) {
            token.start += int(display.size());
            token.end += int(display.size());
        }
    }
    m_tokens.push_back({field->uid(), false, position, position + int(display.size())});
    std::stable_sort(m_tokens.begin(), m_tokens.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    setValue(EditorValue{text, EditorSelection::caret(position + int(display.size()))});
}

std::vector<ShareFormatToken> ShareFormatEditorController::validTokens() const
{
    std::vector<ShareFormatToken> sorted = m_tokens;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::vector<ShareFormatToken> out;
    int position = 0;
    const int length = int(m_value.text.size());
    for (const ShareFormatToken& token : sorted) {
        // position is the end of the last token taken, so of two overlapping tokens the one that
        // starts first wins: after [0, 5), a token [3, 8) is skipped. Its characters then count as
        // plain text in serialized and runs.
        if (token.start < 0 || token.end > length || token.start >= token.end || token.start < position)
            continue;
        out.push_back(token);
        position = token.end;
    }
    return out;
}

QString ShareFormatEditorController::serialized() const
{
    if (m_tokens.empty())
        return m_value.text;
    QString out;
    int position = 0;
    for (const ShareFormatToken& token : validTokens()) {
        out += m_value.text.mid(position, token.start - position);
        out += QStringLiteral("{{") + token.fieldUid + QStringLiteral("}}");
        position = token.end;
    }
    out += m_value.text.mid(position);
    return out;
}

// The runs follow each other without gaps and cover the whole text, with no empty run between
// neighbouring tokens: "Hi [Name]!" gives plain [0, 3), token [3, 9) and plain [9, 10).
std::vector<ShareFormatRun> ShareFormatEditorController::runs() const
{
    std::vector<ShareFormatRun> out;
    const int length = int(m_value.text.size());
    if (length == 0)
        return out;
    int position = 0;
    for (const ShareFormatToken& token : m_tokens.empty() ? std::vector<ShareFormatToken>() : validTokens()) {
        if (token.start > position)
            out.push_back({position, token.start, ShareFormatRun::Style::plain});
        out.push_back({token.start, token.end, token.missing ? ShareFormatRun::Style::missing : ShareFormatRun::Style::token});
        position = token.end;
    }
    if (position < length)
        out.push_back({position, length, ShareFormatRun::Style::plain});
    return out;
}

} // namespace pellum::collection
