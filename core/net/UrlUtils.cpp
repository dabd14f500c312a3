/*
 * Finds e-mail addresses, telephone numbers and web links in free text, and derives display forms
 * and hosts from links. extractUrls() hands the text to an Extraction, whose five pattern passes
 * share one bit per code unit that marks text already taken. The matches are then sorted by start
 * and thinned until none overlap. The order of the passes helps decide which kind a stretch of
 * text becomes, so moving one can change the results. Previews and the private-host test are
 * passed on to other classes.
 */
#include "core/net/UrlUtils.h"

#include "core/net/AddressPolicy.h"
#include "core/net/LinkPreviewFetcher.h"
#include "core/net/TopLevelDomains.h"

#include <QtCore/QBitArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>

#include <algorithm>
#include <array>

namespace pellum::net {

namespace {

// PCRE2's \s is ASCII-only here, while links are written in text that uses the wider
// white space set of the scripting-language patterns these were written for.
#define PELLUM_SPACE "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"

// The classes spell out both cases instead of using the case-insensitive option: with
// UTF matching that option lets signs such as U+212A KELVIN SIGN match a Latin letter.
const char* const kEmailPattern =
    "(?<![a-zA-Z0-9._%+\\-])[a-zA-Z0-9._%+\\-]{1,64}@[a-zA-Z0-9\\-]{1,63}"
    "(?:\\.[a-zA-Z0-9\\-]{1,63})*\\.[a-zA-Z]{2,63}(?![a-zA-Z0-9._%+\\-@])";
// The digit checks at both ends keep a number from being cut out of a longer run: twelve digits in
// a row give no match at all, because neither ten digits nor a leading 1 and ten more end where
// the run ends.
const char* const kPhonePattern =
    "(?<![0-9])(?:\\+?1[-." PELLUM_SPACE "]?)?\\(?[0-9]{3}\\)?[-." PELLUM_SPACE "]?[0-9]{3}[-." PELLUM_SPACE
    "]?[0-9]{4}(?![0-9])";
// Closing punctuation is allowed here because it can stand inside a link, so a match may run on
// into the sentence around it; webPass() strips the tail. The first character not listed, such as
// a space or a non-ASCII letter, ends the match.
const char* const kSchemeUrlPattern =
    "(?:[hH][tT][tT][pP][sS]?://|[fF][tT][pP]://)(?:[a-zA-Z0-9\\-._~:/?#\\[\\]@!$&'()*+,;=%]+)";
const char* const kWwwUrlPattern =
    "(?<![a-zA-Z0-9@])[wW][wW][wW]\\.[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?(?:\\.[a-zA-Z0-9\\-]+)+"
    "(?:[/?#][^" PELLUM_SPACE "<>\"'\\x{00}-\\x{1F}]*)?";
// The lookbehind stops a match from starting in the middle of a word, an address or a longer link.
// The lookahead wants white space, punctuation, a control character or the end of the text after
// it, so "name.org_x" yields nothing rather than "name.org".
const char* const kBareDomainPattern =
    "(?<![a-zA-Z0-9@/:.])([a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?"
    "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9\\-]{0,61}[a-zA-Z0-9])?)*\\.[a-zA-Z]{2,63})"
    "(?:[/?#][^" PELLUM_SPACE "<>\"'\\x{00}-\\x{1F}]*)?"
    "(?=[" PELLUM_SPACE ",.;!?:\"')\\]>\\x{00}-\\x{1F}]|\\z)";

#undef PELLUM_SPACE

// These values index the array in pattern(), so both must list the patterns in the same order.
enum Pattern { kEmail, kPhone, kSchemeUrl, kWwwUrl, kBareDomain };

const QRegularExpression& pattern(Pattern which)
{
    // Compiled once, on first use, and shared by every caller.
    static const std::array<QRegularExpression, 5> s_patterns = {
        QRegularExpression(QString::fromLatin1(kEmailPattern)),
        QRegularExpression(QString::fromLatin1(kPhonePattern)),
        QRegularExpression(QString::fromLatin1(kSchemeUrlPattern)),
        QRegularExpression(QString::fromLatin1(kWwwUrlPattern)),
        QRegularExpression(QString::fromLatin1(kBareDomainPattern)),
    };
    return s_patterns[which];
}

bool isTrailingPunctuation(QChar c)
{
    switch (c.unicode()) {
    case '.': case ',': case ';': case '!': case '?': case ':':
    case '\'': case '"': case ')': case ']': case '>':
        return true;
    default:
        return false;
    }
}

// Keeps the plus sign as well as the digits, since it marks an international number in a tel:
// link: "+1 (555) 010-0199" becomes "+15550100199".
QString phoneDigits(const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            digits.append(c);
    }
    return digits;
}

// Cuts at the first / ? or # before looking for the last dot, because a path can hold dots of its
// own: "Site.ORG/a.b" gives "org", where the uncut text would give "b". The result is lower-cased
// because the set of top-level domains is. Text without a dot comes back whole.
QString topLevelLabel(const QString& stripped)
{
    QString host = stripped;
    for (QChar cut : {u'/', u'?', u'#'}) {
        const qsizetype at = host.indexOf(cut);
        if (at >= 0)
            host.truncate(at);
    }
    return host.mid(host.lastIndexOf(u'.') + 1).toLower();
}

// One search over one text. It holds the text by reference, so the string must outlive the object.
// Call run() once and then result(); a second run() would meet the bits set by the first.
class Extraction
{
public:
    explicit Extraction(const QString& text) : m_text(text), m_consumed(int(text.size())) {}

    void run()
    {
        for (const auto& m : matches(kEmail)) {
            const QString raw = UrlUtils::stripTrailing(m.captured());
            if (!raw.isEmpty())
                add(raw, QStringLiteral("mailto:") + raw, m.capturedStart(), UrlType::email);
        }
        // Runs after the e-mail pass so that an address whose local part is ten digits isn't
        // reported as a telephone number too: its first digit is already marked.
        for (const auto& m : matches(kPhone)) {
            if (isConsumed(m.capturedStart()))
                continue;
            const QString raw = m.captured().trimmed();
            if (!raw.isEmpty())
                add(raw, QStringLiteral("tel:") + phoneDigits(raw), m.capturedStart(), UrlType::phone,
                    m.capturedEnd());
        }
        webPass(kSchemeUrl, QString(), 1);
        webPass(kWwwUrl, QStringLiteral("https://"), 1);
        webPass(kBareDomain, QStringLiteral("https://"), 4);
    }

    QList<UrlMatch> result()
    {
        // The passes append kind by kind, not in text order, while deduplicateOverlaps() relies on
        // ascending starts.
        std::stable_sort(m_items.begin(), m_items.end(),
                         [](const UrlMatch& a, const UrlMatch& b) { return a.start < b.start; });
        return UrlUtils::deduplicateOverlaps(m_items);
    }

private:
    // Each pass searches the whole text, not just what is still free, so lookbehinds see the real
    // preceding characters. Callers drop the taken matches afterwards.
    QList<QRegularExpressionMatch> matches(Pattern source) const
    {
        QList<QRegularExpressionMatch> all;
        auto it = pattern(source).globalMatch(m_text);
        while (it.hasNext())
            all.push_back(it.next());
        return all;
    }

    void webPass(Pattern source, const QString& hrefPrefix, qsizetype minLength)
    {
        const bool bare = source == kBareDomain;
        for (const auto& m : matches(source)) {
            if (isConsumed(m.capturedStart()))
                continue;
            const QString raw = UrlUtils::stripTrailing(m.captured());
            if (raw.size() < minLength)
                continue;
            if (bare && !TopLevelDomains::contains(topLevelLabel(raw)))
                continue;
            // Stripping shortens only the end, so the captured start still fits the raw text.
            add(raw, hrefPrefix + raw, m.capturedStart(), UrlType::web);
        }
    }

    // Tests the first code unit only, so a match that starts in free text may still run over a
    // taken range. If a scheme fills units 0 to 6 and an e-mail address follows at 7, the e-mail
    // pass marks 7 onward, yet the link starting at 0 is added too. deduplicateOverlaps() then
    // keeps the link, which starts first, and drops the address.
    bool isConsumed(qsizetype at) const { return at < m_consumed.size() && m_consumed.testBit(int(at)); }

    // Without an explicit end the item ends after its raw text. For a match of 18 units at 0 that
    // lost a trailing comma, the end is 17 and the comma stays unmarked.
    void add(const QString& raw, const QString& href, qsizetype start, UrlType type, qsizetype end = -1)
    {
        if (end < 0)
            end = start + raw.size();
        m_items.push_back(UrlMatch{raw, href, start, end, type});
        for (qsizetype i = start; i < end && i < m_consumed.size(); ++i)
            m_consumed.setBit(int(i));
    }

    const QString& m_text;
    QBitArray m_consumed;
    QList<UrlMatch> m_items;
};

} // namespace

QString toString(UrlType type)
{
    switch (type) {
    case UrlType::web:
        return QStringLiteral("UrlType.web");
    case UrlType::email:
        return QStringLiteral("UrlType.email");
    case UrlType::phone:
        return QStringLiteral("UrlType.phone");
    }
    return QStringLiteral("UrlType.web");
}

QString toString(const UrlMatch& m)
{
    // All values go into one arg() call, which replaces the markers in a single pass, so a "%2"
    // inside the matched text is not taken for a marker.
    return QStringLiteral("UrlMatch(raw: %1\", href: %2\", [%3:%4], type: %5)")
        .arg(m.raw, m.href, QString::number(m.start), QString::number(m.end), toString(m.type));
}

QList<UrlMatch> UrlUtils::extractUrls(const QString& text)
{
    if (text.isEmpty())
        return {};
    Extraction extraction(text);
    extraction.run();
    return extraction.result();
}

// Filters the full result instead of running the web passes alone, because the e-mail and
// telephone passes take text that could otherwise be read as a link.
QList<UrlMatch> UrlUtils::extractWebUrls(const QString& text)
{
    QList<UrlMatch> web;
    for (const UrlMatch& m : extractUrls(text)) {
        if (m.type == UrlType::web)
            web.push_back(m);
    }
    return web;
}

Future<std::optional<LinkPreview>> UrlUtils::fetchPreview(const QString& url)
{
    return LinkPreviewFetcher::fetch(url);
}

QString UrlUtils::stripTrailing(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && isTrailingPunctuation(text.at(end - 1)))
        --end;
    return text.left(end);
}

QList<UrlMatch> UrlUtils::deduplicateOverlaps(const QList<UrlMatch>& sorted)
{
    QList<UrlMatch> kept;
    qsizetype mark = 0;
    for (const UrlMatch& m : sorted) {
        // An item may start exactly where the last one ended. Of [0:10], [5:12] and [10:15] the
        // first and third are kept; the dropped one doesn't move the mark.
        if (m.start >= mark) {
            kept.push_back(m);
            mark = m.end;
        }
    }
    return kept;
}

QString UrlUtils::sanitizeForDisplay(const QString& url)
{
    QString s = url.trimmed();
    for (const QString& prefix : {QStringLiteral("http://"), QStringLiteral("https://")}) {
        if (s.startsWith(prefix, Qt::CaseInsensitive)) {
            s.remove(0, prefix.size());
            break;
        }
    }
    for (const QString& prefix : {QStringLiteral("ftp://"), QStringLiteral("www.")}) {
        if (s.startsWith(prefix, Qt::CaseInsensitive))
            s.remove(0, prefix.size());
    }
    // A slash at the end of a query or fragment is part of its value, so it is kept there.
    // Otherwise one slash goes, also after a longer path.
    if (s.endsWith(u'/') && !s.contains(u'?') && !s.contains(u'#'))
        s.chop(1);
    return s;
}

std::optional<QString> UrlUtils::getDomain(const QString& url)
{
    QString s = url.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    // Without a scheme QUrl would read "name.org/a" as a path and report no host.
    if (!s.contains(QStringLiteral("://")))
        s.prepend(QStringLiteral("https://"));
    const QUrl parsed(s);
    if (!parsed.isValid())
        return std::nullopt;
    QString host = parsed.host().toLower();
    if (host.startsWith(QStringLiteral("www.")))
        host.remove(0, 4);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

bool UrlUtils::isPrivateHost(const QString& host)
{
    return AddressPolicy::isPrivateHostText(host);
}

} // namespace pellum::net
