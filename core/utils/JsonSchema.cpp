/*
 * Builds JSON-schema nodes, writes them as JSON, and uses them to unpack values that arrived as
 * JSON text. A node is a handle to shared constant data: the constructors and array() fill a fresh
 * Data, copyWith() clones one before changing it, and nothing here writes to it afterwards.
 * Arguments are checked while a node is built, so the later walks can rely on its shape. Those
 * walks, toJson(), _whereDeclared() and decodeStringified(), recurse through properties and items.
 */
#include "core/utils/JsonSchema.h"

#include "core/errors/Errors.h"
#include "core/utils/JsonSchema_p.h"

#include <QtCore/QString>

namespace pellum::utils {

namespace {

//! Patterns are written for an ECMAScript engine, where "$" (without multi-line) matches
//! only at the very end; PCRE's "$" also matches before a final newline. Outside
//! character classes every unescaped "$" becomes "\z".
QString toPcrePattern(const std::string& source)
{
    std::string out;
    out.reserve(source.size() + 4);
    bool inClass = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        // An escaped pair is copied whole, so "\$" stays a literal dollar sign and "\]" does not
        // end a character class.
        if (c == '\\' && i + 1 < source.size()) {
            out += c;
            out += source[++i];
        } else if (inClass) {
            // Inside a class "$" is an ordinary character, so "[$]" must come through unchanged.
            out += c;
            if (c == ']')
                inClass = false;
        } else if (c == '[') {
            inClass = true;
            out += c;
        } else if (c == '$') {
            // For example, "^a$" becomes "^a\z", which no longer accepts "a" followed by a
            // newline.
            out += "\\z";
        } else {
            out += c;
        }
    }
    return QString::fromStdString(out);
}

} // namespace

JsonSchema::JsonSchema(JsonParameterType type) : JsonSchema(type, Fields{}) {}

JsonSchema::JsonSchema(JsonParameterType type, Fields fields)
{
    // This constructor has no way to receive an item schema, so arrays have to go through array(),
    // which demands one.
    if (type == JsonParameterType::Array)
        throw ArgumentError("Array schemas are made with JsonSchema::array");
    auto d = std::make_shared<Data>();
    d->type = type;
    d->fields = std::move(fields);
    if (d->fields.pattern) {
        // checkPattern, when set, is compiled in place of pattern, while toJson() and pattern()
        // still give out pattern.
        const std::string& checked = d->fields.checkPattern ? *d->fields.checkPattern : *d->fields.pattern;
        d->regex = QRegularExpression(toPcrePattern(checked));
        // A broken expression fails here, while the schema is being built, and not at the first
        // match. The message shows the text before its conversion.
        if (!d->regex.isValid())
            throw ArgumentError("Invalid pattern " + checked + ": "
                                + d->regex.errorString().toStdString());
        d->regex.optimize();
    }
    m_d = std::move(d);
}

// Wraps finished data without checking it; array() and copyWith() pass only data that they have
// checked or cloned.
JsonSchema::JsonSchema(std::shared_ptr<const Data> data) : m_d(std::move(data)) {}

JsonSchema JsonSchema::array(const JsonSchema& items)
{
    return array(items, ArrayFields{});
}

JsonSchema JsonSchema::array(const JsonSchema& items, ArrayFields fields)
{
    const auto itemType = items.type();
    // Refusing arrays of arrays means that one step through items() never lands on another array;
    // _whereDeclared() relies on this for its single "[]".
    if (itemType == JsonParameterType::Boolean || itemType == JsonParameterType::Array)
        throw ArgumentError("Array itemType must be string, integer, number, or object");
    auto d = std::make_shared<Data>();
    d->type = JsonParameterType::Array;
    d->fields.description = std::move(fields.description);
    d->fields.required = fields.required;
    d->fields.additionalProperties = false;
    d->items = std::make_shared<const JsonSchema>(items);
    d->minItems = fields.minItems;
    d->maxItems = fields.maxItems;
    return JsonSchema(std::shared_ptr<const Data>(std::move(d)));
}

JsonSchema JsonSchema::copyWith(std::optional<std::string> description, std::optional<bool> required) const
{
    // The clone takes the compiled expression along, so nothing is compiled or checked again, and
    // other handles to the old data see no change.
    auto d = std::make_shared<Data>(*m_d);
    // nullopt means "keep", so a description can be replaced here but not removed.
    if (description)
        d->fields.description = std::move(description);
    if (required)
        d->fields.required = *required;
    return JsonSchema(std::shared_ptr<const Data>(std::move(d)));
}

JsonParameterType JsonSchema::type() const { return m_d->type; }
const std::optional<std::string>& JsonSchema::description() const { return m_d->fields.description; }
bool JsonSchema::required() const { return m_d->fields.required; }
const std::optional<std::vector<JsonSchema::Json>>& JsonSchema::enumValues() const { return m_d->fields.enumValues; }
bool JsonSchema::additionalProperties() const { return m_d->fields.additionalProperties; }
const std::optional<std::vector<JsonSchemaProperty>>& JsonSchema::properties() const { return m_d->fields.properties; }
// Null unless the node is an array. The pointer stays good only while some schema sharing this
// data lives.
const JsonSchema* JsonSchema::items() const { return m_d->items.get(); }
const std::optional<std::string>& JsonSchema::pattern() const { return m_d->fields.pattern; }
std::optional<int> JsonSchema::minLength() const { return m_d->fields.minLength; }
std::optional<int> JsonSchema::minItems() const { return m_d->minItems; }
std::optional<int> JsonSchema::maxItems() const { return m_d->maxItems; }

JsonSchema::Json JsonSchema::toJson() const
{
    Json out = Json::object();
    out["type"] = jsonTypeName(m_d->type);
    if (m_d->fields.description)
        out["description"] = *m_d->fields.description;
    const auto writeEnum = [&] {
        if (m_d->fields.enumValues)
            out["enum"] = Json(*m_d->fields.enumValues);
    };
    switch (m_d->type) {
    case JsonParameterType::String:
        writeEnum();
        if (m_d->fields.pattern)
            out["pattern"] = *m_d->fields.pattern;
        if (m_d->fields.minLength)
            out["minLength"] = *m_d->fields.minLength;
        break;
    case JsonParameterType::Number:
    case JsonParameterType::Integer:
        writeEnum();
        break;
    case JsonParameterType::Boolean:
        break;
    case JsonParameterType::Array:
        writeEnum();
        if (m_d->minItems)
            out["minItems"] = *m_d->minItems;
        if (m_d->maxItems)
            out["maxItems"] = *m_d->maxItems;
        // Recurses into the item schema, whose own required flag is not written anywhere.
        if (m_d->items)
            out["items"] = m_d->items->toJson();
        break;
    case JsonParameterType::Object: {
        writeEnum();
        Json required = Json::array();
        Json properties = Json::object();
        if (m_d->fields.properties) {
            for (const auto& [name, schema] : *m_d->fields.properties) {
                // The flag is stored on the property but written in its parent's list, so a
                // schema's own flag never shows in its own JSON.
                if (schema.required())
                    required.push_back(name);
                properties[name] = schema.toJson();
            }
        }
        // An empty "required" is left out, while "properties" is written even when it is empty.
        if (!required.empty())
            out["required"] = std::move(required);
        out["properties"] = std::move(properties);
        out["additionalProperties"] = m_d->fields.additionalProperties;
        break;
    }
    }
    return out;
}

// Finds where a nested property called name is declared and returns the path of its holder, the
// first one in property order. This node's own properties do not count as a match: if "order" is
// an object holding "id", asking for "id" gives "order", and asking for "order" gives nothing
// unless something deeper declares it.
std::optional<std::string> JsonSchema::_whereDeclared(const std::string& name) const
{
    if (!m_d->fields.properties)
        return std::nullopt;
    for (const auto& [propertyName, property] : *m_d->fields.properties) {
        const JsonSchema* schema = &property;
        std::string label = propertyName;
        if (property.type() == JsonParameterType::Array) {
            if (!property.items())
                continue;
            schema = property.items();
            // The search goes on in the element schema: an "id" inside the objects of an array
            // "rows" is reported as "rows[]".
            label += "[]";
        }
        if (const auto& nested = schema->properties()) {
            for (const auto& entry : *nested) {
                if (entry.first == name)
                    return label;
            }
        }
        // Goes deeper only after the direct children did not match, and finishes this whole branch
        // before the next property. Labels are joined on the way back, as in "order.rows[]".
        if (auto below = schema->_whereDeclared(name))
            return label + "." + *below;
    }
    return std::nullopt;
}

// Follows schema and value side by side and replaces text by the object or array it decodes to,
// where the schema expects one. With "tags" declared as an array of integers, a "tags" value
// holding the text "[1,2]" becomes the array [1,2]. Nothing is validated: a value that does not
// fit is passed on as it came.
JsonSchema::Json JsonSchema::decodeStringified(const Json& value) const
{
    switch (m_d->type) {
    case JsonParameterType::Object: {
        // Points at the argument or at the local parsed, which saves a copy; parsed must therefore
        // stay alive until the loop below is done.
        const Json* current = &value;
        std::optional<Json> parsed;
        if (value.is_string()) {
            parsed = _decodeJson(value.get_ref<const std::string&>());
            // Text that decodes to something other than an object is ignored, and the original
            // string is returned below.
            if (parsed && parsed->is_object())
                current = &*parsed;
        }
        const auto& declared = m_d->fields.properties;
        // Without declared properties there is no schema to descend with, so the object, decoded
        // if it came as text, is returned whole.
        if (!current->is_object() || !declared || declared->empty())
            return *current;
        Json out = Json::object();
        for (const auto& [key, item] : current->items()) {
            // Stays null for an undeclared key, whose value is then kept unchanged and not
            // dropped.
            const JsonSchema* schema = nullptr;
            for (const auto& entry : *declared) {
                if (entry.first == key) {
                    schema = &entry.second;
                    break;
                }
            }
            // Keys of a parsed object are unique; appending keeps this linear.
            out.get_ref<Json::object_t&>().emplace_back(key, schema ? schema->decodeStringified(item) : item);
        }
        return out;
    }
    case JsonParameterType::Array: {
        const Json* current = &value;
        std::optional<Json> parsed;
        if (value.is_string()) {
            parsed = _decodeJson(value.get_ref<const std::string&>());
            if (parsed && parsed->is_array())
                current = &*parsed;
        }
        // Returns the original value when it is no array in either form.
        if (!current->is_array() || !m_d->items)
            return *current;
        Json out = Json::array();
        // Elements are decoded one by one, so an array given as text may itself hold objects given
        // as text.
        for (const auto& item : *current)
            out.push_back(m_d->items->decodeStringified(item));
        return out;
    }
    // Scalars are not converted: the text "5" under an integer schema stays text.
    default:
        return value;
    }
}

} // namespace pellum::utils
