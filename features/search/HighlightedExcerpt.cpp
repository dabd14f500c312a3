/*
 * Cuts a text down to a window around its first match and splits that window into plain and
 * highlighted spans. highlightedExcerpt() collects the ranges of every word, sorts and merges
 * them, then walks them once to emit spans in text order; highlightedExcerptHtml() joins those
 * spans into escaped markup. Positions count UTF-16 units throughout.
 */
#include "features/search/HighlightedExcerpt.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <algorithm>
#include <utility>

namespace pellum::search {

namespace excerpt_local {

constexpr qsizetype kLead = 15;
constexpr qsizetype kWindow = 90;

struct Range
{
    qsizetype start;
    qsizetype end;
};

//! \a at moved back off the second half of a surrogate pair, so no character is cut.
qsizetype onCodePoint(const QString& text, qsizetype at)
{
    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
        return at - 1;
    return at;
}

} // namespace excerpt_local

std::vector<ExcerptSpan> highlightedExcerpt(const QString& text, const QString& query)
{
    using excerpt_local::Range;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList terms = query.trimmed().split(blanks, Qt::SkipEmptyParts);
    std::vector<Range> found;
    // Empty parts were skipped above, so a term has at least one unit and the search position
    // moves on after each match, which ends the inner loop.
    for (const QString& term : terms) {
        qsizetype from = 0;
        while (from <= text.size()) {
            const qsizetype at = text.indexOf(term, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            found.push_back({at, at + term.size()});
            from = at + term.size();
        }
    }
    if (found.empty())
        return {ExcerptSpan{text, false}};
    // Ranges arrive grouped by term, and the merge compares with the last range only, so they must
    // be in order of start. Matches 4 to 8 and 6 to 10 become 4 to 10.
    std::sort(found.begin(), found.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    std::vector<Range> merged;
    for (const Range& range : found) {
        if (!merged.empty() && range.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }

    const qsizetype length = text.size();
    // A first match at 40 gives a window from 25 to 115; one at 5 gives -10, clamped to 0.
    const qsizetype from =
        excerpt_local::onCodePoint(text, std::clamp<qsizetype>(merged.front().start - excerpt_local::kLead, 0, length));
    const qsizetype to =
        excerpt_local::onCodePoint(text, std::clamp<qsizetype>(from + excerpt_local::kWindow, 0, length));
    const QString ellipsis(QChar(0x2026));
    std::vector<ExcerptSpan> spans;
    if (from > 0)
        spans.push_back({ellipsis, false});
    qsizetype position = from;
    for (const Range& range : merged) {
        if (range.start >= to)
            break;
        // A match that crosses the window's end is cut there: with the end at 115, a match from
        // 112 to 120 is marked up to 115.
        const qsizetype start = std::clamp(range.start, from, to);
        const qsizetype end = std::clamp(range.end, from, to);
        if (start > position)
            spans.push_back({text.mid(position, start - position), false});
        spans.push_back({text.mid(start, end - start), true});
        position = end;
    }
    if (to > position)
        spans.push_back({text.mid(position, to - position), false});
    if (to < length)
        spans.push_back({ellipsis, false});
    return spans;
}

QString highlightedExcerptHtml(const QString& text, const QString& query, bool emphasis)
{
    QString html;
    for (const ExcerptSpan& span : highlightedExcerpt(text, query)) {
        const QString escaped = span.text.toHtmlEscaped();
        html += span.highlighted && emphasis ? QStringLiteral("<b>") + escaped + QStringLiteral("</b>") : escaped;
    }
    return html;
}

} // namespace pellum::search
