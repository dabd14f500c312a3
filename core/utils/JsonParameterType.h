#pragma once

#include <string>

namespace pellum::utils {

//! \brief The kind of a JsonSchema, in the order the tool definitions list them.
enum class JsonParameterType { String, Number, Integer, Boolean, Array, Object };

//! The JSON-schema type name of \a type ("string", "number", ...).
std::string jsonTypeName(JsonParameterType type);

//! The display text: "JsonParameterType." followed by the kind's name.
std::string toString(JsonParameterType type);

} // namespace pellum::utils
