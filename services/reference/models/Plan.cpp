/*
 * Parses the backend's plan catalogue: a Plan from its JSON row, and through PlanItem::fromJson
 * the item rows nested in it. Type errors are thrown as FormatError, so one bad nested item
 * rejects the whole plan. The rest gives both types equality, hashes and text forms. A plan's
 * items are left out of its equality and its hash alike, and the two have to stay matched in that.
 */
#include "services/reference/models/Plan.h"

#include "services/reference/models/RowReading.h"

#include "core/errors/Errors.h"
#include "services/user/models/RecordJson.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cmath>

namespace pellum::reference {

namespace recordjson = user::recordjson;
using namespace rowreading;

namespace {

// Marked noreturn, so callers need no return or else after it. The message names the key, as in:
// "features" must be an object. Starting from a std::string makes the plus signs join text, which
// two plain char pointers could not do.
[[noreturn]] void wrongType(const char* key, const char* expected)
{
    throw FormatError(std::string("\"") + key + "\" must be " + expected);
}

// Accepts the id as a number or as decimal text, so 42 and "42" give the same value. A missing
// key, null or a boolean is neither and throws.
std::int64_t readCountryId(const QJsonObject& json)
{
    const QJsonValue value = json.value(QLatin1String("country_id"));
    if (value.isString()) {
        bool ok = false;
        const qlonglong parsed = value.toString().toLongLong(&ok);
        // toLongLong returns 0 on failure, so only the flag separates a real "0" from text such as
        // "abc", "4.2" or an empty string.
        if (!ok)
            wrongType("country_id", "a decimal integer");
        return parsed;
    }
    if (!value.isDouble())
        wrongType("country_id", "an integer or its decimal text");
    const double whole = value.toDouble();
    // JSON numbers arrive as doubles, so wholeness is tested by value: 42.0 equals its floor and
    // passes, while 42.5 has the floor 42 and throws instead of being cut off.
    if (whole != std::floor(whole))
        wrongType("country_id", "an integer");
    return static_cast<std::int64_t>(whole);
}

} // namespace

PlanItem PlanItem::fromJson(const QJsonObject& json)
{
    PlanItem item;
    item.id = recordjson::text(json, "id");
    item.planId = recordjson::text(json, "plan_id");
    item.countryId = readCountryId(json);
    item.durationDays = wholeNumber(json, "duration_days");
    item.pricePerUser = number(json, "price_per_user");
    item.baseDiscountPct = optionalNumber(json, "base_discount_pct");
    item.basePricePerUser = number(json, "base_price_per_user");
    item.isActive = flag(json, "is_active");
    item.createdAt = recordjson::time(json, "created_at");
    item.updatedAt = recordjson::optionalTime(json, "updated_at");
    item.isTrial = flag(json, "is_trial");
    item.isDefaultTrial = flag(json, "is_default_trial");
    return item;
}

bool PlanItem::operator==(const PlanItem& other) const
{
    return id == other.id && planId == other.planId && countryId == other.countryId
        && durationDays == other.durationDays && pricePerUser == other.pricePerUser
        && baseDiscountPct == other.baseDiscountPct && basePricePerUser == other.basePricePerUser
        && isActive == other.isActive && createdAt == other.createdAt && updatedAt == other.updatedAt
        && isTrial == other.isTrial && isDefaultTrial == other.isDefaultTrial;
}

QString PlanItem::toString() const
{
    // The two ids fill %1 and %2 in one call, and each number then takes the lowest marker left.
    // The price is printed with at most six significant digits, so 1234567 shows as 1.23457e+06;
    // the text is not fit for reading exact prices back.
    return QStringLiteral("PlanItem(id: %1, planId: %2, durationDays: %3, pricePerUser: %4)")
        .arg(id, planId)
        .arg(durationDays)
        .arg(pricePerUser);
}

Plan Plan::fromJson(const QJsonObject& json)
{
    Plan plan;
    plan.id = recordjson::text(json, "id");
    plan.identifier = recordjson::text(json, "identifier");
    plan.name = recordjson::text(json, "name");
    plan.isActive = flag(json, "is_active");
    plan.gracePeriodDays = wholeNumber(json, "grace_period_days");
    plan.createdAt = recordjson::time(json, "created_at");
    plan.updatedAt = recordjson::optionalTime(json, "updated_at");
    plan.description = recordjson::text(json, "description");
    const QJsonValue features = json.value(QLatin1String("features"));
    if (features.isObject())
        plan.features = features.toObject();
    else if (!features.isUndefined() && !features.isNull())
        wrongType("features", "an object");
    const QJsonValue items = json.value(QLatin1String("plan_item"));
    if (items.isArray()) {
        // Items are appended in the order the backend lists them. The first element that is not an
        // object, or that PlanItem::fromJson refuses, ends the parsing by exception.
        for (const QJsonValue& item : items.toArray()) {
            if (!item.isObject())
                wrongType("plan_item", "a list of plan item objects");
            plan.planItem.push_back(PlanItem::fromJson(item.toObject()));
        }
    } else if (!items.isUndefined() && !items.isNull()) {
        wrongType("plan_item", "a list");
    }
    return plan;
}

bool Plan::operator==(const Plan& other) const
{
    return id == other.id && identifier == other.identifier && name == other.name && isActive == other.isActive
        && gracePeriodDays == other.gracePeriodDays && createdAt == other.createdAt && updatedAt == other.updatedAt
        && description == other.description && features == other.features;
}

QString Plan::toString() const
{
    return QStringLiteral("Plan(id: %1, identifier: %2, name: %3, isActive: %4)")
        .arg(id, identifier, name, isActive ? QStringLiteral("true") : QStringLiteral("false"));
}

// The items must stay out of this hash because operator== ignores them; otherwise two equal plans,
// one from the backend and one from the local table, could hash differently.
std::size_t qHash(const Plan& plan, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, plan.id);
    seed = combine(seed, plan.identifier);
    seed = combine(seed, plan.name);
    seed = combine(seed, plan.isActive);
    seed = combine(seed, plan.gracePeriodDays);
    seed = combine(seed, plan.createdAt.toMSecsSinceEpoch());
    seed = hashTime(seed, plan.updatedAt);
    seed = combine(seed, plan.description);
    // Key order of the text form is fixed, so equal maps give equal texts.
    return combine(seed, QJsonDocument(plan.features).toJson(QJsonDocument::Compact));
}

std::size_t qHash(const PlanItem& item, std::size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id);
    seed = combine(seed, item.planId);
    seed = combine(seed, item.countryId);
    seed = combine(seed, item.durationDays);
    seed = combine(seed, item.pricePerUser);
    // An absent discount takes the hash of -1, while a discount of 0 keeps its own. Equality
    // compares the optionals themselves, so a shared hash does no harm.
    seed = combine(seed, item.baseDiscountPct.value_or(-1.0));
    seed = combine(seed, item.basePricePerUser);
    seed = combine(seed, item.isActive);
    seed = combine(seed, item.createdAt.toMSecsSinceEpoch());
    seed = hashTime(seed, item.updatedAt);
    seed = combine(seed, item.isTrial);
    return combine(seed, item.isDefaultTrial);
}

} // namespace pellum::reference
