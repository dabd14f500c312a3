#pragma once

#include <string_view>

namespace pellum::backend {

//! Whether \a text is one JSON value (RFC 8259, with optional white space around it) in
//! well-formed UTF-8: what `nlohmann::json::accept` answers, without building tokens.
//! Stored JSON columns go out as stored when this holds; a page of records checks some
//! ten thousand of them, which the JSON library's own check made the page's largest cost.
bool isJsonText(std::string_view text);

} // namespace pellum::backend
