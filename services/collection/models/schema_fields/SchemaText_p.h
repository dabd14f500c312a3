/*
 * Small builders that keep the schemas of the column kinds uniform: they turn QString descriptions
 * into the std::string the schema classes take and set the common constraints. They are inline
 * because several source files include this header.
 */
#pragma once

#include "core/utils/JsonSchema.h"
#include "services/collection/models/FieldSelectOption.h"

#include <QtCore/QString>

#include <string>
#include <vector>

namespace pellum::collection::schematext {

using utils::JsonParameterType;
using utils::JsonSchema;

inline std::string s(const QString& text)
{
    return text.toStdString();
}

//! An object schema of \a properties, additional properties off.
inline JsonSchema object(const QString& description, std::vector<utils::JsonSchemaProperty> properties)
{
    return JsonSchema(JsonParameterType::Object,
                      JsonSchema::Fields().withDescription(s(description)).withProperties(std::move(properties)));
}

inline JsonSchema number(const QString& description, bool required = false)
{
    // Being required is a mark on the property's own schema, not a list on the enclosing object,
    // so it is set here and is off unless asked for.
    return JsonSchema(JsonParameterType::Number, JsonSchema::Fields().withDescription(s(description)).withRequired(required));
}

inline JsonSchema string(const QString& description, bool required = false)
{
    return JsonSchema(JsonParameterType::String, JsonSchema::Fields().withDescription(s(description)).withRequired(required));
}

//! The options' values, in option order, as an enumeration.
inline std::vector<JsonSchema::Json> optionValues(const std::vector<FieldSelectOption>& options)
{
    std::vector<JsonSchema::Json> values;
    values.reserve(options.size());
    // Nothing is filtered or merged: two options with the same value give two entries, and no
    // options give an empty list.
    for (const FieldSelectOption& option : options)
        values.emplace_back(s(option.value));
    return values;
}

//! An array of at least one text.
inline JsonSchema stringList(const QString& description, JsonSchema items = JsonSchema(JsonParameterType::String))
{
    // With the minimum of one, an empty array does not satisfy the schema; a caller with nothing
    // to list has to leave the property out.
    return JsonSchema::array(items, JsonSchema::ArrayFields().withDescription(s(description)).withMinItems(1));
}

} // namespace pellum::collection::schematext
