/*
 * Turns message text into a flat list of styled runs plus a separate list of link targets, and
 * renders such a list as rich text for Qt. convert() parses HTML with Gumbo and lets Walker
 * descend the tree, passing the style down by value; linkify() feeds plain text to the same
 * Walker. Both routes create links in linkSpan(), where classify() decides whether a target may be
 * tapped. toRichText() writes a link's index into the href, and linkIndex() reads it back when the
 * link is activated.
 */
#include "features/chat/message_views/MatrixHtmlToSpans.h"

#include "core/net/HtmlText.h"
#include "core/net/UrlUtils.h"

#include <gumbo.h>

#include <QtCore/QUrl>


namespace pellum::chatui {

namespace {

// Deeper nesting is flattened to its text: recursion over hostile markup must stay bounded.
constexpr int kMaxDepth = 200;
// toRichText() writes this prefix and linkIndex() expects it, so both must keep using the same
// constant.
const QString kLinkScheme = QStringLiteral("link:");

QString textContent(const GumboNode* node) { return net::htmlTextContent(node); }

//! The element's tag name in lower case without a namespace prefix; unknown tags
//! ("mx-reply") are read from their source text.
QString tagName(const GumboElement& element)
{
    QString name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = QString::fromUtf8(gumbo_normalized_tagname(element.tag));
    } else {
        // gumbo_tag_from_original_text() narrows the piece in place, so it works on a copy. The
        // piece points into the parsed buffer, which must still be alive here.
        GumboStringPiece piece = element.original_tag;
        gumbo_tag_from_original_text(&piece);
        name = QString::fromUtf8(piece.data, qsizetype(piece.length));
    }
    name = name.toLower();
    // A prefixed tag such as "o:p" is treated as "p".
    if (const auto colon = name.indexOf(u':'); colon >= 0)
        name = name.mid(colon + 1);
    return name;
}

bool isParagraph(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT && tagName(node->v.element) == QLatin1String("p");
}

// A style with nothing to express gives an empty string, which lets toRichText() leave out the
// span element.
QString styleCss(const SpanStyle& style)
{
    QStringList parts;
    if (style.weight != 400)
        parts << QStringLiteral("font-weight:%1").arg(style.weight);
    if (style.italic)
        parts << QStringLiteral("font-style:italic");
    // Both lines go into one declaration, because a second text-decoration would override the
    // first.
    if (style.underline || style.lineThrough)
        parts << QStringLiteral("text-decoration:%1")
                     .arg(style.underline && style.lineThrough ? QStringLiteral("underline line-through")
                          : style.underline                    ? QStringLiteral("underline")
                                                               : QStringLiteral("line-through"));
    if (style.monospace)
        parts << QStringLiteral("font-family:monospace");
    const auto rgba = [](const QColor& c) {
        // CSS takes alpha as a fraction: an alpha of 128 out of 255 is written as 0.502.
        return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
    };
    if (style.color)
        parts << QStringLiteral("color:") + rgba(*style.color);
    if (style.background)
        parts << QStringLiteral("background-color:") + rgba(*style.background);
    return parts.join(u';');
}

QString escaped(const QString& text, bool keepSpaces)
{
    // Escaping comes first; done later, it would also escape the &nbsp; and <br/> inserted below.
    QString out = text.toHtmlEscaped();
    // HTML collapses runs of spaces, which would destroy the indentation of code.
    if (keepSpaces)
        out.replace(u' ', QStringLiteral("&nbsp;"));
    out.replace(u'\n', QStringLiteral("<br/>"));
    return out;
}

// Appends runs to the output in reading order while it descends the node tree. It keeps references
// to the palette and the output, so both must outlive it.
class Walker
{
public:
    Walker(const MatrixHtmlToSpans::Palette& palette, StyledText& out) : m_palette(palette), m_out(out)
    {
    }

    void walkNodes(const GumboVector& nodes, const SpanStyle& style, int depth)
    {
        const GumboNode* previous = nullptr;
        for (unsigned i = 0; i < nodes.length; ++i) {
            const auto* node = static_cast<const GumboNode*>(nodes.data[i]);
            // The blank line goes between two p siblings rather than after each, so
            // <p>a</p><p>b</p> yields "a", a break and "b" with nothing trailing.
            if (previous && isParagraph(node) && isParagraph(previous))
                add(QStringLiteral("\n\n"), style);
            walkNode(node, style, depth);
            previous = node;
        }
    }

    void linkify(const QString& text, const SpanStyle& style)
    {
        // The loop relies on matches being in text order without overlap. One match at 4 to 15 in
        // a text of 19 characters gives a plain run 0 to 4, the link, and a plain run 15 to 19.
        const auto matches = net::UrlUtils::extractUrls(text);
        qsizetype at = 0;
        for (const auto& match : matches) {
            if (match.start > at)
                add(text.mid(at, match.start - at), style);
            // The label is the message's own text: it cannot hide where the link leads.
            linkSpan(match.href, style, match.raw, false);
            at = match.end;
        }
        if (at < text.size())
            add(text.mid(at), style);
    }

private:
    void add(const QString& text, const SpanStyle& style, std::optional<int> link = std::nullopt)
    {
        m_out.spans.append(TextSpan{text, style, link});
    }

    void walkNode(const GumboNode* node, const SpanStyle& style, int depth)
    {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: {
            const QString text = QString::fromUtf8(node->v.text.text);
            // A node that is just one newline is line layout of the markup, not text to show;
            // other whitespace is kept.
            if (!text.isEmpty() && text != QLatin1String("\n"))
                linkify(text, style);
            return;
        }
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: walkElement(node, style, depth); return;
        default: return;
        }
    }

    void walkElement(const GumboNode* node, const SpanStyle& style, int depth)
    {
        const GumboElement& element = node->v.element;
        // Children of body start at depth 0, so an element at depth 200 is no longer descended
        // into. Its text takes the style reached so far, and links inside it stay plain.
        if (depth >= kMaxDepth) {
            add(textContent(node), style);
            return;
        }
        const QString tag = tagName(element);
        const auto children = [&](const SpanStyle& s) { walkNodes(element.children, s, depth + 1); };
        // Changing a copy ends the effect with the element: text after </b> gets the untouched
        // style again.
        SpanStyle s = style;
        if (tag == QLatin1String("strong") || tag == QLatin1String("b")) {
            s.weight = 700;
            children(s);
        } else if (tag == QLatin1String("em") || tag == QLatin1String("i")) {
            s.italic = true;
            children(s);
        } else if (tag == QLatin1String("del") || tag == QLatin1String("s") || tag == QLatin1String("strike")) {
            s.lineThrough = true;
            children(s);
        } else if (tag == QLatin1String("code")) {
            s.monospace = true;
            s.background = m_palette.codeBackground;
            // The content is taken as text and not walked, so tags inside code add no style and
            // URLs there do not become links.
            add(textContent(node), s);
        } else if (tag == QLatin1String("pre")) {
            s.monospace = true;
            s.background = m_palette.codeBackground;
            s.lineHeight = 1.4;
            // The added newlines set the block apart from text on the same line.
            add(u'\n' + textContent(node) + u'\n', s);
        } else if (tag == QLatin1String("blockquote")) {
            SpanStyle quote = style;
            quote.color = m_palette.quoteText;
            quote.italic = true;
            // The marker is a run of its own, so its weight and colour do not spread to the quoted
            // text. A quote inside a quote adds another marker, giving "| | ".
            SpanStyle marker = quote;
            marker.weight = 700;
            marker.color = m_palette.quoteMarker;
            add(QStringLiteral("| "), marker);
            children(quote);
        } else if (tag == QLatin1String("br")) {
            add(QStringLiteral("\n"), style);
        } else if (tag == QLatin1String("li")) {
            // The parent list is not looked at, so items of ol and ul get the same bullet.
            SpanStyle bullet = style;
            bullet.weight = 700;
            add(QStringLiteral("• "), bullet);
            children(style);
            add(QStringLiteral("\n"), style);
        } else if (tag == QLatin1String("a")) {
            anchor(node, style);
        } else if (tag == QLatin1String("mx-reply")) {
            return; // the quoted fallback of a reply
        } else {
            // Other tags, such as div or span, pass the style through unchanged; their attributes
            // have no effect.
            children(style);
        }
    }

    void anchor(const GumboNode* node, const SpanStyle& style)
    {
        const GumboAttribute* href = gumbo_get_attribute(&node->v.element.attributes, "href");
        // A missing href becomes an empty target, which classify() rejects, so the label ends up
        // as plain text.
        const QString target = href ? QString::fromUtf8(href->value) : QString();
        const QString label = textContent(node);
        // Tested before linkSpan(), because classify() would accept the same target as an in-app
        // link. A mention gets weight 600 and no entry in links, so it cannot be tapped.
        if (MatrixHtmlToSpans::isMatrixToUserLink(target)) {
            SpanStyle mention = style;
            mention.weight = 600;
            add(label, mention);
            return;
        }
        linkSpan(target, style, label, true);
    }

    void linkSpan(const QString& target, const SpanStyle& style, const QString& label, bool chosenLabel)
    {
        const auto kind = MatrixHtmlToSpans::classify(target);
        // A rejected target leaves no entry in links; the reader still gets the label.
        if (!kind) {
            add(label, style);
            return;
        }
        // Text found by linkify() is its own label and needs no tooltip. For an anchor, the label
        // "my site" puts the target in the tooltip, while a label that already shows the target
        // leaves it empty.
        const QString tooltip =
            !chosenLabel || MatrixHtmlToSpans::labelShowsTarget(label, target) ? QString() : target;
        // Appended before the run is added, since the run's index is the position of this last
        // entry.
        m_out.links.append(LinkTarget{target, *kind, tooltip});
        SpanStyle s = style;
        s.underline = true;
        add(label, s, int(m_out.links.size() - 1));
    }

    const MatrixHtmlToSpans::Palette& m_palette;
    StyledText& m_out;
};

} // namespace

QString StyledText::plainText() const
{
    QString text;
    for (const auto& span : spans)
        text += span.text;
    return text;
}

QString StyledText::toRichText(const std::optional<QColor>& linkColor) const
{
    QString html;
    for (const auto& span : spans) {
        // Works on a copy so that the link colour is not stored in the span. A colour the run
        // already has, such as that of a quote, wins over linkColor.
        SpanStyle style = span.style;
        if (span.link && !style.color)
            style.color = linkColor;
        const QString css = styleCss(style);
        QString run = escaped(span.text, span.style.monospace);
        // The two-argument arg() fills both places in one pass, so a "%1" typed in the message or
        // present in the css is not replaced again.
        if (!css.isEmpty())
            run = QStringLiteral("<span style=\"%1\">%2</span>").arg(css, run);
        // The run is inserted last; a later arg() call would otherwise replace "%" markers inside
        // the message text. The anchor goes outside the span, so the span's colour applies to the
        // link text.
        if (span.link)
            run = QStringLiteral("<a href=\"%1%2\">%3</a>").arg(kLinkScheme).arg(*span.link).arg(run);
        html += run;
    }
    return html;
}

std::optional<int> StyledText::linkIndex(const QString& href)
{
    if (!href.startsWith(kLinkScheme))
        return std::nullopt;
    bool ok = false;
    // "link:3" gives 3, while "link:x" and "link:-1" give none. There is no links list to compare
    // with here, so the caller must check the upper bound.
    const int index = href.mid(kLinkScheme.size()).toInt(&ok);
    return ok && index >= 0 ? std::optional<int>(index) : std::nullopt;
}

MatrixHtmlToSpans::MatrixHtmlToSpans(SpanStyle base, Palette palette) : m_base(std::move(base)), m_palette(palette) {}

StyledText MatrixHtmlToSpans::convert(const QString& html) const
{
    StyledText out;
    // The body tags give a bare fragment a body element to start from. The buffer has to outlive
    // the parser output, whose nodes point into it.
    const QByteArray utf8 = (QStringLiteral("<body>") + html + QStringLiteral("</body>")).toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    // Parse errors are not read here, so the parser need not record them.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    const GumboNode* body = nullptr;
    if (output->root && output->root->type == GUMBO_NODE_ELEMENT) {
        const GumboVector& top = output->root->v.element.children;
        for (unsigned i = 0; i < top.length && !body; ++i) {
            const auto* node = static_cast<const GumboNode*>(top.data[i]);
            if (node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == GUMBO_TAG_BODY)
                body = node;
        }
    }
    if (!body) {
        // Without a body the source itself is shown as text in the base style, and toRichText()
        // escapes it.
        out.spans.append(TextSpan{html, m_base, std::nullopt});
    } else {
        Walker walker(m_palette, out);
        walker.walkNodes(body->v.element.children, m_base, 0);
    }
    // Must follow the walk, which reads the nodes; the spans hold their own QString copies. The
    // options are the same as for parsing because they carry the deallocator.
    gumbo_destroy_output(&options, output);
    return out;
}

StyledText MatrixHtmlToSpans::linkify(const QString& text) const
{
    StyledText out;
    Walker walker(m_palette, out);
    walker.linkify(text, m_base);
    return out;
}

bool MatrixHtmlToSpans::isMatrixToUserLink(const QString& target)
{
    if (!target.startsWith(QLatin1String("https://matrix.to/#/")) && !target.startsWith(QLatin1String("http://matrix.to/#/")))
        return false;
    // Decoding matters because the "@" may be percent-encoded: the fragment "/%40user:host"
    // becomes "/@user:host" and counts as a user. A room's "/#" or "/!" does not.
    return QUrl(target).fragment(QUrl::FullyDecoded).startsWith(QLatin1String("/@"));
}

// Works as an allow list: a scheme not named here gives none. That includes a relative target such
// as "page.html", whose scheme is empty.
std::optional<LinkKind> MatrixHtmlToSpans::classify(const QString& target)
{
    const QUrl url(target, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // The address of a mailto or tel URL is its path, so a bare "mailto:" is refused.
    if (scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? std::nullopt : std::optional(LinkKind::email);
    if (scheme == QLatin1String("tel"))
        return url.path().isEmpty() ? std::nullopt : std::optional(LinkKind::phone);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    // The host must match in full; a subdomain counts as an ordinary web page.
    return url.host().toLower() == QLatin1String("matrix.to") ? LinkKind::inApp : LinkKind::web;
}

bool MatrixHtmlToSpans::labelShowsTarget(const QString& label, const QString& target)
{
    const QString l = label.trimmed();
    if (l == target)
        return true;
    for (const auto* prefix : {"mailto:", "tel:", "https://", "http://"}) {
        const QLatin1String p(prefix);
        if (target.startsWith(p, Qt::CaseInsensitive) && target.mid(p.size()) == l)
            return true;
    }
    return false;
}

} // namespace pellum::chatui
