#pragma once

#include "core/utils/JsonSchema.h"

#include <QtCore/QRegularExpression>

namespace pellum::utils {

struct JsonSchema::Data
{
    JsonParameterType type = JsonParameterType::String;
    Fields fields;
    std::shared_ptr<const JsonSchema> items;
    std::optional<int> minItems;
    std::optional<int> maxItems;
    //! Compiled once from fields.pattern.
    QRegularExpression regex;
};

//! A short name of a JSON value's type, as the validation messages end.
std::string jsonValueTypeName(const nlohmann::ordered_json& value);

} // namespace pellum::utils
