/*
 * Turns raw page bytes into preview metadata. parsePreviewHtml() normalises the bytes to UTF-8,
 * cuts them where nestingCut() finds the nesting too deep, parses the rest and walks the tree in
 * document order. MetadataReader is shown the elements one by one and keeps first candidates;
 * finish() then fills a missing title or image address from the weaker ones, so it must come after
 * the whole walk.
 */
#include "core/net/PreviewHtml.h"

#include "core/net/HtmlText.h"

#include <gumbo.h>

#include <QtCore/QList>

#include <algorithm>
#include <vector>

namespace pellum::net {

namespace {

// An attribute that is present but empty gives an empty string, not an absent value, so a fallback
// that tests for absence stops at it.
std::optional<QString> attribute(const GumboElement& element, const char* name)
{
    const GumboAttribute* attr = gumbo_get_attribute(&element.attributes, name);
    if (!attr)
        return std::nullopt;
    return QString::fromUtf8(attr->value);
}

// Takes one optional sign and then ASCII digits only: "1200" gives 1200, while "600px" and a lone
// "+" give nothing. toInt() adds the range check, so a number too large for int is absent too.
std::optional<int> decimalInteger(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString textContent(const GumboNode* node) { return htmlTextContent(node); }

class MetadataReader
{
public:
    // The node must be an element or a template, since v.element is read without a check.
    void visit(const GumboNode* node)
    {
        const GumboElement& e = node->v.element;
        switch (e.tag) {
        case GUMBO_TAG_META:
            readMeta(e);
            break;
        case GUMBO_TAG_TITLE:
            if (!m_documentTitle)
                m_documentTitle = textContent(node).trimmed();
            break;
        case GUMBO_TAG_IMG:
            // The flag is separate from the value because src may be missing: a first img without
            // src still counts as the first, and later ones are ignored.
            if (!m_seenImg) {
                m_seenImg = true;
                m_firstImgSrc = attribute(e, "src");
            }
            break;
        case GUMBO_TAG_LINK:
            if (!m_seenIcon) {
                const auto rel = attribute(e, "rel");
                // A substring test, so "shortcut icon" and "apple-touch-icon" match as well.
                if (rel && rel->toLower().contains(QStringLiteral("icon"))) {
                    m_seenIcon = true;
                    m_iconHref = attribute(e, "href");
                }
            }
            break;
        default:
            break;
        }
    }

    // Fallbacks apply only to absent values, in order of preference: an img src is used without an
    // og:image, an icon link only without both.
    PageMetadata finish()
    {
        if (!m_meta.title)
            m_meta.title = m_documentTitle;
        if (!m_meta.imageAddress)
            m_meta.imageAddress = m_firstImgSrc;
        if (!m_meta.imageAddress)
            m_meta.imageAddress = m_iconHref;
        return m_meta;
    }

private:
    void readMeta(const GumboElement& e)
    {
        // "property" wins over "name"; the latter is read only when the former is absent.
        const QString name = attribute(e, "property").value_or(attribute(e, "name").value_or(QString())).toLower();
        const QString content = attribute(e, "content").value_or(QString()).trimmed();
        // Empty content must not take the place of a later, filled tag, nor count as a declared
        // image.
        if (content.isEmpty())
            return;
        // Both spellings share one slot, so the earlier tag in the document wins, whichever it is.
        if (name == QStringLiteral("og:title") || name == QStringLiteral("title")) {
            if (!m_meta.title)
                m_meta.title = content;
        } else if (name == QStringLiteral("og:description") || name == QStringLiteral("description")) {
            if (!m_meta.description)
                m_meta.description = content;
        } else if (name == QStringLiteral("og:image")) {
            if (!m_meta.imageAddress)
                m_meta.imageAddress = content;
            m_meta.declaredImage = true;
        } else if (name == QStringLiteral("og:image:width")) {
            if (!m_meta.imageWidth)
                m_meta.imageWidth = decimalInteger(content);
        } else if (name == QStringLiteral("og:image:height")) {
            if (!m_meta.imageHeight)
                m_meta.imageHeight = decimalInteger(content);
        }
    }

    PageMetadata m_meta;
    std::optional<QString> m_documentTitle;
    bool m_seenImg = false;
    std::optional<QString> m_firstImgSrc;
    bool m_seenIcon = false;
    std::optional<QString> m_iconHref;
};

bool isTagStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// These elements have no end tag; counting them would raise the depth with nothing to lower it
// again. The name must already be lower case.
bool isVoidElement(const QByteArray& name)
{
    static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input",
                                        "link", "meta", "param", "source", "track", "wbr"};
    for (const char* v : kVoid) {
        if (name == v)
            return true;
    }
    return false;
}

//! The parser checks element scopes by walking its stack of open elements, so every tag
//! costs as much as the nesting is deep and a page of nothing but open tags takes
//! minutes. Real pages nest a few dozen levels; the markup is cut where it would pass
//! kMaxNesting (the head with its metadata comes long before).
qsizetype nestingCut(const QByteArray& html)
{
    constexpr int kMaxNesting = 512;
    const qsizetype n = html.size();
    int depth = 0;
    // Stops one short of the end because html[i + 1] is read below.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (html[i] != '<')
            continue;
        if (html.mid(i, 4) == "<!--") {
            const qsizetype close = html.indexOf("-->", i + 4);
            if (close < 0)
                return n;
            i = close + 2;
        } else if (html[i + 1] == '/') {
            // Held at zero, so stray end tags cannot build up credit for later nesting.
            depth = std::max(0, depth - 1);
        } else if (isTagStart(html[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && (isTagStart(html[j]) || (html[j] >= '0' && html[j] <= '9')))
                ++j;
            const QByteArray name = html.mid(i + 1, j - i - 1).toLower();
            const qsizetype end = html.indexOf('>', j);
            if (end < 0)
                return n;
            // Script and style bodies are skipped, as a "<" in them opens no element.
            if (name == "script" || name == "style") {
                const qsizetype close = html.indexOf("</" + name, end);
                if (close < 0)
                    return n;
                // Lands on the "/" of the end tag, which is thus not counted; the start tag was
                // not counted either, so depth stays balanced.
                i = close + 1;
                continue;
            }
            // The order matters: depth grows only for tags that stay open. With 512 levels open,
            // the next such tag makes depth 513 and the cut falls just before its "<".
            if (!isVoidElement(name) && html[end - 1] != '/' && ++depth > kMaxNesting)
                return i;
            i = end;
        }
    }
    return n;
}

} // namespace

PageMetadata parsePreviewHtml(const QByteArray& body)
{
    // Re-encoding gives the parser valid UTF-8 whatever arrived.
    QByteArray utf8 = QString::fromUtf8(body).toUtf8();
    utf8.truncate(nestingCut(utf8));
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0; // parse errors are of no use here and cost memory
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    MetadataReader reader;
    // Document order without recursion: pages can nest elements arbitrarily deep.
    std::vector<const GumboNode*> stack{output->root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        reader.visit(node);
        const GumboVector& children = node->v.element.children;
        // Reverse order makes the first child come off the stack first; the "first one wins" rules
        // of the reader depend on it.
        for (unsigned i = children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    // The reader holds its own QString copies, so the tree can go before finish() is called.
    gumbo_destroy_output(&options, output);
    return reader.finish();
}

} // namespace pellum::net
