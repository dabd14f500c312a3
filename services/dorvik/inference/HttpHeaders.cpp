/*
 * Keeps header fields in a plain list that is searched from the front. Constructor and setAll both
 * go through set, which holds each name to one entry whatever its letter case.
 */
#include "services/dorvik/inference/HttpHeaders.h"

#include <algorithm>

namespace pellum::dorvik {

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields)
{
    for (const auto& [name, value] : fields)
        set(name, value);
}

void HttpHeaders::set(const QString& name, const QString& value)
{
    for (auto& field : m_fields) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            // Only the value changes: after "Accept", setting "accept" keeps the first spelling
            // and place.
            field.second = value;
            return;
        }
    }
    m_fields.emplace_back(name, value);
}

void HttpHeaders::setAll(const HttpHeaders& other)
{
    for (const auto& [name, value] : other.m_fields)
        set(name, value);
}

// Returns a copy, so later changes to the headers do not affect it.
std::optional<QString> HttpHeaders::value(const QString& name) const
{
    for (const auto& field : m_fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return std::nullopt;
}

void HttpHeaders::remove(const QString& name)
{
    std::erase_if(m_fields, [&](const Field& f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace pellum::dorvik
