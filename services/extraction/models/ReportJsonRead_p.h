#pragma once

#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionReportItems.h"

#include <QtCore/QString>

#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction::reportread {

//! The lenient reads of the report tool's arguments. \a where names the object in
//! errors ("\"open_items\"[2]"); null counts as absent everywhere.

//! The object \a json; FormatError "<where> must be an object" otherwise.
const Json& object(const Json& json, const std::string& where);
//! The text under \a key, none when absent or null; FormatError when it is another type.
std::optional<QString> text(const Json& json, const char* key, const std::string& where);
//! The text under \a key when it is text, otherwise none (the top-level texts).
std::optional<QString> textIfText(const Json& json, const char* key);
//! The trimmed text under \a key, none when absent or empty after trimming.
std::optional<QString> trimmedOrNone(const Json& json, const char* key, const std::string& where);
//! Each element of the list under \a key as text (texts as they are, other values in
//! their JSON form); empty when absent; FormatError when it is not a list.
std::vector<QString> messageIds(const Json& json, const std::string& where);
//! The list under \a key, empty when absent or null; FormatError when not a list or an
//! element is not an object.
std::vector<const Json*> objectList(const Json& json, const char* key);

ExtractionDigest digest(const Json& json, const std::string& where);
ExtractionOpenItem openItem(const Json& json, const std::string& where);
ExtractionUnmatched unmatched(const Json& json, const std::string& where);

//! The message ids as a JSON list of texts.
Json idsJson(const std::vector<QString>& ids);

} // namespace pellum::extraction::reportread
