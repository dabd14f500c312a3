/*
 * Escapes markup characters in a single pass; the two public functions differ only in whether the
 * double quotation mark is replaced as well.
 */
#include "core/utils/HtmlEscape.h"

namespace pellum::utils {

namespace html_escape {

QString escaped(const QString& text, bool quotes)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    // The output is never rescanned, so the "&" of an inserted entity is not escaped again. Text
    // that is already escaped does gain a second level.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"':
            if (quotes)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

} // namespace html_escape

QString escapeMarkupText(const QString& text)
{
    return html_escape::escaped(text, false);
}

QString escapeMarkupAttribute(const QString& text)
{
    return html_escape::escaped(text, true);
}

} // namespace pellum::utils
