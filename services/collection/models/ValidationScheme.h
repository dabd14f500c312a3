#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <string>

namespace pellum::collection {

//! \brief A pattern written for the model's ECMAScript-style engine, with the form that
//! checks texts here. The two differ only where the fixed e-mail pattern uses a
//! character class ("[\w-\.]") that PCRE2 and std::regex refuse.
struct CheckingPattern
{
    std::string source;
    std::string check;

    bool operator==(const CheckingPattern& other) const = default;
};

//! \brief The format rule of a text field, written "kind:argument": "reg" (a regular
//! expression), "mail" (an e-mail address) or "url" (a web link), the argument being the
//! allowed domains joined with "|" for the last two.
class ValidationScheme
{
public:
    //! Longer "reg" arguments are not compiled and give no pattern.
    static constexpr int kMaxPatternLength = 1000;

    //! None for no text, blank text, text without ":" or a kind other than reg, mail or
    //! url. The kind is lower-cased but not trimmed again; the argument is kept raw.
    static std::optional<ValidationScheme> parse(const std::optional<QString>& text);

    const QString& kind() const { return m_kind; }
    const std::optional<QString>& argument() const { return m_argument; }
    //! The argument split on every "|" (entries untrimmed); empty without an argument.
    const QStringList& domains() const { return m_domains; }

    //! Kind, ":" and the argument.
    QString toFormatString() const;
    bool isEmail() const { return m_kind == QLatin1String("mail"); }
    bool isUrl() const { return m_kind == QLatin1String("url"); }
    bool hasConstraints() const { return !m_domains.isEmpty(); }

    //! The checking pattern; none for "reg" without an argument or with one that does not
    //! compile (or is longer than kMaxPatternLength).
    std::optional<CheckingPattern> toRegExp() const;
    //! "must be an email on a.com or b.org" and the like; none without domains.
    std::optional<QString> constraintDescription() const;

    bool operator==(const ValidationScheme& other) const = default;

private:
    QString m_kind;
    std::optional<QString> m_argument;
    QStringList m_domains;
};

} // namespace pellum::collection
