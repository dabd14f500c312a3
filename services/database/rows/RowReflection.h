#pragma once

#include "services/database/rows/ColumnCodecs.h"
#include "services/database/Row.h"

#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

//! \file
//! The mechanical members every row class shares, written once over each row class's
//! list of fields: reading from a result row, the column map for writes, the JSON and
//! text forms and the hash. A row class declares
//!   static constexpr const char* kClassName;
//!   static const TableInfo& info();
//!   static const auto& fields();   // a tuple of field(...) descriptors in column order

namespace pellum::database {

//! \brief What a table is beyond its columns.
struct TableInfo
{
    std::string sqlName;
    std::vector<std::string> primaryKey;
    std::vector<std::vector<std::string>> uniqueKeys;
    //! Field names an insert must carry ("roomId").
    std::vector<std::string> requiredOnInsert;
};

//! \brief One field of a row class: its member, its SQL column and its field name.
template<class Row, class Codec>
struct Field
{
    using Type = typename Codec::T;
    using C = Codec;
    Type Row::*member;
    const char* column;
    const char* name;
    static constexpr bool kNullable = codecs::isNullable<Codec>();
};

template<class Codec, class Row>
constexpr Field<Row, Codec> field(typename Codec::T Row::*member, const char* column, const char* name)
{
    return {member, column, name};
}

namespace rows {

template<class Row, class F>
void forEachField(F&& f)
{
    std::apply([&](const auto&... field) { (f(field), ...); }, Row::fields());
}

template<class Row>
constexpr std::size_t fieldCount()
{
    return std::tuple_size_v<std::decay_t<decltype(Row::fields())>>;
}

//! Throws FormatError: a NOT NULL column held NULL.
[[noreturn]] void throwNullValue(const std::string& table, const std::string& column);

//! Builds a row from \a row, reading each column as `<prefix>.<column>` when a prefix is
//! given. A missing column is an ArgumentError; NULL in a NOT NULL column a FormatError.
template<class Row>
Row fromRow(const database::Row& row, const std::string& prefix = {})
{
    Row out{};
    forEachField<Row>([&](const auto& f) {
        const std::string key = prefix.empty() ? std::string(f.column) : prefix + "." + f.column;
        const auto& value = row.at(key);
        if (!std::decay_t<decltype(f)>::kNullable && value.isNull())
            throwNullValue(Row::info().sqlName, f.column);
        out.*(f.member) = std::decay_t<decltype(f)>::C::fromValue(value);
    });
    return out;
}

//! The column map of a write: every NOT NULL column, and each nullable one that holds a
//! value (so that an absent value takes the column's default).
template<class Row>
std::vector<std::pair<std::string, Value>> toColumns(const Row& row)
{
    std::vector<std::pair<std::string, Value>> out;
    forEachField<Row>([&](const auto& f) {
        auto value = std::decay_t<decltype(f)>::C::toValue(row.*(f.member));
        if (!std::decay_t<decltype(f)>::kNullable || !value.isNull())
            out.emplace_back(f.column, std::move(value));
    });
    return out;
}

template<class Row>
QJsonObject toJson(const Row& row)
{
    QJsonObject out;
    forEachField<Row>([&](const auto& f) {
        out.insert(QLatin1String(f.name), std::decay_t<decltype(f)>::C::toJson(row.*(f.member)));
    });
    return out;
}

//! "ChatRoomRow(roomId: !a:hs, version: null, ...)".
template<class Row>
QString toString(const Row& row)
{
    QString out = QLatin1String(Row::kClassName) + QLatin1Char('(');
    bool first = true;
    forEachField<Row>([&](const auto& f) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(f.name) + QStringLiteral(": ") + std::decay_t<decltype(f)>::C::toText(row.*(f.member));
    });
    return out + QLatin1Char(')');
}

template<class Row>
std::size_t hash(const Row& row)
{
    std::size_t seed = 0;
    forEachField<Row>([&](const auto& f) {
        seed = codecs::combine(seed, std::decay_t<decltype(f)>::C::hash(row.*(f.member)));
    });
    return seed;
}

template<class Row>
std::vector<std::string> columnNames()
{
    std::vector<std::string> out;
    forEachField<Row>([&](const auto& f) { out.emplace_back(f.column); });
    return out;
}

} // namespace rows

} // namespace pellum::database
