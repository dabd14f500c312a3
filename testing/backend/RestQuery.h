#pragma once

#include "testing/backend/BackendSchema.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace SQLite {
class Statement;
}

namespace pellum::backend {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

//! A piece of SQL with its bound values; request text never enters `sql`.
struct SqlPart
{
    std::string sql;
    std::vector<SqlValue> binds;

    //! Becomes "(this) AND (other)".
    void andWith(const SqlPart& other);
};

//! One entry of a column list: "*", a column, or an embedded resource with its own list.
struct SelectItem
{
    std::string alias;
    std::string name;
    bool star = false;
    bool embed = false;
    std::string hint;
    std::vector<SelectItem> children;
};

//! Reading of the query language and its translation into SQL fragments. Every failure
//! is an HttpError in the API's shape.
namespace restquery {

//! How deep a column list may embed resources in resources. Every level runs a query per
//! row of the level above, so a chain that turns back on itself (records, their values,
//! the values' records, ...) multiplies the answer at each level; real clients embed one
//! or two levels.
inline constexpr std::size_t kDeepestEmbedding = 8;

//! Fails with PGRST100 for embeddings nested deeper than kDeepestEmbedding.
std::vector<SelectItem> parseSelect(const std::string& text);
//! \a opValue is what follows "column=": "eq.x", "in.(a,"b,c")", "is.null", ...
SqlPart filter(const TableInfo& table, const std::string& column, const std::string& opValue);
//! \a text is the value of an "or" or "and" (\a op) parameter: "(a.eq.1,b.gt.2)", with
//! nested groups "and(...)", "or(...)" and "not.and(...)" and double-quoted values.
SqlPart logicFilter(const TableInfo& table, const std::string& op, const std::string& text);
//! "col.asc.nullsfirst,col2.desc" as SQL (without ORDER BY).
std::string orderBy(const TableInfo& table, const std::string& text);

//! A filter text as the value stored in \a column would be.
SqlValue bindText(const ColumnInfo& column, const std::string& text);
//! A JSON value of a write, checked against the column type.
SqlValue bindJson(const TableInfo& table, const ColumnInfo& column, const nlohmann::json& value);
//! The stored value of column \a index of \a statement as JSON.
nlohmann::json readValue(SQLite::Statement& statement, int index, const ColumnInfo& column);
void bindAll(SQLite::Statement& statement, const std::vector<SqlValue>& binds);

const ColumnInfo& requireColumn(const TableInfo& table, const std::string& name);

} // namespace restquery

} // namespace pellum::backend
