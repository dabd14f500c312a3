/*
 * Reads the format rule of a text field from its written form and turns it into matching patterns
 * and a readable hint. parse is the one place that fills the kind, argument and domains, so an
 * argument and its domains are either both there or both missing, and the other methods rely on
 * that. Input that cannot be used gives none instead of an error.
 */
#include "services/collection/models/ValidationScheme.h"

#include <QtCore/QRegularExpression>

namespace pellum::collection {

namespace {

// The e-mail start as the model is given it; "[\w-\.]" is a valid class for the model's
// engine but an invalid range for PCRE2, so local checks read it as "[\w.\-]".
constexpr const char* kMailStart = "^[\\w-\\.]+@";
constexpr const char* kMailStartCheck = "^[\\w.\\-]+@";

std::string escapeLiteral(const QString& text)
{
    static const QString specials = QStringLiteral("\\^$.|?*+()[]{}");
    std::string out;
    for (QChar c : text) {
        if (specials.contains(c))
            out += '\\';
        out += QString(c).toStdString();
    }
    return out;
}

std::string escapedDomains(const QStringList& domains)
{
    std::string out;
    for (qsizetype i = 0; i < domains.size(); ++i) {
        if (i > 0)
            out += '|';
        out += escapeLiteral(domains[i]);
    }
    return out;
}

CheckingPattern mailPattern(const std::string& rest)
{
    return {kMailStart + rest, kMailStartCheck + rest};
}

} // namespace

std::optional<ValidationScheme> ValidationScheme::parse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // The first colon divides, so the argument may hold more of them: "reg:a:b" has the argument
    // "a:b".
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString kind = trimmed.left(colon).toLower();
    if (kind != QLatin1String("reg") && kind != QLatin1String("mail") && kind != QLatin1String("url"))
        return std::nullopt;
    ValidationScheme scheme;
    scheme.m_kind = kind;
    const QString argument = trimmed.mid(colon + 1);
    // An empty argument counts as none: "mail:" still parses, has no domains and takes the general
    // mail pattern in toRegExp.
    if (!argument.isEmpty()) {
        scheme.m_argument = argument;
        scheme.m_domains = argument.split(QLatin1Char('|'));
    }
    return scheme;
}

QString ValidationScheme::toFormatString() const
{
    return m_kind + QLatin1Char(':') + m_argument.value_or(QString());
}

std::optional<CheckingPattern> ValidationScheme::toRegExp() const
{
    if (m_kind == QLatin1String("reg")) {
        if (!m_argument || m_argument->size() > kMaxPatternLength)
            return std::nullopt;
        // Compiled only to learn whether it is a valid expression.
        if (!QRegularExpression(*m_argument).isValid())
            return std::nullopt;
        const std::string source = m_argument->toStdString();
        return CheckingPattern{source, source};
    }
    if (m_kind == QLatin1String("mail")) {
        if (m_domains.isEmpty())
            return mailPattern("([\\w-]+\\.)+[\\w-]{2,4}$");
        // The repeated leading labels may be absent or many, so with a.com allowed, mail on a.com
        // and on dept.a.com both match.
        return mailPattern("([\\w-]+\\.)*(" + escapedDomains(m_domains) + ")$");
    }
    if (m_domains.isEmpty())
        return CheckingPattern{"^https?://.*$", "^https?://.*$"};
    const std::string url = "^https?://(www\\.)?(" + escapedDomains(m_domains) + ")(/.*)?$";
    return CheckingPattern{url, url};
}

std::optional<QString> ValidationScheme::constraintDescription() const
{
    if (m_domains.isEmpty())
        return std::nullopt;
    if (m_kind == QLatin1String("mail"))
        return QStringLiteral("must be an email on ") + m_domains.join(QStringLiteral(" or "));
    if (m_kind == QLatin1String("url"))
        return QStringLiteral("must be a URL on ") + m_domains.join(QStringLiteral(" or "));
    // Only "reg" gets this far, and non-empty domains mean that parse stored an argument, so it is
    // read without a test.
    return QStringLiteral("must match pattern: ") + *m_argument;
}

} // namespace pellum::collection
