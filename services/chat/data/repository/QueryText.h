#pragma once

#include "services/database/Row.h"
#include "services/database/Value.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pellum::chat::query {

//! How many ids one statement binds at most; longer lists run as several statements.
constexpr std::size_t kIdSlice = 500;

//! "?, ?, ?" for \a count values.
inline std::string placeholders(std::size_t count)
{
    std::string out;
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i)
        out += i == 0 ? "?" : ", ?";
    return out;
}

//! \a ids cut into consecutive slices of at most kIdSlice, in order.
template<class Id>
std::vector<std::vector<Id>> slices(const std::vector<Id>& ids, std::size_t size = kIdSlice)
{
    std::vector<std::vector<Id>> out;
    for (std::size_t i = 0; i < ids.size(); i += size)
        out.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(i),
                         ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + size)));
    return out;
}

//! The text in \a column of \a row, or nothing when it is NULL.
inline std::optional<QString> optText(const database::Row& row, const char* column)
{
    const auto& v = row.at(column);
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toQString());
}

//! The epoch milliseconds a time is stored as.
inline database::Value millis(const QDateTime& time)
{
    return database::Value(static_cast<std::int64_t>(time.toMSecsSinceEpoch()));
}

inline void appendTexts(std::vector<database::Value>& args, const std::vector<QString>& texts)
{
    for (const auto& text : texts)
        args.emplace_back(text);
}

//! The content types that reading and counting messages leave out.
constexpr const char* kNotNotice = "content_type NOT IN ('notice', 'actionNotice')";

} // namespace pellum::chat::query
