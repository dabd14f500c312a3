#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/database/data/ChangeSet.h"
#include "services/database/Row.h"
#include "services/database/Statement.h"
#include "services/database/Value.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction::columns {

//! The stored forms of the extraction tables: message times in epoch milliseconds,
//! every other time in whole seconds (both rounded toward negative infinity).

database::Value millis(utils::Instant time);
database::Value millis(const std::optional<utils::Instant>& time);
//! The UTC instant of stored milliseconds; std::out_of_range past the converter's range.
utils::Instant fromMillis(const database::Value& value);
std::optional<utils::Instant> optionalMillis(const database::Value& value);

database::Value seconds(utils::Instant time);
database::Value seconds(const std::optional<utils::Instant>& time);
utils::Instant fromSeconds(const database::Value& value);
std::optional<utils::Instant> optionalSeconds(const database::Value& value);

database::Value text(const std::optional<QString>& text);
std::optional<QString> optionalText(const database::Value& value);
database::Value integer(const std::optional<std::int64_t>& value);
std::optional<std::int64_t> optionalInteger(const database::Value& value);

//! \a values without repeats, in first-seen order.
std::vector<QString> distinct(const std::vector<QString>& values);
//! Consecutive slices of at most \a size: [0, size), [size, 2·size), …
std::vector<std::vector<QString>> batches(const std::vector<QString>& values, std::size_t size);
//! "(?, ?, ?)" for \a values, with the values appended to \a args.
std::string inList(const std::vector<QString>& values, std::vector<database::Value>& args);

//! \a values without its "id" column (an insert leaves it to its default, NULL).
database::ChangeSet withoutId(const database::ChangeSet& values);

//! Each row of \a rows through \a map.
template<typename T, typename Map>
std::vector<T> mapRows(const database::Rows& rows, Map map)
{
    std::vector<T> out;
    out.reserve(rows.size());
    for (const database::Row& row : rows)
        out.push_back(map(row));
    return out;
}

//! SELECT of the newest created_at and the newest updated_at of \a table.
database::Statement newestTimesStatement(const std::string& table);
//! The later of the two maxima that \a query (newestTimesStatement) gives: the update
//! time when it is strictly later, else the creation time; none when both are NULL.
Future<std::optional<utils::Instant>> newestOf(Future<database::Rows> query);

} // namespace pellum::extraction::columns
