// The catalogue records read from backend rows.
#include "core/errors/Errors.h"
#include "services/reference/models/CurrencyInfo.h"
#include "services/reference/models/Plan.h"
#include "services/reference/models/Unit.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace pellum::reference {
namespace {

// Text that does not parse yields an empty object instead of an error, so a literal used in a
// throw test must be valid JSON. Otherwise the throw comes from the missing fields and not from
// the field under test.
QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

constexpr const char* kUnit =
    R"({"id":"kg","unit_type_key":"mass","label":"Kilogram","symbol":"kg","conversion":1,"created_at":"2024-01-01T00:00:00Z","updated_at":null})";

TEST(ReferenceRecordsTest, UnitReadsItsRowAndComparesEveryField)
{
    const Unit unit = Unit::fromJson(object(kUnit));
    EXPECT_EQ(unit.id, QStringLiteral("kg"));
    EXPECT_EQ(unit.symbol, QStringLiteral("kg"));
    EXPECT_DOUBLE_EQ(unit.conversion, 1.0);
    // The time is converted to local on reading. The instant is checked separately in UTC, so the
    // test holds in whatever zone the machine runs.
    EXPECT_EQ(unit.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(unit.createdAt.toUTC(), QDateTime::fromString(QStringLiteral("2024-01-01T00:00:00Z"), Qt::ISODate));
    EXPECT_FALSE(unit.updatedAt);
    EXPECT_EQ(unit.toString(), QStringLiteral("Unit(id: kg, label: Kilogram, symbol: kg, unitTypeKey: mass)"));
    Unit same = Unit::fromJson(object(kUnit));
    EXPECT_EQ(unit, same);
    // Equal records must hash equal, or hashed containers would treat them as different keys.
    EXPECT_EQ(qHash(unit), qHash(same));
    same.conversion = 1.5;
    EXPECT_NE(unit, same);
    Unit notANumber = unit;
    // NaN is unequal to itself, so comparing the record with itself shows that conversion takes
    // part by plain floating-point comparison, with no shortcut for the same object.
    notANumber.conversion = std::nan("");
    EXPECT_NE(notANumber, notANumber);
    Unit bare = unit;
    bare.symbol.reset();
    EXPECT_EQ(bare.toString(), QStringLiteral("Unit(id: kg, label: Kilogram, symbol: null, unitTypeKey: mass)"));
}

TEST(ReferenceRecordsTest, MalformedRowsFailTheRead)
{
    // Each row breaks one thing: no id, conversion as text, no created_at, a time that does not
    // parse, a numeric label, a numeric symbol. The last shows that an optional field may be empty
    // but still throws on a wrong type.
    const char* const broken[] = {
        R"({"unit_type_key":"mass","label":"Kilogram","conversion":1,"created_at":"2024-01-01T00:00:00Z"})",
        R"({"id":"kg","unit_type_key":"mass","label":"Kilogram","conversion":"1","created_at":"2024-01-01T00:00:00Z"})",
        R"({"id":"kg","unit_type_key":"mass","label":"Kilogram","conversion":1})",
        R"({"id":"kg","unit_type_key":"mass","label":"Kilogram","conversion":1,"created_at":"yesterday"})",
        R"({"id":"kg","unit_type_key":"mass","label":7,"conversion":1,"created_at":"2024-01-01T00:00:00Z"})",
        R"({"id":"kg","unit_type_key":"mass","label":"Kilogram","symbol":3,"conversion":1,"created_at":"2024-01-01T00:00:00Z"})",
    };
    for (const char* row : broken)
        EXPECT_THROW(Unit::fromJson(object(row)), FormatError) << row;
    // A type without its base_unit_id is refused.
    EXPECT_THROW(UnitType::fromJson(object(R"({"key":"mass","label":"Mass","created_at":"2024-01-01T00:00:00Z"})")),
                 FormatError);
    // The outer row is complete here. The nested unit has only an id, and its failure fails the
    // whole type instead of dropping that unit.
    EXPECT_THROW(UnitType::fromJson(object(
                     R"({"key":"mass","label":"Mass","base_unit_id":"kg","created_at":"2024-01-01T00:00:00Z","units":[{"id":"g"}]})")),
                 FormatError);
    // The id must be a JSON number: "7" as text is not converted, unlike the country of a plan
    // item.
    EXPECT_THROW(CurrencyInfo::fromJson(object(
                     R"({"id":"7","code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro","created_at":"2024-01-01T00:00:00Z"})")),
                 FormatError);
    // The rate may be null, but a rate given as text throws and is not read as empty.
    EXPECT_THROW(CurrencyInfo::fromJson(object(
                     R"({"id":7,"code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro","usd_conversion_rate":"1.1","created_at":"2024-01-01T00:00:00Z"})")),
                 FormatError);
    EXPECT_THROW(CurrencyInfo::fromJson(object(
                     R"({"id":7,"code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro"})")),
                 FormatError);
}

TEST(ReferenceRecordsTest, UnitTypeCarriesItsUnitsButComparesWithoutThem)
{
    const UnitType type = UnitType::fromJson(object(
        R"({"key":"mass","label":"Mass","base_unit_id":"kg","created_at":"2024-01-01T00:00:00Z","updated_at":"2024-02-01T10:00:00.250Z","units":[)"
        R"({"id":"kg","unit_type_key":"mass","label":"Kilogram","symbol":"kg","conversion":1,"created_at":"2024-01-01T00:00:00Z","updated_at":null}]})"));
    ASSERT_EQ(type.units.size(), 1u);
    EXPECT_EQ(type.units[0].id, QStringLiteral("kg"));
    ASSERT_TRUE(type.updatedAt);
    // The fraction .250 must survive parsing. The remainder of the epoch milliseconds is 250 in
    // whatever zone the time is held.
    EXPECT_EQ(type.updatedAt->toMSecsSinceEpoch() % 1000, 250);
    // A null list of units reads as an empty one and does not throw.
    UnitType bare = UnitType::fromJson(object(
        R"({"key":"mass","label":"Mass","base_unit_id":"kg","created_at":"2024-01-01T00:00:00Z","updated_at":"2024-02-01T10:00:00.250Z","units":null})"));
    EXPECT_TRUE(bare.units.empty());
    // One side holds a unit and the other none, yet they are equal. The hash has to leave the
    // units out too, or equal types would hash apart.
    EXPECT_EQ(type, bare);
    EXPECT_EQ(qHash(type), qHash(bare));
    EXPECT_EQ(type.toString(), QStringLiteral("UnitType(key: mass, label: Mass, baseUnitId: kg)"));
    bare.baseUnitId = QStringLiteral("g");
    EXPECT_NE(type, bare);
}

TEST(ReferenceRecordsTest, CurrencyReadsItsRowWithAnOptionalRate)
{
    // The rate is written as the integer 1 and must still read as the double 1.0.
    const CurrencyInfo euro = CurrencyInfo::fromJson(object(
        R"({"id":7,"code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro","usd_conversion_rate":1,"created_at":"2024-01-01T00:00:00Z","updated_at":null})"));
    EXPECT_EQ(euro.id, 7);
    ASSERT_TRUE(euro.usdConversionRate);
    EXPECT_DOUBLE_EQ(*euro.usdConversionRate, 1.0);
    EXPECT_EQ(euro.toString(), QStringLiteral("CurrencyInfo(id: 7, code: DE, currencyCode: EUR)"));
    CurrencyInfo noRate = euro;
    noRate.usdConversionRate.reset();
    EXPECT_NE(euro, noRate);
    // This row has a null rate and no updated_at, while the first had a null updated_at. Being
    // equal to noRate shows that a missing and a null updated_at read alike.
    const CurrencyInfo read = CurrencyInfo::fromJson(object(
        R"({"id":7,"code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro","usd_conversion_rate":null,"created_at":"2024-01-01T00:00:00Z"})"));
    EXPECT_EQ(read, noRate);
    EXPECT_EQ(qHash(read), qHash(noRate));
}

// The marker %1 is replaced by raw JSON, so the caller supplies the quotes: "42" with its quotes
// makes a text country, a bare 42 makes a number.
constexpr const char* kItem =
    R"({"id":"i1","plan_id":"p1","country_id":%1,"duration_days":14,"price_per_user":0,"base_discount_pct":null,)"
    R"("base_price_per_user":12.5,"is_active":true,"created_at":"2024-01-01T00:00:00Z","is_trial":true,"is_default_trial":false})";

QJsonObject item(const char* countryId)
{
    // The temporary bytes live until the end of this full expression, and object() copies them
    // before parsing, so passing constData() is sound.
    return object(QString::fromLatin1(kItem).arg(QString::fromLatin1(countryId)).toUtf8().constData());
}

TEST(ReferenceRecordsTest, PlanItemReadsTheCountryFromTextOrNumber)
{
    const PlanItem fromText = PlanItem::fromJson(item(R"("42")"));
    const PlanItem fromNumber = PlanItem::fromJson(item("42"));
    EXPECT_EQ(fromText.countryId, 42);
    EXPECT_EQ(fromText, fromNumber);
    EXPECT_EQ(qHash(fromText), qHash(fromNumber));
    EXPECT_FALSE(fromText.baseDiscountPct);
    EXPECT_DOUBLE_EQ(fromText.basePricePerUser, 12.5);
    EXPECT_EQ(fromText.toString(), QStringLiteral("PlanItem(id: i1, planId: p1, durationDays: 14, pricePerUser: 0)"));
    // Each value is valid JSON once inserted, so the throw comes from reading the country: text
    // that is no number, a fraction, null and a boolean.
    for (const char* broken : {R"("forty-two")", "4.5", "null", "true"})
        EXPECT_THROW(PlanItem::fromJson(item(broken)), FormatError) << broken;
    // A missing flag throws and is not taken as false.
    QJsonObject noFlag = item("1");
    noFlag.remove(QStringLiteral("is_trial"));
    EXPECT_THROW(PlanItem::fromJson(noFlag), FormatError);
}

TEST(ReferenceRecordsTest, PlanCarriesItsItemsAndFeaturesAndComparesWithoutItems)
{
    QJsonObject row = object(
        R"({"id":"p1","identifier":"team","name":"Team","is_active":true,"grace_period_days":7,"created_at":"2024-01-01T00:00:00Z",)"
        R"("updated_at":null,"description":"For teams","features":{"seats":25,"autopilot":true}})");
    // The items mix a numeric and a text country, and their order is kept: the second one reads as
    // country 2.
    row.insert(QStringLiteral("plan_item"), QJsonArray{item("1"), item(R"("2")")});
    const Plan plan = Plan::fromJson(row);
    ASSERT_EQ(plan.planItem.size(), 2u);
    EXPECT_EQ(plan.planItem[1].countryId, 2);
    EXPECT_EQ(plan.features.value(QStringLiteral("seats")).toInt(), 25);
    EXPECT_EQ(plan.toString(), QStringLiteral("Plan(id: p1, identifier: team, name: Team, isActive: true)"));
    // Without the key the plan reads with an empty item list. Items stay out of both equality and
    // hash.
    row.remove(QStringLiteral("plan_item"));
    const Plan bare = Plan::fromJson(row);
    EXPECT_TRUE(bare.planItem.empty());
    EXPECT_EQ(plan, bare);
    EXPECT_EQ(qHash(plan), qHash(bare));
    // Null features read as an empty object but, unlike items, they count in the comparison, so
    // this plan differs from bare.
    row.insert(QStringLiteral("features"), QJsonValue());
    const Plan noFeatures = Plan::fromJson(row);
    EXPECT_TRUE(noFeatures.features.isEmpty());
    EXPECT_NE(noFeatures, bare);
    // Null features were just shown to read well, so the throw comes from the grace period given
    // as text.
    row.insert(QStringLiteral("grace_period_days"), QStringLiteral("7"));
    EXPECT_THROW(Plan::fromJson(row), FormatError);
}

} // namespace
} // namespace pellum::reference
