/*
 * Splits an answer into blocks in one pass over its lines, and turns the pieces of each block into
 * rich text. Lines that are no heading, item or blank gather in a buffer until one of those, or
 * the end of the text, flushes them as one paragraph. The text of each block then goes through
 * parseInlineFormatting, which asks the link check about every link it meets. html and plainText
 * read only the stored pieces, so whether a link is a chip is settled at the build, not when it is
 * drawn.
 */
#include "features/assistant/MarkdownText.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace pellum::assistant {

namespace {

// Group 1 is the run of hashes, group 2 the title without closing hashes: "## Setup ##" gives "##"
// and "Setup". Seven hashes do not match, because whitespace must follow the first one to six.
const QRegularExpression& headingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(#{1,6})\\s+(.*?)\\s*#*\\s*$"));
    return pattern;
}

// The whitespace after the marker is required, so a line opening with "**Note**" is not taken for
// a bullet.
const QRegularExpression& bulletPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*[-*]\\s+(.*)$"));
    return pattern;
}

// Group 1 keeps the delimiter: "3) Save" gives "3)" and "Save". A line starting with "2.5" does
// not match, as no whitespace follows the dot.
const QRegularExpression& numberedPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+[.)])\\s+(.*)$"));
    return pattern;
}

//! A link (a web address or an in-app place whose parentheses pair up), a run between
//! double asterisks or a run between single ones.
const QRegularExpression& inlinePattern()
{
    // Groups: 1 label, 2 target, 3 text between double asterisks, 4 text between single ones. An
    // in-app target may hold spaces and one level of parentheses, so "app:collection/Tax (2023)"
    // is captured whole, while a web target ends at the first closing parenthesis or whitespace.
    static const QRegularExpression pattern(
        QStringLiteral("\\[([^\\]]+)\\]\\((https?://[^)\\s]+|app:(?:[^()\\n]|\\([^()\\n]*\\))+)\\)"
                       "|\\*\\*([^*]+)\\*\\*|\\*([^*]+)\\*"));
    return pattern;
}

QString escaped(const QString& text)
{
    // Escaping must come before the line breaks are put in, or the inserted tags would be escaped
    // too and show as text.
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

QString cssColour(const QColor& colour, double opacity)
{
    // The opacity scales the colour's own alpha: alpha 0.5 at opacity 0.5 is written as 0.25. This
    // form of arg ignores the locale, so the decimal separator stays a dot.
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF() * opacity, 0, 'f', 2);
}

} // namespace

QString MarkdownBlock::kind() const
{
    switch (kindValue) {
    case Kind::heading: return QStringLiteral("heading");
    case Kind::listItem: return QStringLiteral("listItem");
    case Kind::paragraph: break;
    }
    return QStringLiteral("paragraph");
}

// Links are compared through the pieces, so the same text gives unequal blocks once one of its
// links starts or stops resolving.
bool MarkdownBlock::operator==(const MarkdownBlock& other) const
{
    return kindValue == other.kindValue && markerText == other.markerText && scaleValue == other.scaleValue
           && gapValue == other.gapValue && pieces == other.pieces;
}

QString MarkdownBlock::plainText() const
{
    QString out = markerText.isEmpty() ? QString() : markerText + QLatin1Char(' ');
    for (const MarkdownPiece& piece : pieces)
        out += piece.link ? piece.link->label : piece.text;
    return out;
}

// The list marker is not part of the result; a view has to draw it from the marker property.
QString MarkdownBlock::html(const QColor& chip, const QString& iconFamily) const
{
    QString out;
    for (const MarkdownPiece& piece : pieces) {
        if (!piece.link) {
            out += piece.bold ? QStringLiteral("<b>") + escaped(piece.text) + QStringLiteral("</b>") : escaped(piece.text);
            continue;
        }
        const MarkdownLink& link = *piece.link;
        QString label = escaped(link.label);
        if (piece.bold)
            label = QStringLiteral("<b>") + label + QStringLiteral("</b>");
        // The non-breaking spaces pad the chip inside its background and allow no line break
        // between the label, the host and the glyph.
        QString chipText = QStringLiteral("&nbsp;") + label;
        if (!link.host.isEmpty())
            chipText += QStringLiteral("&nbsp;<span style=\"font-size:small;\">(") + escaped(link.host)
                        + QStringLiteral(")</span>");
        chipText += QStringLiteral("&nbsp;<span style=\"font-family:'") + iconFamily.toHtmlEscaped()
                    + QStringLiteral("';font-size:8px;\">link</span>&nbsp;");
        out += QStringLiteral("<a href=\"") + link.target.toHtmlEscaped()
               + QStringLiteral("\" style=\"text-decoration:none;color:inherit;\"><span style=\"background-color:")
               + cssColour(chip, 0.5) + QStringLiteral(";\">") + chipText + QStringLiteral("</span></a>");
    }
    return out;
}

// Takes the leftmost match, emits the text before it, then goes on behind it. "Open
// **[Chats](app:chats)** now" gives "Open ", a bold link and " now" if the target resolves. Each
// match consumes at least three characters and the inner text is shorter than its run, so both
// loop and recursion end.
std::vector<MarkdownPiece> MarkdownTextUtil::parseInlineFormatting(const QString& text, bool bold,
                                                                   const LinkCheck& resolves)
{
    std::vector<MarkdownPiece> pieces;
    // Empty runs are dropped, so matches that touch leave no empty piece between them and empty
    // text gives no pieces.
    const auto plain = [&pieces, bold](const QString& run) {
        if (!run.isEmpty())
            pieces.push_back({run, bold, std::nullopt});
    };
    QString rest = text;
    while (!rest.isEmpty()) {
        const QRegularExpressionMatch match = inlinePattern().match(rest);
        if (!match.hasMatch())
            break;
        plain(rest.left(match.capturedStart()));
        // Groups 3 and 4 cannot match empty text, so a length above zero shows which alternative
        // matched; with both at zero it was a link.
        if (match.capturedLength(3) > 0 || match.capturedLength(4) > 0) {
            // Single asterisks also give bold, and the inner text is parsed again so that links
            // inside a run are found.
            const QString inner = match.capturedLength(3) > 0 ? match.captured(3) : match.captured(4);
            for (MarkdownPiece& piece : parseInlineFormatting(inner, true, resolves))
                pieces.push_back(std::move(piece));
        } else {
            const QString label = match.captured(1);
            const QString target = match.captured(2);
            // With an empty check every link falls back to its label, which keeps the surrounding
            // boldness.
            if (resolves && resolves(target)) {
                const bool inApp = target.startsWith(QLatin1String("app:"));
                MarkdownLink link{label, target, inApp ? QString() : QUrl(target).host()};
                pieces.push_back({label, bold, std::move(link)});
            } else {
                plain(label);
            }
        }
        rest = rest.mid(match.capturedEnd());
    }
    plain(rest);
    return pieces;
}

std::vector<MarkdownBlock> MarkdownTextUtil::build(const QString& text, const LinkCheck& resolves)
{
    std::vector<MarkdownBlock> blocks;
    QStringList paragraph;
    bool blankBefore = false;
    // Sets the gap from what preceded the block, then clears the flag. For the lines "a", "", "#
    // B", "c" the gaps are 0, 10 and 4.
    const auto add = [&blocks, &blankBefore](MarkdownBlock block) {
        if (!blocks.empty())
            block.gapValue = blankBefore ? 10 : 4;
        blocks.push_back(std::move(block));
        blankBefore = false;
    };
    const auto flush = [&] {
        if (paragraph.isEmpty())
            return;
        MarkdownBlock block;
        // The lines are joined before parsing, so a bold run may span a line break, and the
        // newline survives for html to turn into a break.
        block.pieces = parseInlineFormatting(paragraph.join(QLatin1Char('\n')), false, resolves);
        paragraph.clear();
        add(std::move(block));
    };
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // The waiting paragraph is flushed before the heading is added, which keeps the blocks in
        // the order of the text.
        if (const QRegularExpressionMatch heading = headingPattern().match(line); heading.hasMatch()) {
            flush();
            MarkdownBlock block;
            block.kindValue = MarkdownBlock::Kind::heading;
            block.scaleValue = heading.capturedLength(1) <= 2 ? 1.3 : 1.15;
            block.pieces = parseInlineFormatting(heading.captured(2), true, resolves);
            add(std::move(block));
            continue;
        }
        const QRegularExpressionMatch numbered = numberedPattern().match(line);
        const QRegularExpressionMatch bullet = bulletPattern().match(line);
        if (!numbered.hasMatch() && !bullet.hasMatch()) {
            if (!line.trimmed().isEmpty()) {
                paragraph << line;
            } else {
                // The flush must precede setting the flag, because add reads and clears it; the
                // other way round, the gap would land above the paragraph this blank line ends.
                flush();
                if (!blocks.empty())
                    blankBefore = true;
            }
            continue;
        }
        // An item is a single line: an unmarked line right after it starts a new paragraph instead
        // of continuing the item.
        flush();
        MarkdownBlock block;
        block.kindValue = MarkdownBlock::Kind::listItem;
        block.markerText = numbered.hasMatch() ? numbered.captured(1) : QStringLiteral("\u2022");
        block.pieces =
            parseInlineFormatting(numbered.hasMatch() ? numbered.captured(2) : bullet.captured(1), false, resolves);
        add(std::move(block));
    }
    // Text that does not end in a blank line still has its last paragraph in the buffer, which
    // would be lost without this.
    flush();
    return blocks;
}

} // namespace pellum::assistant
