#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::database {
class ChangeSet;
class Row;
class Value;
} // namespace pellum::database

namespace pellum::collection {

struct CollectionEnvironment;
class FieldValue;
//! Values are immutable and shared; a changed value is a new one.
using FieldValuePtr = std::shared_ptr<const FieldValue>;

//! \brief A condition over the columns of collection_record_field_values, with the
//! values its placeholders bind to, in order. Outside input only ever travels as a
//! parameter.
struct SqlCondition
{
    std::string sql;
    std::vector<database::Value> params;

    SqlCondition();
    SqlCondition(std::string sql, std::vector<database::Value> params);
    SqlCondition(const SqlCondition&);
    SqlCondition(SqlCondition&&) noexcept;
    SqlCondition& operator=(const SqlCondition&);
    SqlCondition& operator=(SqlCondition&&) noexcept;
    ~SqlCondition();

    //! "a AND b" with the parameters of both, \a other's after this one's.
    SqlCondition& andAlso(const SqlCondition& other);
};

//! \brief One record's value of one schema field (or, for the filter kinds, a condition
//! on one field). Keyed by the record's uid and the field's uid in every form.
class FieldValue
{
public:
    //! The members every kind shares.
    struct Common
    {
        std::optional<std::int64_t> id;
        QString entity;
        SchemaFieldPtr field;
        utils::Instant createdAt{};
        std::optional<utils::Instant> updatedAt;
    };

    //! The members of a value made on this device now: no id, no update time.
    static Common fresh(const SchemaFieldPtr& field, const QString& entity);

    virtual ~FieldValue();
    FieldValue(const FieldValue&) = delete;
    FieldValue& operator=(const FieldValue&) = delete;

    const std::optional<std::int64_t>& id() const { return m_common.id; }
    const QString& entity() const { return m_common.entity; }
    const SchemaFieldPtr& field() const { return m_common.field; }
    const QString& fieldUid() const { return m_common.field->uid(); }
    utils::Instant createdAt() const { return m_common.createdAt; }
    const std::optional<utils::Instant>& updatedAt() const { return m_common.updatedAt; }
    const Common& common() const { return m_common; }

    //! The value of the kind of \a field from one backend value row: "id", "entity",
    //! "created_at", "updated_at", then the kind's keys of "value". The row's own "field"
    //! is not read. FormatError for a missing key or a wrong type.
    static FieldValuePtr fromRemoteJson(const Json& row, const SchemaFieldPtr& field);
    //! The value from one row of collection_record_field_values; FormatError when a
    //! column the kind needs is empty.
    static FieldValuePtr fromDb(const database::Row& row, const SchemaFieldPtr& field);
    //! As above, for a row of record \a entity (its "entity" column is not read again).
    static FieldValuePtr fromDb(const database::Row& row, const SchemaFieldPtr& field, QString entity);

    //! "field" first, then the kind's keys; a number keeps its unit only when
    //! \a environment knows it.
    virtual Json toRemoteJson(const CollectionEnvironment& environment) const = 0;
    //! The partial row to insert or update: `id` only when set, `entity`, `field`, the
    //! kind's columns, `created_at` and `updated_at`; no other column. The units come from
    //! \a environment, as in toRemoteJson().
    database::ChangeSet toDb(const CollectionEnvironment& environment) const;
    //! field = ? AND the kind's test.
    virtual SqlCondition filterExpression() const = 0;
    //! What the language model is shown of the value (or of the filter); contacts and
    //! members are named by \a environment, as in display().
    virtual Json toLlmValue(const CollectionEnvironment& environment) const = 0;
    //! The value as screens, exports and shares show it (for a filter, its chip text):
    //! contact and member names, units, numbers in the user's country and texts come from
    //! \a environment.
    virtual QString display(const CollectionEnvironment& environment) const = 0;
    //! One line of text: the field uid, then ": " and the value (for a filter, its
    //! conditions).
    virtual QString summary(const CollectionEnvironment& environment) const = 0;

    //! A copy with another update time; the original, which others may hold, keeps its own.
    FieldValuePtr withUpdatedAt(std::optional<utils::Instant> updatedAt) const;

    //! Same kind, entity and field uid, and equal data; id and times take no part.
    bool operator==(const FieldValue& other) const;
    std::size_t hash() const;
    //! "FieldValue(id: …, record: …, field: …)".
    QString toString() const;

protected:
    explicit FieldValue(Common common);

    //! The kind's own columns; a number's unit only when \a environment knows it.
    virtual void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const = 0;
    virtual bool sameData(const FieldValue& other) const = 0;
    virtual std::size_t dataHash() const = 0;
    virtual std::shared_ptr<FieldValue> withCommon(Common common) const = 0;

    //! {"field": uid}, to which the kinds add their keys.
    Json remoteHead() const;
    //! field = ?, bound to the field's uid.
    SqlCondition fieldCondition() const;

    Common m_common;
};

bool sameValues(const FieldValuePtr& a, const FieldValuePtr& b);

//! The shortest decimal that reads back to \a value, whole numbers with ".0", exponent
//! form from 1e21 up and below 1e-6 ("5.0", "2.5", "1e+21", "1e-7").
std::string generalNumberText(double value);

} // namespace pellum::collection
