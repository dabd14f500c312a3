#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QString>

namespace pellum::net {

//! The kind of an item found in free text.
enum class UrlType { web, email, phone };

//! "UrlType." followed by the kind's name.
QString toString(UrlType type);

//! \brief One e-mail address, telephone number or web link found in a text.
//!
//! Positions are UTF-16 code-unit indexes into the searched text. Two matches are equal
//! when their raw text and start are equal.
struct UrlMatch
{
    QString raw;  //!< the matched text after trailing punctuation was stripped
    QString href; //!< the link to open
    qsizetype start = 0;
    qsizetype end = 0; //!< just past the item
    UrlType type = UrlType::web;

    friend bool operator==(const UrlMatch& a, const UrlMatch& b) { return a.raw == b.raw && a.start == b.start; }
};

//! "UrlMatch(raw: …", href: …", [start:end], type: UrlType.…)".
QString toString(const UrlMatch& match);

inline size_t qHash(const UrlMatch& match, size_t seed = 0) noexcept
{
    return qHashMulti(seed, match.raw, match.start);
}

} // namespace pellum::net
