#pragma once

#include "services/collection/models/FieldValue.h"

#include <QtCore/QStringList>

#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief A condition on one field of a collection's records, held in memory only.
//! Filters share the value type so that filter lists and value lists are one kind of
//! list; they have no backend or database form ("Filter only").
class FieldFilter : public FieldValue
{
public:
    //! StateError "Filter only".
    Json toRemoteJson(const CollectionEnvironment& environment) const final;

protected:
    using FieldValue::FieldValue;
    //! StateError "Filter only": a filter is never stored.
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const final;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;
};

//! The members of a filter made for \a field: entity "filter_<field uid>" unless given.
FieldValue::Common filterCommon(const SchemaFieldPtr& field, std::optional<QString> entity = std::nullopt);

class TextFieldFilter final : public FieldFilter
{
public:
    TextFieldFilter(Common common, std::optional<QString> equals, std::optional<QString> contains);
    const std::optional<QString>& equals() const { return m_equals; }
    const std::optional<QString>& contains() const { return m_contains; }
    //! contains (even empty): case-folded containment with LIKE wildcards escaped; else
    //! equals; else the field alone.
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

private:
    std::optional<QString> m_equals;
    std::optional<QString> m_contains;
};

//! \brief equals, else min and max, else min, else max; numbers and prices alike, the
//! currency ignored.
class QuantityFieldFilter : public FieldFilter
{
public:
    std::optional<double> equals() const { return m_equals; }
    std::optional<double> min() const { return m_min; }
    std::optional<double> max() const { return m_max; }
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    QuantityFieldFilter(Common common, std::optional<double> equals, std::optional<double> min, std::optional<double> max);
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

private:
    std::optional<double> m_equals;
    std::optional<double> m_min;
    std::optional<double> m_max;
};

class NumberFieldFilter final : public QuantityFieldFilter
{
public:
    NumberFieldFilter(Common common, std::optional<double> equals, std::optional<double> min, std::optional<double> max);
};

class PriceFieldFilter final : public QuantityFieldFilter
{
public:
    PriceFieldFilter(Common common, std::optional<double> equals, std::optional<double> min, std::optional<double> max);
};

class BooleanFieldFilter final : public FieldFilter
{
public:
    BooleanFieldFilter(Common common, std::optional<bool> equals);
    std::optional<bool> equals() const { return m_equals; }
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

private:
    std::optional<bool> m_equals;
};

//! \brief One stored uid: any of a list (preferred when not empty), else exactly one.
class OneOfFieldFilter : public FieldFilter
{
public:
    const std::optional<QString>& equals() const { return m_equals; }
    const std::optional<QStringList>& hasAny() const { return m_hasAny; }
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    OneOfFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny);
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

    std::optional<QString> m_equals;
    std::optional<QStringList> m_hasAny;
};

class SelectFieldFilter final : public OneOfFieldFilter
{
public:
    SelectFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny);
};

//! \brief Its any-of list is always present, empty by default.
class StatusFieldFilter final : public OneOfFieldFilter
{
public:
    StatusFieldFilter(Common common, std::optional<QString> equals, QStringList hasAny = {});
};

class ContactFieldFilter final : public OneOfFieldFilter
{
public:
    ContactFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny);
};

class PersonFieldFilter final : public OneOfFieldFilter
{
public:
    PersonFieldFilter(Common common, std::optional<QString> equals, std::optional<QStringList> hasAny);
};

//! \brief A stored list: holding all of one list and/or any of another.
class ManyOfFieldFilter : public FieldFilter
{
public:
    const std::optional<QStringList>& hasAny() const { return m_hasAny; }
    const std::optional<QStringList>& hasAll() const { return m_hasAll; }
    //! (all of hasAll) AND (any of hasAny), each part only when its list is not empty.
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    ManyOfFieldFilter(Common common, std::optional<QStringList> hasAny, std::optional<QStringList> hasAll);
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

private:
    std::optional<QStringList> m_hasAny;
    std::optional<QStringList> m_hasAll;
};

class MultiSelectFieldFilter final : public ManyOfFieldFilter
{
public:
    MultiSelectFieldFilter(Common common, std::optional<QStringList> hasAny, std::optional<QStringList> hasAll);
};

class MultiContactFieldFilter final : public ManyOfFieldFilter
{
public:
    MultiContactFieldFilter(Common common, std::optional<QStringList> hasAny, std::optional<QStringList> hasAll);
};

class MultiPersonFieldFilter final : public ManyOfFieldFilter
{
public:
    MultiPersonFieldFilter(Common common, std::optional<QStringList> hasAny, std::optional<QStringList> hasAll);
};

//! \brief Inclusive bounds in local time.
class DateFieldFilter final : public FieldFilter
{
public:
    DateFieldFilter(Common common, std::optional<utils::Instant> start, std::optional<utils::Instant> end);

    //! The bounds of the model's texts: "yyyy-MM-dd" (on a datetime field the end covers
    //! the whole day), else "yyyy-MM-dd HH:mm:ss", else "yyyy-MM-dd HH:mm", local time,
    //! a "T" read as a blank. ArgumentError "Give a start, an end, or both." or
    //! "start X is after end Y."; FormatError for a bound that does not parse.
    static std::shared_ptr<const DateFieldFilter> fromBounds(const SchemaFieldPtr& field, const QString& entity,
                                                             const std::optional<QString>& start,
                                                             const std::optional<QString>& end);

    const std::optional<utils::Instant>& start() const { return m_start; }
    const std::optional<utils::Instant>& end() const { return m_end; }
    //! Both bounds set and together one whole local day.
    bool isSingleDay() const;
    //! \a start at local midnight, \a end equal to it or 23:59:59.999 of that day.
    static bool isWholeDay(utils::Instant start, utils::Instant end);

    SqlCondition filterExpression() const override;

    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;
    //! The condition on the record row itself for the record-time fields: `created_at`,
    //! or for "updated_time" the later of `updated_at` and `created_at`.
    SqlCondition recordTimeCondition() const;

protected:
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

private:
    std::optional<utils::Instant> m_start;
    std::optional<utils::Instant> m_end;
};

//! \brief Within about 10 km of a point.
class LocationFieldFilter final : public FieldFilter
{
public:
    LocationFieldFilter(Common common, double lat, double lng, QString address);
    double lat() const { return m_lat; }
    double lng() const { return m_lng; }
    const QString& address() const { return m_address; }
    //! A box of 10/111 degrees of latitude either way and 10/(111 cos lat) of longitude.
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;

private:
    double m_lat;
    double m_lng;
    QString m_address;
};

//! \a text with "\", "%" and "_" escaped for LIKE ... ESCAPE '\'.
QString escapeLike(const QString& text);

} // namespace pellum::collection
