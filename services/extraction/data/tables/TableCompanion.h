#pragma once

#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::extraction {

//! \brief The values one insert or update writes into a table of app.sqlite, one per
//! column of the table's schema and the row id: a value is either absent (the column is
//! left to its default or untouched) or present, possibly as NULL.
class TableCompanion
{
public:
    //! The columns of \a table in app.sqlite's current schema; \a name heads the text form.
    TableCompanion(std::string name, const std::string& table);

    //! Present with \a value (Value() is NULL). ArgumentError for a column the table lacks.
    TableCompanion& set(const std::string& column, database::Value value);
    //! Absent again.
    TableCompanion& clear(const std::string& column);
    //! The value of \a column; none when absent.
    const std::optional<database::Value>& value(const std::string& column) const;
    bool isPresent(const std::string& column) const { return value(column).has_value(); }

    std::optional<std::int64_t> rowid;

    //! The present columns, in column order.
    database::ChangeSet toChangeSet() const;
    //! Before a write: FormatError "<column>: missing" for a required column (NOT NULL
    //! without a default) absent on an insert, and "<column>: …" for a present value that
    //! does not fit the column's type or nullability. Columns in \a unchecked (the JSON
    //! columns) are not looked at.
    void validate(bool inserting, const std::set<std::string>& unchecked) const;

    //! "<Name>(id: …, uid: …, …, rowid: …)"; an absent value shows as "absent".
    QString toString() const;
    bool operator==(const TableCompanion& other) const;

private:
    struct Column
    {
        std::string name;
        bool integer = false;
        bool nullable = true;
        bool required = false;
        std::optional<database::Value> value;
    };

    std::string m_name;
    std::vector<Column> m_columns;
};

} // namespace pellum::extraction
