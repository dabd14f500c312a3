/*
 * Reduces a name to its leading characters in upper case: "red oak hill" gives "RO", "oak" gives
 * "OA" and a blank name "?".
 */
#include "core/ui/Initials.h"

#include <QtCore/QStringList>
#include <QtCore/QTextBoundaryFinder>

namespace pellum::ui {
namespace {

bool kept(QChar c)
{
    const char16_t u = c.unicode();
    const bool asciiAlnum = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    return asciiAlnum || c.isSpace() || u == u'+';
}

} // namespace

// Counts graphemes, so a letter with a combining mark or a surrogate pair is never split. Text
// shorter than count is returned whole.
QString Initials::leadingGraphemes(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QString Initials::of(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    QString cleaned;
    cleaned.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // Dropped characters leave no gap: "a-b" becomes the single piece "ab".
        if (kept(c))
            cleaned += c;
    }
    const QStringList pieces = cleaned.simplified().split(u' ', Qt::SkipEmptyParts);
    // Names without any kept character, such as "Жук", fall back to the first grapheme of the
    // trimmed name, "Ж".
    if (pieces.isEmpty())
        return leadingGraphemes(trimmed, 1).toUpper();
    if (pieces.size() == 1)
        return leadingGraphemes(pieces.first(), 2).toUpper();
    return (leadingGraphemes(pieces.at(0), 1) + leadingGraphemes(pieces.at(1), 1)).toUpper();
}

} // namespace pellum::ui
