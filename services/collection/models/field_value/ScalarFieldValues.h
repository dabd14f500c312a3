#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldValue.h"

namespace pellum::collection {

//! \brief A number with an optional unit id of the workspace's reference data.
class NumberFieldValue final : public FieldValue
{
public:
    NumberFieldValue(Common common, double number, std::optional<QString> unitId);

    double number() const { return m_number; }
    const std::optional<QString>& unitId() const { return m_unitId; }
    //! The stored unit, when the reference data knows it.
    std::optional<Unit> unit(const CollectionEnvironment& environment) const;

    //! "number", "unit" only for a unit \a environment knows, "value": the general form and
    //! that unit's symbol after a blank.
    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;

private:
    double m_number;
    std::optional<QString> m_unitId;
};

//! \brief An amount in a currency; only the amount is matched.
class PriceValue final : public FieldValue
{
public:
    PriceValue(Common common, double amount, QString currency);

    double amount() const { return m_amount; }
    const QString& currency() const { return m_currency; }

    //! What stands before the amount on screen: the field's prefix (empty when missing)
    //! while it names the value's currency, or while either is blank; else the value's own
    //! currency, as its symbol when \a environment knows one, otherwise as its code and a
    //! blank. A prefix names a currency when it is its code in any case, its symbol in
    //! \a environment or a symbol the system's locales write for it.
    QString currencyBefore(const CollectionEnvironment& environment) const;

    //! "number", "currency", "value": "EUR 12.50".
    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;

private:
    double m_amount;
    QString m_currency;
};

class BooleanValue final : public FieldValue
{
public:
    BooleanValue(Common common, bool flag);
    bool flag() const { return m_flag; }

    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;

private:
    bool m_flag;
};

//! \brief An instant; the field's date type says whether the time of day counts.
class DateFieldValue final : public FieldValue
{
public:
    DateFieldValue(Common common, utils::Instant date);
    utils::Instant date() const { return m_date; }

    //! "date" in UTC, "value": the local day as dd/MM/yyyy.
    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

protected:
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;

private:
    utils::Instant m_date;
};

//! \brief A place: coordinates, an address and optionally the viewport that frames it.
class LocationValue final : public FieldValue
{
public:
    LocationValue(Common common, double latitude, double longitude, QString address, Json viewport);

    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    const QString& address() const { return m_address; }
    //! {"northeast": {"lat", "lng"}, "southwest": {...}}; null when unset.
    const Json& viewport() const { return *m_viewport; }

    Json toRemoteJson(const CollectionEnvironment& environment) const override;
    SqlCondition filterExpression() const override;
    Json toLlmValue(const CollectionEnvironment& environment) const override;
    QString display(const CollectionEnvironment& environment) const override;
    QString summary(const CollectionEnvironment& environment) const override;

    //! {"latitude", "longitude", "address", "viewport" when set}: the `json` column.
    Json storedJson() const;
    //! The viewport as the place search writes it: corners "northeast" (or "high") and
    //! "southwest" (or "low"), each with "lat"/"latitude" and "lng"/"longitude".
    static Json readViewport(const Json* json);

protected:
    void writeColumns(database::ChangeSet& row, const CollectionEnvironment& environment) const override;
    bool sameData(const FieldValue& other) const override;
    std::size_t dataHash() const override;
    std::shared_ptr<FieldValue> withCommon(Common common) const override;

private:
    double m_latitude;
    double m_longitude;
    QString m_address;
    std::shared_ptr<const Json> m_viewport;
};

} // namespace pellum::collection
