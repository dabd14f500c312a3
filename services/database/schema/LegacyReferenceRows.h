#pragma once

#include "services/database/rows/RowReflection.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

//! \file
//! The row records of the seven reference tables the app file keeps in their old form
//! (organisation types, dynamic fields, inventory types, filters, units, the permission
//! registry and country information). The tables are created with every new file and
//! nothing reads or writes them; the records give their shape in code, one field per
//! column in column order.

namespace pellum::database {

//! \brief What every one of these records does, over its list of fields: reading from a
//! result row (each column as `<alias>.<column>` when the query gave the table an alias),
//! the column map of an insert (every NOT NULL column, a nullable one only when it holds a
//! value, so that an absent value leaves the column to its default), the JSON form
//! (date-times in milliseconds), the text form and the hash.
template<class Record>
struct ReflectedRow
{
    static Record fromRow(const Row& row, const std::string& alias = {}) { return rows::fromRow<Record>(row, alias); }
    std::vector<std::pair<std::string, Value>> columns() const { return rows::toColumns(self()); }
    QJsonObject toJson() const { return rows::toJson(self()); }
    QString toString() const { return rows::toString(self()); }
    std::size_t hash() const { return rows::hash(self()); }
    bool operator==(const ReflectedRow&) const = default;

private:
    const Record& self() const { return static_cast<const Record&>(*this); }
};

struct OrgTypesTableData : ReflectedRow<OrgTypesTableData>
{
    std::int64_t id = 0;
    QString uid;
    std::optional<QString> type;
    std::optional<QStringList> contextTypes;
    std::optional<QString> inventoryType;
    bool draft = false;
    std::optional<QJsonObject> invViewStruc;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static constexpr const char* kClassName = "OrgTypesTableData";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"org_types_table", {"id"}, {{"uid"}}, {}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Integer>(&OrgTypesTableData::id, "id", "id"),
            field<codecs::Text>(&OrgTypesTableData::uid, "uid", "uid"),
            field<codecs::Opt<codecs::Text>>(&OrgTypesTableData::type, "type", "type"),
            field<codecs::Opt<codecs::StringList>>(&OrgTypesTableData::contextTypes, "context_types", "contextTypes"),
            field<codecs::Opt<codecs::Text>>(&OrgTypesTableData::inventoryType, "inventory_type", "inventoryType"),
            field<codecs::Bool>(&OrgTypesTableData::draft, "draft", "draft"),
            field<codecs::Opt<codecs::JsonMap>>(&OrgTypesTableData::invViewStruc, "inv_view_struc", "invViewStruc"),
            field<codecs::Opt<codecs::Seconds>>(&OrgTypesTableData::createdAt, "created_at", "createdAt"),
            field<codecs::Opt<codecs::Seconds>>(&OrgTypesTableData::updatedAt, "updated_at", "updatedAt"));
        return kFields;
    }
    bool operator==(const OrgTypesTableData&) const = default;
};

struct DynamicFieldsTableData : ReflectedRow<DynamicFieldsTableData>
{
    std::int64_t id = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> orgTypeId;
    std::optional<QString> label;
    std::optional<QString> placeholder;
    std::optional<QString> hint;
    std::optional<QString> type;
    std::optional<QJsonObject> validation;
    std::optional<QString> identifier;
    std::optional<QJsonObject> metadata;
    std::optional<QString> unit;
    std::optional<QJsonObject> defaultUnit;
    std::optional<QString> filterIdentifier;
    std::optional<std::vector<QJsonObject>> options;
    std::optional<QString> description;
    bool draft = false;
    QString opMode;
    bool leadMulti = false;
    bool leadVisible = false;
    bool leadPrimary = false;
    bool sensitive = false;
    std::optional<QString> icon;

    static constexpr const char* kClassName = "DynamicFieldsTableData";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"dynamic_fields_table", {"id"}, {}, {}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Integer>(&DynamicFieldsTableData::id, "id", "id"),
            field<codecs::Opt<codecs::Seconds>>(&DynamicFieldsTableData::createdAt, "created_at", "createdAt"),
            field<codecs::Opt<codecs::Seconds>>(&DynamicFieldsTableData::updatedAt, "updated_at", "updatedAt"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::orgTypeId, "org_type_id", "orgTypeId"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::label, "label", "label"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::placeholder, "placeholder", "placeholder"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::hint, "hint", "hint"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::type, "type", "type"),
            field<codecs::Opt<codecs::JsonMap>>(&DynamicFieldsTableData::validation, "validation", "validation"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::identifier, "identifier", "identifier"),
            field<codecs::Opt<codecs::JsonMap>>(&DynamicFieldsTableData::metadata, "metadata", "metadata"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::unit, "unit", "unit"),
            field<codecs::Opt<codecs::JsonMap>>(&DynamicFieldsTableData::defaultUnit, "default_unit", "defaultUnit"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::filterIdentifier, "filter_identifier", "filterIdentifier"),
            field<codecs::Opt<codecs::MapList>>(&DynamicFieldsTableData::options, "options", "options"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::description, "description", "description"),
            field<codecs::Bool>(&DynamicFieldsTableData::draft, "draft", "draft"),
            field<codecs::Text>(&DynamicFieldsTableData::opMode, "op_mode", "opMode"),
            field<codecs::Bool>(&DynamicFieldsTableData::leadMulti, "lead_multi", "leadMulti"),
            field<codecs::Bool>(&DynamicFieldsTableData::leadVisible, "lead_visible", "leadVisible"),
            field<codecs::Bool>(&DynamicFieldsTableData::leadPrimary, "lead_primary", "leadPrimary"),
            field<codecs::Bool>(&DynamicFieldsTableData::sensitive, "sensitive", "sensitive"),
            field<codecs::Opt<codecs::Text>>(&DynamicFieldsTableData::icon, "icon", "icon"));
        return kFields;
    }
    bool operator==(const DynamicFieldsTableData&) const = default;
};

struct InventoryTypesTableData : ReflectedRow<InventoryTypesTableData>
{
    std::int64_t id = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    std::optional<QString> uid;
    std::optional<QString> orgTypeUid;
    std::optional<QString> name;
    std::optional<QString> category;
    std::optional<QString> description;
    std::optional<std::vector<QJsonObject>> inputs;
    std::optional<QString> icon;
    std::optional<QStringList> contextTypes;
    std::optional<std::vector<QJsonObject>> steps;
    std::optional<std::vector<QJsonObject>> groups;
    std::optional<QStringList> mainFields;
    std::optional<QStringList> varientFields;
    std::optional<QJsonObject> metadata;
    std::optional<QStringList> excludedCountries;
    std::optional<QJsonObject> variations;
    bool draft = false;

    static constexpr const char* kClassName = "InventoryTypesTableData";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"inventory_types_table", {"id"}, {}, {}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Integer>(&InventoryTypesTableData::id, "id", "id"),
            field<codecs::Opt<codecs::Seconds>>(&InventoryTypesTableData::createdAt, "created_at", "createdAt"),
            field<codecs::Opt<codecs::Seconds>>(&InventoryTypesTableData::updatedAt, "updated_at", "updatedAt"),
            field<codecs::Opt<codecs::Text>>(&InventoryTypesTableData::uid, "uid", "uid"),
            field<codecs::Opt<codecs::Text>>(&InventoryTypesTableData::orgTypeUid, "org_type_uid", "orgTypeUid"),
            field<codecs::Opt<codecs::Text>>(&InventoryTypesTableData::name, "name", "name"),
            field<codecs::Opt<codecs::Text>>(&InventoryTypesTableData::category, "category", "category"),
            field<codecs::Opt<codecs::Text>>(&InventoryTypesTableData::description, "description", "description"),
            field<codecs::Opt<codecs::MapList>>(&InventoryTypesTableData::inputs, "inputs", "inputs"),
            field<codecs::Opt<codecs::Text>>(&InventoryTypesTableData::icon, "icon", "icon"),
            field<codecs::Opt<codecs::StringList>>(&InventoryTypesTableData::contextTypes, "context_types", "contextTypes"),
            field<codecs::Opt<codecs::MapList>>(&InventoryTypesTableData::steps, "steps", "steps"),
            field<codecs::Opt<codecs::MapList>>(&InventoryTypesTableData::groups, "groups", "groups"),
            field<codecs::Opt<codecs::StringList>>(&InventoryTypesTableData::mainFields, "main_fields", "mainFields"),
            field<codecs::Opt<codecs::StringList>>(&InventoryTypesTableData::varientFields, "varient_fields", "varientFields"),
            field<codecs::Opt<codecs::JsonMap>>(&InventoryTypesTableData::metadata, "metadata", "metadata"),
            field<codecs::Opt<codecs::StringList>>(&InventoryTypesTableData::excludedCountries, "excluded_countries", "excludedCountries"),
            field<codecs::Opt<codecs::JsonMap>>(&InventoryTypesTableData::variations, "variations", "variations"),
            field<codecs::Bool>(&InventoryTypesTableData::draft, "draft", "draft"));
        return kFields;
    }
    bool operator==(const InventoryTypesTableData&) const = default;
};

struct FiltersTableData : ReflectedRow<FiltersTableData>
{
    QString id;
    QString orgTypeUid;
    QString identifier;
    QString label;
    QString type;
    std::optional<QString> inputsType;
    std::optional<QString> unitType;
    //! The column `fields` (its JSON and text name too); `fields()` is the reflection's list.
    QStringList fieldList;
    std::optional<QJsonObject> metadata;
    bool visible = false;
    std::optional<std::int64_t> order;
    bool draft = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    QString andOr;

    static constexpr const char* kClassName = "FiltersTableData";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"filters_table", {"id"}, {}, {"id", "orgTypeUid", "identifier", "label", "type", "fields"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Text>(&FiltersTableData::id, "id", "id"),
            field<codecs::Text>(&FiltersTableData::orgTypeUid, "org_type_uid", "orgTypeUid"),
            field<codecs::Text>(&FiltersTableData::identifier, "identifier", "identifier"),
            field<codecs::Text>(&FiltersTableData::label, "label", "label"),
            field<codecs::Text>(&FiltersTableData::type, "type", "type"),
            field<codecs::Opt<codecs::Text>>(&FiltersTableData::inputsType, "inputs_type", "inputsType"),
            field<codecs::Opt<codecs::Text>>(&FiltersTableData::unitType, "unit_type", "unitType"),
            field<codecs::StringList>(&FiltersTableData::fieldList, "fields", "fields"),
            field<codecs::Opt<codecs::JsonMap>>(&FiltersTableData::metadata, "metadata", "metadata"),
            field<codecs::Bool>(&FiltersTableData::visible, "visible", "visible"),
            field<codecs::Opt<codecs::Integer>>(&FiltersTableData::order, "order", "order"),
            field<codecs::Bool>(&FiltersTableData::draft, "draft", "draft"),
            field<codecs::Opt<codecs::Seconds>>(&FiltersTableData::createdAt, "created_at", "createdAt"),
            field<codecs::Opt<codecs::Seconds>>(&FiltersTableData::updatedAt, "updated_at", "updatedAt"),
            field<codecs::Text>(&FiltersTableData::andOr, "and_or", "andOr"));
        return kFields;
    }
    bool operator==(const FiltersTableData&) const = default;
};

struct UnitsTableData : ReflectedRow<UnitsTableData>
{
    QString id;
    std::optional<QString> orgUid;
    bool isType = false;
    std::optional<QString> typeKey;
    QString label;
    std::optional<QString> symbol;
    std::optional<double> conversion;
    std::optional<QString> baseKey;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static constexpr const char* kClassName = "UnitsTableData";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"units_table", {"id"}, {}, {"id", "label"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Text>(&UnitsTableData::id, "id", "id"),
            field<codecs::Opt<codecs::Text>>(&UnitsTableData::orgUid, "org_uid", "orgUid"),
            field<codecs::Bool>(&UnitsTableData::isType, "is_type", "isType"),
            field<codecs::Opt<codecs::Text>>(&UnitsTableData::typeKey, "type_key", "typeKey"),
            field<codecs::Text>(&UnitsTableData::label, "label", "label"),
            field<codecs::Opt<codecs::Text>>(&UnitsTableData::symbol, "symbol", "symbol"),
            field<codecs::Opt<codecs::Real>>(&UnitsTableData::conversion, "conversion", "conversion"),
            field<codecs::Opt<codecs::Text>>(&UnitsTableData::baseKey, "base_key", "baseKey"),
            field<codecs::Opt<codecs::Seconds>>(&UnitsTableData::createdAt, "created_at", "createdAt"),
            field<codecs::Opt<codecs::Seconds>>(&UnitsTableData::updatedAt, "updated_at", "updatedAt"));
        return kFields;
    }
    bool operator==(const UnitsTableData&) const = default;
};

struct PermissionRegistryTableData : ReflectedRow<PermissionRegistryTableData>
{
    std::int64_t id = 0;
    QString feature;
    QString action;
    bool supportsAssigned = false;
    bool isRoot = false;
    std::optional<QString> description;
    QDateTime createdAt;
    std::optional<QDateTime> updatedAt;

    static constexpr const char* kClassName = "PermissionRegistryTableData";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"permission_registry", {"id"}, {{"feature", "action"}}, {"feature", "action", "createdAt"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Integer>(&PermissionRegistryTableData::id, "id", "id"),
            field<codecs::Text>(&PermissionRegistryTableData::feature, "feature", "feature"),
            field<codecs::Text>(&PermissionRegistryTableData::action, "action", "action"),
            field<codecs::Bool>(&PermissionRegistryTableData::supportsAssigned, "supports_assigned", "supportsAssigned"),
            field<codecs::Bool>(&PermissionRegistryTableData::isRoot, "is_root", "isRoot"),
            field<codecs::Opt<codecs::Text>>(&PermissionRegistryTableData::description, "description", "description"),
            field<codecs::Seconds>(&PermissionRegistryTableData::createdAt, "created_at", "createdAt"),
            field<codecs::Opt<codecs::Seconds>>(&PermissionRegistryTableData::updatedAt, "updated_at", "updatedAt"));
        return kFields;
    }
    bool operator==(const PermissionRegistryTableData&) const = default;
};

struct CountryInfoTableData : ReflectedRow<CountryInfoTableData>
{
    std::int64_t id = 0;
    std::optional<QString> name;
    QString code;
    std::optional<QString> phoneCode;
    std::optional<QString> currencyCode;
    std::optional<QString> currencySymbol;
    std::optional<QString> currencyName;
    std::optional<QString> flag;
    std::optional<QString> phoneRegex;
    std::optional<QString> phoneExample;
    std::optional<std::int64_t> maxPhoneLength;
    bool draft = false;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static constexpr const char* kClassName = "CountryInfoTableData";
    static const TableInfo& info()
    {
        static const TableInfo kInfo{"country_info_legacy_table", {"id"}, {{"code"}}, {"code"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            field<codecs::Integer>(&CountryInfoTableData::id, "id", "id"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::name, "name", "name"),
            field<codecs::Text>(&CountryInfoTableData::code, "code", "code"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::phoneCode, "phone_code", "phoneCode"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::currencyCode, "currency_code", "currencyCode"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::currencySymbol, "currency_symbol", "currencySymbol"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::currencyName, "currency_name", "currencyName"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::flag, "flag", "flag"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::phoneRegex, "phone_regex", "phoneRegex"),
            field<codecs::Opt<codecs::Text>>(&CountryInfoTableData::phoneExample, "phone_example", "phoneExample"),
            field<codecs::Opt<codecs::Integer>>(&CountryInfoTableData::maxPhoneLength, "max_phone_length", "maxPhoneLength"),
            field<codecs::Bool>(&CountryInfoTableData::draft, "draft", "draft"),
            field<codecs::Opt<codecs::Seconds>>(&CountryInfoTableData::createdAt, "created_at", "createdAt"),
            field<codecs::Opt<codecs::Seconds>>(&CountryInfoTableData::updatedAt, "updated_at", "updatedAt"));
        return kFields;
    }
    bool operator==(const CountryInfoTableData&) const = default;
};

} // namespace pellum::database
