/*
 * Splits typed text at white space and sorts each term by length into quoted FTS5 phrases or short
 * terms. For example, the input ab cat dogs gives the short term ab and the match "cat" "dogs".
 */
#include "services/database/convert/FtsQuery.h"

#include <QtCore/QStringView>

namespace pellum::database {

namespace {

//! Characters as the trigram tokenizer sees them: a surrogate pair is one.
qsizetype scalarCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An unpaired surrogate still counts as one character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QStringList pieces(const QString& text)
{
    QStringList out;
    qsizetype start = -1;
    // The loop runs one step past the end, treating that position as a blank, so a term ending the
    // text is closed too; the size test must come first to keep at() in bounds.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || text.at(i).isSpace();
        if (blank && start >= 0) {
            out.append(text.mid(start, i - start));
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return out;
}

} // namespace

FtsQuery buildFtsQuery(const QString& text)
{
    FtsQuery query;
    QStringList phrases;
    for (const QString& piece : pieces(text)) {
        if (scalarCount(piece) < 3) {
            // Kept before the wildcards go: a term such as %_ appears here but not in shortTerms,
            // where an empty term would make a pattern that matches any text.
            query.literalShortTerms.append(piece);
            QString term = piece;
            term.remove(QLatin1Char('%')).remove(QLatin1Char('_'));
            if (!term.isEmpty())
                query.shortTerms.append(term);
        } else {
            QString phrase = piece;
            // Inside an FTS5 phrase a doubled quote stands for one quote, so typed operators and
            // quotes remain plain search text.
            phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
            phrases.append(QLatin1Char('"') + phrase + QLatin1Char('"'));
        }
    }
    if (!phrases.isEmpty())
        query.match = phrases.join(QLatin1Char(' '));
    return query;
}

} // namespace pellum::database
