#pragma once

//! \file
//! The description of a tool's parameters that is sent to model providers and checked
//! against the arguments a model sends back.
//!
//! This header deliberately exposes nlohmann::ordered_json: the AI layer builds tool
//! definitions and receives tool arguments as nlohmann values, and the written schema must
//! keep its key order (Qt's JSON objects sort their keys).

#include "core/utils/JsonParameterType.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::utils {

class JsonSchema;

//! One declared property of an object schema; declaration order is kept.
using JsonSchemaProperty = std::pair<std::string, JsonSchema>;

//! \brief An immutable JSON-schema node; copies share the same description.
//!
//! Messages from validate() are written for a model to act on; callers join them with
//! "; " behind "Tool call failed: ".
class JsonSchema
{
public:
    using Json = nlohmann::ordered_json;

    //! Every field except the kind and the array-only ones; the defaults of a new schema.
    struct Fields
    {
        std::optional<std::string> description;
        bool required = false;
        std::optional<std::vector<Json>> enumValues;
        bool additionalProperties = false;
        std::optional<std::vector<JsonSchemaProperty>> properties;
        //! An ECMAScript-style regular expression, searched anywhere in the text.
        std::optional<std::string> pattern;
        //! Checks texts here in place of `pattern`, which is still what toJson writes: for
        //! a pattern the model's engine takes but this one does not ("[\\w-\\.]").
        std::optional<std::string> checkPattern;
        std::optional<int> minLength;

        // Chained setters: designated initialisers that leave fields out warn on g++ 12.
        Fields& withDescription(std::string v) { description = std::move(v); return *this; }
        Fields& withRequired(bool v = true) { required = v; return *this; }
        Fields& withEnum(std::vector<Json> v) { enumValues = std::move(v); return *this; }
        Fields& withAdditionalProperties(bool v = true) { additionalProperties = v; return *this; }
        Fields& withProperties(std::vector<JsonSchemaProperty> v) { properties = std::move(v); return *this; }
        Fields& withPattern(std::string v) { pattern = std::move(v); return *this; }
        Fields& withPattern(std::string v, std::string check)
        {
            pattern = std::move(v);
            checkPattern = std::move(check);
            return *this;
        }
        Fields& withMinLength(int v) { minLength = v; return *this; }
    };

    //! The array-only options of array().
    struct ArrayFields
    {
        std::optional<std::string> description;
        std::optional<int> minItems;
        std::optional<int> maxItems;
        bool required = false;

        ArrayFields& withDescription(std::string v) { description = std::move(v); return *this; }
        ArrayFields& withMinItems(int v) { minItems = v; return *this; }
        ArrayFields& withMaxItems(int v) { maxItems = v; return *this; }
        ArrayFields& withRequired(bool v = true) { required = v; return *this; }
    };

    //! A schema of any kind but Array (throws ArgumentError for Array, and for a pattern
    //! that does not compile).
    explicit JsonSchema(JsonParameterType type);
    JsonSchema(JsonParameterType type, Fields fields);

    //! The only way to make an array schema. Throws ArgumentError with "Array itemType must
    //! be string, integer, number, or object" for boolean or array items.
    static JsonSchema array(const JsonSchema& items);
    static JsonSchema array(const JsonSchema& items, ArrayFields fields);

    //! This schema with another description and/or required flag.
    JsonSchema copyWith(std::optional<std::string> description = std::nullopt,
                        std::optional<bool> required = std::nullopt) const;

    JsonParameterType type() const;
    const std::optional<std::string>& description() const;
    bool required() const;
    const std::optional<std::vector<Json>>& enumValues() const;
    bool additionalProperties() const;
    const std::optional<std::vector<JsonSchemaProperty>>& properties() const;
    //! The item schema of an array schema; null for every other kind.
    const JsonSchema* items() const;
    const std::optional<std::string>& pattern() const;
    std::optional<int> minLength() const;
    std::optional<int> minItems() const;
    std::optional<int> maxItems() const;

    //! The JSON-schema object, keys in the order providers are sent them.
    Json toJson() const;

    //! Every problem of \a value, each message headed by \a path; empty when it fits.
    std::vector<std::string> validate(const Json& value, const std::string& path) const;

    //! \a value with objects and lists that arrived written out as JSON text parsed back,
    //! wherever this schema expects an object or a list. Never throws for bad JSON.
    Json decodeStringified(const Json& value) const;

    //! The lenient parse: a text starting with "{" or "[" parsed as is, or after
    //! _balanced() when that fails; nullopt when neither parses.
    static std::optional<Json> _decodeJson(const std::string& text);

    //! Closes an open string and every open container; drops stray and mismatched closers.
    static std::string _balanced(const std::string& text);

    //! The dotted path below this schema of the first object schema declaring \a name.
    std::optional<std::string> _whereDeclared(const std::string& name) const;

    //! The shared description; defined for this class's own sources only.
    struct Data;

private:
    explicit JsonSchema(std::shared_ptr<const Data> data);

    std::shared_ptr<const Data> m_d;
};

} // namespace pellum::utils
