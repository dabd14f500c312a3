#pragma once

#include "testing/model/Script.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace pellum::model {

//! Why the public API of \a format would refuse this request body with a 400, in its
//! own words; none when it would take it. Covers what the program can get wrong: a
//! missing model or message list, an unknown role, a tool result without the call it
//! answers (or a call left unanswered), and a strict schema that breaks the strict rules.
std::optional<std::string> requestProblem(Format format, const nlohmann::ordered_json& body);

//! Why \a schema breaks the strict rules (every object closed with "additionalProperties":
//! false and every property listed in "required"); none when it keeps them.
std::optional<std::string> strictSchemaProblem(const nlohmann::ordered_json& schema, const std::string& where);

} // namespace pellum::model
