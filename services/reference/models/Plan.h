#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::reference {

//! \brief One priced variant of a plan of the backend's plan catalogue.
struct PlanItem
{
    QString id;
    QString planId;
    std::int64_t countryId = 0;
    int durationDays = 0;
    double pricePerUser = 0;
    std::optional<double> baseDiscountPct;
    double basePricePerUser = 0;
    bool isActive = true;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    bool isTrial = false;
    bool isDefaultTrial = false;

    //! A backend row. Texts, booleans and integers are required with their JSON types
    //! ("country_id" may also be a decimal text: "42" and 42 are the same); the prices take
    //! any number; "base_discount_pct" and "updated_at" may be absent or null. Times are
    //! held in local time. FormatError for anything else.
    static PlanItem fromJson(const QJsonObject& json);

    bool operator==(const PlanItem& other) const;
    //! "PlanItem(id: i, planId: p, durationDays: 14, pricePerUser: 0)".
    QString toString() const;
};

//! \brief One plan of the backend's plan catalogue, with the variants the backend nests
//! in its row (none when read from the local table).
struct Plan
{
    QString id;
    QString identifier;
    QString name;
    bool isActive = true;
    int gracePeriodDays = 0;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;
    QString description;
    //! The feature map as the backend sends it.
    QJsonObject features;
    std::vector<PlanItem> planItem;

    //! A backend row read like an item's; "plan_item" is a list of item rows and
    //! "features" an object, each absent or null for none.
    static Plan fromJson(const QJsonObject& json);

    //! Every field but the items.
    bool operator==(const Plan& other) const;
    //! "Plan(id: p, identifier: team, name: Team, isActive: true)".
    QString toString() const;
};

std::size_t qHash(const Plan& plan, std::size_t seed = 0) noexcept;
std::size_t qHash(const PlanItem& item, std::size_t seed = 0) noexcept;

} // namespace pellum::reference
