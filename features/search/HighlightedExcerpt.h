#pragma once

#include <QtCore/QString>

#include <vector>

namespace pellum::search {

//! \brief One piece of an excerpt: plain text or a match of the query.
struct ExcerptSpan
{
    QString text;
    bool highlighted = false;

    bool operator==(const ExcerptSpan&) const = default;
};

//! The excerpt of \a text around the words of \a query: every occurrence of each word,
//! found without case on the text as it stands (so a letter whose lower case is longer
//! shifts nothing), merged where matches overlap or touch, in a window of 90 characters
//! that starts 15 before the first match, with "…" where the window cuts the text. The
//! whole text as one plain span when no word occurs.
std::vector<ExcerptSpan> highlightedExcerpt(const QString& text, const QString& query);

//! The excerpt as rich text, everything escaped: the matches in bold when \a emphasis
//! holds, else the window alone.
QString highlightedExcerptHtml(const QString& text, const QString& query, bool emphasis = true);

} // namespace pellum::search
