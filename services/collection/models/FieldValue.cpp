/*
 * Holds what all field values share: reading the common columns from remote JSON or a database
 * row, writing them back, and comparing and hashing. Both readers fill a Common and hand it to
 * valueread with the rest of the input; toDb takes the kind's own columns from writeColumns. It
 * also has the SQL condition type, which keeps text and parameters in step, and the number
 * formatter used for display.
 */
#include "services/collection/models/FieldValue.h"

#include "core/errors/Errors.h"
#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/field_value/FieldValueRead_p.h"
#include "services/database/Row.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"

#include <QtCore/QHashFunctions>

#include <charconv>
#include <cmath>
#include <typeinfo>

namespace pellum::collection {

// Defined here, where database::Value is a complete type, because copying and destroying the
// parameter vector needs that.
SqlCondition::SqlCondition() = default;
SqlCondition::SqlCondition(std::string s, std::vector<database::Value> p) : sql(std::move(s)), params(std::move(p)) {}
SqlCondition::SqlCondition(const SqlCondition&) = default;
SqlCondition::SqlCondition(SqlCondition&&) noexcept = default;
SqlCondition& SqlCondition::operator=(const SqlCondition&) = default;
SqlCondition& SqlCondition::operator=(SqlCondition&&) noexcept = default;
SqlCondition::~SqlCondition() = default;

SqlCondition& SqlCondition::andAlso(const SqlCondition& other)
{
    // No brackets are added, so a side that contains OR must bring its own. Parameters are
    // appended in the same order as the texts, which keeps each "?" matched to its value.
    sql = sql.empty() ? other.sql : sql + " AND " + other.sql;
    params.insert(params.end(), other.params.begin(), other.params.end());
    return *this;
}

FieldValue::FieldValue(Common common) : m_common(std::move(common)) {}

FieldValue::Common FieldValue::fresh(const SchemaFieldPtr& field, const QString& entity)
{
    Common common;
    common.entity = entity;
    common.field = field;
    common.createdAt = utils::nowInstant();
    return common;
}

FieldValue::~FieldValue() = default;

FieldValuePtr FieldValue::fromRemoteJson(const Json& row, const SchemaFieldPtr& field)
{
    jsonread::object(row, "A value row");
    Common common;
    common.id = jsonread::optionalInteger(row, "id");
    common.entity = jsonread::text(row, "entity");
    common.createdAt = jsonread::time(row, "created_at");
    common.updatedAt = jsonread::optionalTime(row, "updated_at");
    const Json* value = jsonread::optionalObject(row, "value");
    // A missing value is an error here, not an empty field value.
    if (!value)
        throw FormatError("\"value\" must be a JSON object");
    common.field = field;
    return valueread::fromRemote(std::move(common), *value);
}

FieldValuePtr FieldValue::fromDb(const database::Row& row, const SchemaFieldPtr& field)
{
    return fromDb(row, field, row.at("entity").toQString());
}

FieldValuePtr FieldValue::fromDb(const database::Row& row, const SchemaFieldPtr& field, QString entity)
{
    Common common;
    // A null id leaves common.id unset instead of reading as 0.
    if (const database::Value& id = row.at("id"); !id.isNull())
        common.id = id.toInt();
    common.entity = std::move(entity);
    common.field = field;
    common.createdAt = valueread::instantColumn(row.at("created_at"));
    if (const database::Value& updatedAt = row.at("updated_at"); !updatedAt.isNull())
        common.updatedAt = valueread::instantColumn(updatedAt);
    return valueread::fromDb(std::move(common), row);
}

database::ChangeSet FieldValue::toDb(const CollectionEnvironment& environment) const
{
    database::ChangeSet row;
    // An unset id is left out of the row altogether, whereas an unset updated_at is written as
    // null.
    if (m_common.id)
        row.set("id", *m_common.id);
    row.set("entity", m_common.entity);
    row.set("field", fieldUid());
    writeColumns(row, environment);
    row.set("created_at", valueread::instantToColumn(m_common.createdAt));
    row.set("updated_at",
            m_common.updatedAt ? database::Value(valueread::instantToColumn(*m_common.updatedAt)) : database::Value());
    return row;
}

FieldValuePtr FieldValue::withUpdatedAt(std::optional<utils::Instant> updatedAt) const
{
    // Works on a copy, so this object stays unchanged.
    Common common = m_common;
    common.updatedAt = updatedAt;
    return withCommon(std::move(common));
}

Json FieldValue::remoteHead() const
{
    Json out = Json::object();
    out["field"] = fieldUid().toStdString();
    return out;
}

SqlCondition FieldValue::fieldCondition() const
{
    return SqlCondition("field = ?", {database::Value(fieldUid())});
}

bool FieldValue::operator==(const FieldValue& other) const
{
    // The type test comes first, so sameData only ever sees a value of its own class. Id and
    // timestamps do not count: a saved and an unsaved value with the same data are equal.
    return typeid(*this) == typeid(other) && m_common.entity == other.m_common.entity
           && fieldUid() == other.fieldUid() && sameData(other);
}

std::size_t FieldValue::hash() const
{
    // Uses the same parts as operator==, so equal values hash alike provided dataHash agrees with
    // sameData.
    return qHashMulti(dataHash(), m_common.entity, fieldUid(), std::string(typeid(*this).name()));
}

QString FieldValue::toString() const
{
    return QStringLiteral("FieldValue(id: %1, record: %2, field: %3)")
        .arg(m_common.id ? QString::number(*m_common.id) : QStringLiteral("null"), m_common.entity, fieldUid());
}

bool sameValues(const FieldValuePtr& a, const FieldValuePtr& b)
{
    // Two nulls are the same; a null and a value are not.
    if (!a || !b)
        return a == b;
    return *a == *b;
}

std::string generalNumberText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Handled apart because zero keeps its sign in the text.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    // Without a precision, to_chars gives the shortest digits that read back as the same double.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string scientific(buffer, end);
    const bool negative = scientific[0] == '-';
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < ePos; ++i) {
        if (scientific[i] != '.')
            digits += scientific[i];
    }
    const int exponent = std::stoi(scientific.substr(ePos + 1));
    const int k = static_cast<int>(digits.size());
    // The value is now 0.DIGITS times ten to the power n: 1234.5 has digits "12345" and n = 4.
    const int n = exponent + 1;
    std::string out;
    if (k <= n && n <= 21) {
        // 1500 has digits "15" and n = 4, so two zeros are added: "1500.0".
        out = digits + std::string(std::size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, std::size_t(n)) + "." + digits.substr(std::size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.00025 has digits "25" and n = -3, which puts three zeros after the point.
        out = "0." + std::string(std::size_t(-n), '0') + digits;
    } else {
        // Very large or small values keep an exponent: 1e21 gives "1e+21" and 2.5e-7 gives
        // "2.5e-7".
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += "e";
        out += (n - 1) >= 0 ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return negative ? "-" + out : out;
}

} // namespace pellum::collection
