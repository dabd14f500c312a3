#pragma once

#include "services/dorvik/models/DorvikJson.h"

namespace pellum::dorvik {

//! \brief Whether \a schema may be sent with "strict": true to a chat-completions API.
//!
//! Strict mode takes only closed schemas: every object, at every depth (its properties,
//! array items, the branches of "anyOf", "oneOf" and "allOf", and "$defs" or
//! "definitions"), has "additionalProperties": false and lists every one of its properties
//! in "required". An API refuses a strict request whose schema breaks this with HTTP 400,
//! so a schema with an optional property goes out with "strict": false instead.
bool meetsStrictRules(const Json& schema);

} // namespace pellum::dorvik
