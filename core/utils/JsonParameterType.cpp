/*
 * Turns schema kinds into text through one switch, which the display form reuses so that both
 * names stay in step.
 */
#include "core/utils/JsonParameterType.h"

namespace pellum::utils {

std::string jsonTypeName(JsonParameterType type)
{
    switch (type) {
    case JsonParameterType::String:
        return "string";
    case JsonParameterType::Number:
        return "number";
    case JsonParameterType::Integer:
        return "integer";
    case JsonParameterType::Boolean:
        return "boolean";
    case JsonParameterType::Array:
        return "array";
    case JsonParameterType::Object:
        return "object";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "string";
}

std::string toString(JsonParameterType type)
{
    return "JsonParameterType." + jsonTypeName(type);
}

} // namespace pellum::utils
