/*
 * Turns vCard text into contacts in stages, each working on the result of the one before. The text
 * is cut into raw lines, these are joined into logical lines, each logical line is split into
 * name, parameters and value, and a small state machine gathers the properties between BEGIN and
 * END. For values the order matters: transfer encoding and charset are undone first, N is then cut
 * at its semicolons, and backslash escapes go last. Lines that cannot be split are skipped, and no
 * state outlives a call.
 */
#include "services/chat/contact_cards/VCardParser.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringDecoder>

#include <optional>

namespace pellum::chat {

namespace {

struct Parameter
{
    QString name; //!< upper case; empty for a 2.1 bare value ("WORK", "QUOTED-PRINTABLE")
    QString value;
};

// The value is kept as it stood after the colon, still encoded and escaped; decodedValue and
// unescape produce the readable text from it.
struct Property
{
    QString name; //!< upper case, group removed
    std::vector<Parameter> parameters;
    QString value;
};

// Accepts "ENCODING=QUOTED-PRINTABLE" as well as the bare word, which splitProperty stores with an
// empty name. The same word under another parameter name does not count.
bool isQuotedPrintable(const std::vector<Parameter>& parameters)
{
    for (const auto& p : parameters) {
        const bool named = p.name == QLatin1String("ENCODING") || p.name.isEmpty();
        if (named && p.value.compare(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

//! The raw lines of the text, split at CRLF, LF or CR.
QStringList rawLines(const QString& text)
{
    QStringList out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        out.push_back(text.mid(start, i - start));
        // CRLF is one break. Counting LF again would add an empty line, and a folded line after it
        // would be joined to that empty line instead of to its property.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // "A\r\nB" and "A\r\nB\r\n" both give A and B: a missing last break loses nothing, and a
    // present one adds no empty line.
    if (start < n)
        out.push_back(text.mid(start));
    return out;
}

//! Splits "[group.]NAME;PARAM=V;BARE:value". The first colon outside a quoted parameter
//! value ends the name part. None when there is no colon or no name.
std::optional<Property> splitProperty(const QString& line)
{
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(':') && !quoted) {
            colon = i;
            break;
        }
    }
    // Covers both refusals: -1 when no colon was found, 0 when nothing stands before it.
    if (colon <= 0)
        return std::nullopt;
    Property property;
    property.value = line.mid(colon + 1);
    const QString head = line.left(colon);
    // Semicolons inside quoted parameter values belong to the value.
    QStringList parts;
    QString current;
    quoted = false;
    for (const QChar c : head) {
        // Quotes switch the state and are dropped, so TYPE="a;b" stays one part and its value
        // reads a;b.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (c == QLatin1Char(';') && !quoted) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    parts.push_back(current);
    QString name = parts.front().trimmed();
    // "item1.TEL;TYPE=cell:+1" ends up as name TEL, one parameter TYPE with value cell, and value
    // "+1".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name = name.mid(dot + 1);
    if (name.isEmpty())
        return std::nullopt;
    property.name = name.toUpper();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            property.parameters.push_back({QString(), part.trimmed()});
        else
            property.parameters.push_back({part.left(eq).trimmed().toUpper(), part.mid(eq + 1).trimmed()});
    }
    return property;
}

//! Joins folded lines: a line that begins with a blank or a tab continues the one before
//! (without that blank). A quoted-printable value ending in "=" continues on the next line
//! whatever that line begins with. Whether a line is quoted-printable is decided once, when
//! its first colon arrives, so long chains of continuations cost linear time.
QStringList logicalLines(const QString& text)
{
    QStringList out;
    bool headerSeen = false;
    bool quotedPrintable = false;
    // Searches only the text added since the last look, starting at from, because what precedes it
    // is known to hold no colon. Once a colon is found both flags stay fixed until the next
    // logical line starts.
    auto look = [&](qsizetype from) {
        if (headerSeen)
            return;
        const qsizetype colon = out.back().indexOf(QLatin1Char(':'), from);
        if (colon < 0)
            return;
        headerSeen = true;
        quotedPrintable = QStringView(out.back()).left(colon).contains(QLatin1String("QUOTED-PRINTABLE"), Qt::CaseInsensitive);
    };
    for (const QString& raw : rawLines(text)) {
        const bool folded = !raw.isEmpty() && (raw.front() == QLatin1Char(' ') || raw.front() == QLatin1Char('\t'));
        // Must be tested before the fold, since a blank after a soft break is content.
        // "NOTE;QUOTED-PRINTABLE:a=" followed by " b" gives the value "a b"; the fold branch would
        // keep the "=" and drop the blank, giving "a=b".
        if (!out.isEmpty() && headerSeen && quotedPrintable && out.back().endsWith(QLatin1Char('='))) {
            out.back().chop(1);
            out.back().append(raw);
        } else if (!out.isEmpty() && folded) {
            const qsizetype from = out.back().size();
            out.back().append(QStringView(raw).mid(1));
            look(from);
        } else {
            out.push_back(raw);
            headerSeen = false;
            quotedPrintable = false;
            look(0);
        }
    }
    return out;
}

// Gives -1 for anything but a hex digit, so that the caller can test both digits before it uses
// them.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray decodeQuotedPrintable(const QString& value)
{
    // The encoded text is ASCII; any other character is kept as its UTF-8 bytes.
    const QByteArray in = value.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        // An "=" without two hex digits after it is copied unchanged. "=C3" gives 12 * 16 + 3 =
        // 195, and with "=A9" after it the two bytes form one UTF-8 character, which is why bytes
        // are collected here and decoded to text later.
        if (c == '=' && i + 2 < in.size() && hexValue(in.at(i + 1)) >= 0 && hexValue(in.at(i + 2)) >= 0) {
            out.append(static_cast<char>(hexValue(in.at(i + 1)) * 16 + hexValue(in.at(i + 2))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

// The first match wins. The name has to be passed in upper case, as splitProperty stores it; an
// absent parameter gives an empty string.
QString parameterValue(const std::vector<Parameter>& parameters, QLatin1String name)
{
    for (const auto& p : parameters)
        if (p.name == name)
            return p.value;
    return QString();
}

QString decodeBytes(const QByteArray& bytes, const QString& charset)
{
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid()) {
            QString decoded = decoder.decode(bytes);
            return decoded;
        }
    }
    return QString::fromUtf8(bytes);
}

//! The value with its transfer encoding and charset undone.
QString decodedValue(const Property& property)
{
    const QString charset = parameterValue(property.parameters, QLatin1String("CHARSET"));
    if (isQuotedPrintable(property.parameters))
        return decodeBytes(decodeQuotedPrintable(property.value), charset);
    const QString encoding = parameterValue(property.parameters, QLatin1String("ENCODING"));
    if (encoding.compare(QLatin1String("BASE64"), Qt::CaseInsensitive) == 0
        || encoding.compare(QLatin1String("B"), Qt::CaseInsensitive) == 0)
        return decodeBytes(QByteArray::fromBase64(property.value.toLatin1()), charset);
    // CHARSET plays no part for a plain value: it was already text when it reached the parser, and
    // there are no bytes left to decode.
    return property.value;
}

//! Undoes the text escapes ("\\n", "\\,", "\\;", "\\\\"); a lone backslash stays.
QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        // Consumes the character after the backslash too, so an escaped backslash followed by "n"
        // gives a backslash and an "n", not a line break.
        const QChar next = text.at(++i);
        if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            out.append(QLatin1Char('\n'));
        else if (next == QLatin1Char(',') || next == QLatin1Char(';') || next == QLatin1Char('\\'))
            out.append(next);
        else {
            out.append(c);
            out.append(next);
        }
    }
    return out;
}

//! The components of a structured value, split at semicolons that are not escaped.
QStringList components(const QString& value)
{
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Steps over the escaped character so that "\;" does not split. Escapes are undone per
        // component afterwards: "Doe;Ann\;Marie" gives "Doe" and "Ann;Marie".
        if (value.at(i) == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (value.at(i) == QLatin1Char(';')) {
            out.push_back(unescape(QStringView(value).mid(start, i - start)));
            start = i + 1;
        }
    }
    // The rest after the last semicolon is added even when empty, so the list has at least one
    // entry.
    out.push_back(unescape(QStringView(value).mid(start)));
    return out;
}

//! N is "family;given;additional;prefixes;suffixes"; shown as prefixes given additional
//! family suffixes.
QString nameFromParts(const QString& value)
{
    const QStringList parts = components(value);
    QStringList shown;
    // "Doe;John;Q.;Dr.;Jr." is shown as "Dr. John Q. Doe Jr.". A shorter N is fine: missing and
    // blank components are left out and leave no double blanks.
    for (const int index : {3, 1, 2, 0, 4}) {
        if (index < parts.size()) {
            const QString part = parts.at(index).trimmed();
            if (!part.isEmpty())
                shown.push_back(part);
        }
    }
    return shown.join(QLatin1Char(' '));
}

// The scheme is matched in either case, so "TEL:+1" and "tel:+1" both become "+1"; a value without
// it is returned unchanged.
QString withoutScheme(const QString& value, QLatin1String scheme)
{
    return value.startsWith(scheme, Qt::CaseInsensitive) ? value.mid(scheme.size()) : value;
}

} // namespace

// An empty current means the scan is outside a card, and nested counts the embedded cards open
// inside the current one. The two name candidates are held apart from the contact until its END,
// because FN and N may come in either order.
std::vector<VCardContact> parseVCards(const QString& text)
{
    std::vector<VCardContact> out;
    std::optional<VCardContact> current;
    std::optional<QString> formattedName;
    std::optional<QString> structuredName;
    int nested = 0;
    for (const QString& line : logicalLines(text)) {
        const auto property = splitProperty(line);
        if (!property)
            continue;
        const bool isCardValue = property->value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0;
        if (property->name == QLatin1String("BEGIN") && isCardValue) {
            if (current) {
                ++nested; // an embedded card (2.1 AGENT) is not a contact of its own
                continue;
            }
            current.emplace();
            formattedName.reset();
            structuredName.reset();
            continue;
        }
        if (!current)
            continue;
        if (property->name == QLatin1String("END") && isCardValue) {
            // An inner END closes only the inner card; the outer contact stays open and goes on
            // collecting.
            if (nested > 0) {
                --nested;
                continue;
            }
            const bool hasFormatted = formattedName && !formattedName->trimmed().isEmpty();
            // The trimmed copy serves only the test for blankness; the name itself is stored with
            // its blanks.
            current->displayName = hasFormatted ? *formattedName : structuredName.value_or(QString());
            out.push_back(std::move(*current));
            current.reset();
            continue;
        }
        // Keeps the phones, e-mails and names of an embedded card out of the contact around it.
        if (nested > 0)
            continue;
        const QString value = decodedValue(*property);
        if (property->name == QLatin1String("FN")) {
            // The first FN that is not blank wins; a blank one may still be replaced by a later
            // one. For N the first line counts, even if it yields an empty name.
            if (!formattedName || formattedName->trimmed().isEmpty())
                formattedName = unescape(value);
        } else if (property->name == QLatin1String("N")) {
            if (!structuredName)
                structuredName = nameFromParts(value);
        } else if (property->name == QLatin1String("TEL")) {
            current->phones.push_back(withoutScheme(unescape(value), QLatin1String("tel:")));
        } else if (property->name == QLatin1String("EMAIL")) {
            current->emails.push_back(withoutScheme(unescape(value), QLatin1String("mailto:")));
        }
    }
    return out;
}

} // namespace pellum::chat
