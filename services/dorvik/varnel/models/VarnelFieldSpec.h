#pragma once

#include "core/utils/JsonSchema.h"
#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::collection {
class FieldKeyCache;
}

namespace pellum::dorvik::varnel {

//! The field types the model may ask for, in the order every "Use one of" list names them.
const std::vector<collection::FieldType>& varnelOfferedFieldTypes();
//! The types that can hold a collection's primary field.
const std::vector<collection::FieldType>& varnelPrimaryCapableTypes();
//! The types that can be unique.
const std::vector<collection::FieldType>& varnelUniqueCapableTypes();
//! The twelve option colour names.
const QStringList& varnelOptionColours();
//! The file kind names.
const QStringList& varnelFileKinds();
//! The stored names of \a types joined by ", ".
QString varnelTypeList(const std::vector<collection::FieldType>& types);
bool varnelHasOptions(collection::FieldType type);

//! One field description the model sent, accepted by the parser.
struct ParsedFieldSpec
{
    //! The trimmed name.
    QString name;
    //! The valid options, as given: label and colour.
    std::vector<std::pair<QString, QString>> options;
    bool primary = false;
    //! The field's JSON object exactly as the model sent it; description, prefix, suffix,
    //! date_type, file_type and multiple are read from it.
    utils::JsonSchema::Json raw;
    collection::FieldType type = collection::FieldType::text;
    bool unique = false;
};

//! The problems (sentences for the model) and the parsed field descriptions of one list.
struct ParsedFieldSpecs
{
    std::vector<std::string> problems;
    std::vector<ParsedFieldSpec> specs;
};

//! The JSON schema of one field description, built afresh on every call.
utils::JsonSchema varnelFieldSpecSchema();

//! Checks every field description in \a specs and parses the ones with a name and a known type (also
//! when they have problems: callers use none of them when a problem was found). Problems
//! are located as "`<param>[i]`".
ParsedFieldSpecs varnelParseFieldSpecs(const utils::JsonSchema::Json& specs, const std::string& param = "fields");

//! What is wrong with the layout of an extraction rule, every problem in one text; empty
//! when it is well formed. \a legacy: a description written before the labelled layout
//! only has to gain examples.
std::string varnelRuleProblem(const QString& rule, bool legacy = false);

//! The new field described by \a spec for \a collectionUid at \a index: a fresh uid, its key taken
//! from \a keys, built by the collection model's own kinds. The primary flag is not part
//! of a field.
collection::SchemaFieldPtr varnelFieldOfSpec(const ParsedFieldSpec& spec, const QString& collectionUid, int index,
                                             collection::FieldKeyCache& keys);

//! \brief The repair of plan and edit arguments before they are checked: a `setup_intro`
//! put inside a collection moves beside `collections`, and a field typed "datetime"
//! becomes a date with `date_type` "datetime". Each kind of fix is noted once.
std::optional<utils::JsonSchema::Json> varnelRepairPlan(const std::optional<utils::JsonSchema::Json>& arguments,
                                                        const std::function<void(const std::string&)>& note);

//! \a text trimmed when \a json holds text under \a key; empty otherwise (absent, null).
QString varnelTextAt(const utils::JsonSchema::Json& json, const char* key);
//! Whether \a json holds a value other than null under \a key.
bool varnelPresent(const utils::JsonSchema::Json& json, const char* key);

} // namespace pellum::dorvik::varnel
