/*
 * Tests text one character at a time against a pattern, then applies the length limit; validate()
 * and fixup() share this one path.
 */
#include "core/ui/TextFilter.h"

namespace pellum::ui {

TextFilter::TextFilter(QObject* parent) : QValidator(parent) {}

void TextFilter::setAllowed(const QString& allowed)
{
    if (allowed == m_allowed)
        return;
    m_allowed = allowed;
    // The group keeps both anchors around the whole expression, even if it contains alternatives.
    m_pattern = QRegularExpression(QStringLiteral("^(?:%1)$").arg(allowed));
    emit changed();
}

void TextFilter::setMaxLength(int maxLength)
{
    if (maxLength == m_maxLength)
        return;
    m_maxLength = maxLength;
    emit changed();
}

QString TextFilter::filter(const QString& text) const { return filter(text, nullptr); }

QString TextFilter::filter(const QString& text, int* cursor) const
{
    QString out;
    out.reserve(text.size());
    // The cursor moves back by one for each dropped character before it: "12a45" in a digits field
    // with the cursor at 4 becomes "1245" with the cursor at 3. A maxLength of 2 then limits both
    // text and cursor to 2.
    int newCursor = cursor ? *cursor : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool keep = m_allowed.isEmpty() || m_pattern.match(QString(c)).hasMatch();
        if (keep)
            out.append(c);
        else if (cursor && i < *cursor)
            --newCursor;
    }
    if (m_maxLength > 0 && out.size() > m_maxLength)
        out.truncate(m_maxLength);
    if (cursor)
        *cursor = std::min<int>(newCursor, static_cast<int>(out.size()));
    return out;
}

QValidator::State TextFilter::validate(QString& input, int& pos) const
{
    // Qt's text inputs take the rewritten text when the answer is Acceptable.
    input = filter(input, &pos);
    return Acceptable;
}

void TextFilter::fixup(QString& input) const { input = filter(input); }

} // namespace pellum::ui
