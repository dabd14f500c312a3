// The catalogue records read from backend rows.
#include "core/errors/Errors.h"
#include "services/reference/models/CurrencyInfo.h"
#include "services/reference/models/Unit.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace pellum::reference {
namespace {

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
    EXPECT_EQ(unit.createdAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(unit.createdAt.toUTC(), QDateTime::fromString(QStringLiteral("2024-01-01T00:00:00Z"), Qt::ISODate));
    EXPECT_FALSE(unit.updatedAt);
    EXPECT_EQ(unit.toString(), QStringLiteral("Unit(id: kg, label: Kilogram, symbol: kg, unitTypeKey: mass)"));
    Unit same = Unit::fromJson(object(kUnit));
    EXPECT_EQ(unit, same);
    EXPECT_EQ(qHash(unit), qHash(same));
    same.conversion = 1.5;
    EXPECT_NE(unit, same);
    Unit notANumber = unit;
    notANumber.conversion = std::nan("");
    EXPECT_NE(notANumber, notANumber);
    Unit bare = unit;
    bare.symbol.reset();
    EXPECT_EQ(bare.toString(), QStringLiteral("Unit(id: kg, label: Kilogram, symbol: null, unitTypeKey: mass)"));
}

TEST(ReferenceRecordsTest, MalformedRowsFailTheRead)
{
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
    EXPECT_THROW(UnitType::fromJson(object(R"({"key":"mass","label":"Mass","created_at":"2024-01-01T00:00:00Z"})")),
                 FormatError);
    EXPECT_THROW(UnitType::fromJson(object(
                     R"({"key":"mass","label":"Mass","base_unit_id":"kg","created_at":"2024-01-01T00:00:00Z","units":[{"id":"g"}]})")),
                 FormatError);
    EXPECT_THROW(CurrencyInfo::fromJson(object(
                     R"({"id":"7","code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro","created_at":"2024-01-01T00:00:00Z"})")),
                 FormatError);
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
    EXPECT_EQ(type.updatedAt->toMSecsSinceEpoch() % 1000, 250);
    UnitType bare = UnitType::fromJson(object(
        R"({"key":"mass","label":"Mass","base_unit_id":"kg","created_at":"2024-01-01T00:00:00Z","updated_at":"2024-02-01T10:00:00.250Z","units":null})"));
    EXPECT_TRUE(bare.units.empty());
    EXPECT_EQ(type, bare);
    EXPECT_EQ(qHash(type), qHash(bare));
    EXPECT_EQ(type.toString(), QStringLiteral("UnitType(key: mass, label: Mass, baseUnitId: kg)"));
    bare.baseUnitId = QStringLiteral("g");
    EXPECT_NE(type, bare);
}

TEST(ReferenceRecordsTest, CurrencyReadsItsRowWithAnOptionalRate)
{
    const CurrencyInfo euro = CurrencyInfo::fromJson(object(
        R"({"id":7,"code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro","usd_conversion_rate":1,"created_at":"2024-01-01T00:00:00Z","updated_at":null})"));
    EXPECT_EQ(euro.id, 7);
    ASSERT_TRUE(euro.usdConversionRate);
    EXPECT_DOUBLE_EQ(*euro.usdConversionRate, 1.0);
    EXPECT_EQ(euro.toString(), QStringLiteral("CurrencyInfo(id: 7, code: DE, currencyCode: EUR)"));
    CurrencyInfo noRate = euro;
    noRate.usdConversionRate.reset();
    EXPECT_NE(euro, noRate);
    const CurrencyInfo read = CurrencyInfo::fromJson(object(
        R"({"id":7,"code":"DE","currency_code":"EUR","currency_symbol":"€","currency_name":"Euro","usd_conversion_rate":null,"created_at":"2024-01-01T00:00:00Z"})"));
    EXPECT_EQ(read, noRate);
    EXPECT_EQ(qHash(read), qHash(noRate));
}

} // namespace
} // namespace pellum::reference
