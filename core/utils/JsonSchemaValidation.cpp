// Validation messages and the lenient parse of JsonSchema.
#include "core/utils/JsonSchema.h"

#include "core/utils/JsonSchema_p.h"

#include <QtCore/QString>

#include <cmath>

namespace pellum::utils {

using Json = JsonSchema::Json;

// Both integer storage kinds read "integer", while any float, even 2.0, reads "number". Strings
// read "text", the word the messages use for them; binary or discarded values end at "unknown".
std::string jsonValueTypeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer";
    case Json::value_t::number_float:
        return "number";
    case Json::value_t::string:
        return "text";
    case Json::value_t::array:
        return "array";
    case Json::value_t::object:
        return "object";
    default:
        return "unknown";
    }
}

namespace {

//! A value as the messages quote it: text without quotes, anything else as JSON.
std::string quoted(const Json& value)
{
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    return "`" + text + "`";
}

// Joins the values in schema order, so an enum of "a" and 2 reads `a`, `2`.
std::string allowedList(const std::vector<Json>& values)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += quoted(values[i]);
    }
    return out;
}

//! Numbers compare by value, so 1 equals 1.0; integers compare exactly.
bool sameNumber(const Json& a, const Json& b)
{
    // A text never equals a number here: an enum entry "1" does not admit the number 1.
    if (!a.is_number() || !b.is_number())
        return false;
    if (a.is_number_float() || b.is_number_float())
        return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned())
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    // The same number can be stored signed when set from a C++ int and unsigned when parsed from
    // text. The signed side is cast only once it is known not to be negative; otherwise -1 would
    // become 18446744073709551615 and equal that value.
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
        const Json& u = a.is_number_unsigned() ? a : b;
        const Json& s = a.is_number_unsigned() ? b : a;
        const auto sv = s.get<std::int64_t>();
        return sv >= 0 && static_cast<std::uint64_t>(sv) == u.get<std::uint64_t>();
    }
    return a.get<std::int64_t>() == b.get<std::int64_t>();
}

bool containsNumber(const std::vector<Json>& values, const Json& number)
{
    for (const auto& v : values) {
        if (sameNumber(v, number))
            return true;
    }
    return false;
}

// The inputs and the output list of one validate() call. It owns nothing, so everything it refers
// to must outlive it; the methods are const yet can append, because `out` is a reference.
struct Validator
{
    const JsonSchema::Data& d;
    const Json& value;
    const std::string& path;
    std::vector<std::string>& out;

    void object(const JsonSchema& self) const;
    void array() const;
    void integer() const;
    void number() const;
    void string() const;
};

void Validator::object(const JsonSchema& self) const
{
    // Text gets its own message, since a model often sends the object serialised and needs to be
    // told what to change.
    if (value.is_string()) {
        out.push_back(path + ": expected an object, got text. Send the object itself, not JSON written out as text");
        return;
    }
    if (!value.is_object()) {
        out.push_back(path + ": expected an object, got " + jsonValueTypeName(value));
        return;
    }
    const auto& declared = d.fields.properties;
    if (declared) {
        // Problems come out in declaration order, nested ones with a longer path such as
        // "args.address.city". A key present with null counts as given, because the inner
        // validate() accepts null; only an absent key is reported as missing.
        for (const auto& [name, schema] : *declared) {
            const auto it = value.find(name);
            if (it != value.end()) {
                auto inner = schema.validate(*it, path + "." + name);
                out.insert(out.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
            } else if (schema.required()) {
                out.push_back(path + ": required property \"" + name + "\" is missing");
            }
        }
    }
    // Unknown keys are reported only when the schema declares at least one property and does not
    // open itself to others.
    if (d.fields.additionalProperties || !declared || declared->empty())
        return;
    std::string allowed;
    for (const auto& entry : *declared) {
        if (!allowed.empty())
            allowed += ", ";
        allowed += entry.first;
    }
    for (const auto& [key, item] : value.items()) {
        bool known = false;
        for (const auto& entry : *declared)
            known = known || entry.first == key;
        if (known)
            continue;
        std::string message = path + ": property \"" + key + "\" is not allowed here";
        // A key put at the wrong level gets a hint: "city" sent beside `address`, which declares
        // it, is reported as belonging inside `address`.
        if (auto where = self._whereDeclared(key))
            message += "; it belongs inside `" + *where + "`";
        out.push_back(message + ". Allowed here: " + allowed);
    }
}

void Validator::array() const
{
    if (value.is_string()) {
        out.push_back(path + ": expected a list, got text. Send the list itself, not JSON written out as text");
        return;
    }
    if (!value.is_array()) {
        out.push_back(path + ": expected array, got " + jsonValueTypeName(value));
        return;
    }
    // Signed, so that comparing with the int bounds does not convert a bound to unsigned.
    const auto length = static_cast<long long>(value.size());
    if (d.minItems && length < *d.minItems) {
        out.push_back(path + ": array length " + std::to_string(length) + ", should at least have "
                      + std::to_string(*d.minItems) + " value" + (*d.minItems == 1 ? "" : "s"));
    }
    if (d.maxItems && length > *d.maxItems) {
        out.push_back(path + ": array length " + std::to_string(length) + " cannot have more than "
                      + std::to_string(*d.maxItems) + " values");
    }
    // Items are checked even when the length is wrong, so one reply can name every problem. The
    // index goes into the path, as in "args.tags[2]". `items` is set for array schemas, which only
    // JsonSchema::array() makes.
    std::size_t index = 0;
    for (const auto& item : value) {
        auto inner = d.items->validate(item, path + "[" + std::to_string(index++) + "]");
        out.insert(out.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
    }
}

void Validator::integer() const
{
    if (!value.is_number()) {
        out.push_back(path + ": expected integer value, got " + jsonValueTypeName(value));
        return;
    }
    // A copy that may turn into a real integer, so 3.0 is accepted, compared with the enum as 3
    // and quoted as `3`. 2.5 leaves a remainder of 0.5 and is refused.
    Json whole = value;
    if (value.is_number_float()) {
        const double real = value.get<double>();
        // NaN and the infinities have no remainder of 0, so they count as fractions.
        if (!std::isfinite(real) || std::fmod(real, 1.0) != 0.0) {
            out.push_back(path + ": expected integer value, got numeric with decimal value");
            return;
        }
        // The limit lies just below 2^63 (about 9.223e18), beyond which the cast would be
        // undefined. Larger whole values stay floats and are compared as doubles.
        if (std::fabs(real) < 9.2e18)
            whole = static_cast<std::int64_t>(real);
    }
    if (d.fields.enumValues && !containsNumber(*d.fields.enumValues, whole))
        out.push_back(path + ": value " + quoted(whole) + " is not allowed. Allowed: " + allowedList(*d.fields.enumValues));
}

void Validator::number() const
{
    if (!value.is_number()) {
        out.push_back(path + ": expected numeric value, got " + jsonValueTypeName(value));
        return;
    }
    // Fractions must match an enum entry exactly as doubles; there is no tolerance.
    if (d.fields.enumValues && !containsNumber(*d.fields.enumValues, value))
        out.push_back(path + ": value " + quoted(value) + " is not allowed. Allowed: " + allowedList(*d.fields.enumValues));
}

void Validator::string() const
{
    if (!value.is_string()) {
        out.push_back(path + ": expected text value, got " + jsonValueTypeName(value));
        return;
    }
    const auto& text = value.get_ref<const std::string&>();
    // A failed enum check does not return, so pattern and length problems of the same text are
    // still added.
    if (const auto& allowed = d.fields.enumValues) {
        bool found = false;
        for (const auto& v : *allowed)
            found = found || (v.is_string() && v.get_ref<const std::string&>() == text);
        if (!found)
            out.push_back(path + ": value `" + text + "` is not allowed. Allowed values are: " + allowedList(*allowed));
    }
    // Skips the conversion to QString when neither remaining check needs it.
    if (!d.fields.pattern && !d.fields.minLength)
        return;
    const QString unicode = QString::fromStdString(text);
    if (d.fields.pattern && !d.regex.match(unicode).hasMatch())
        out.push_back(path + ": text does not match required pattern");
    // The length is that of the QString, in UTF-16 units rather than UTF-8 bytes: "é" takes two
    // bytes but counts as 1.
    if (d.fields.minLength && unicode.size() < *d.fields.minLength) {
        out.push_back(path + ": text length " + std::to_string(unicode.size()) + " is less than minimum length "
                      + std::to_string(*d.fields.minLength));
    }
}

} // namespace

// Dispatches on the schema's kind; object() and array() call back into this function for their
// children, so nesting is followed by recursion. Null fits every kind and yields no message.
std::vector<std::string> JsonSchema::validate(const Json& value, const std::string& path) const
{
    std::vector<std::string> out;
    if (value.is_null())
        return out;
    // Aggregate initialisation: the order here must follow the member order of Validator.
    const Validator v{*m_d, value, path, out};
    switch (m_d->type) {
    case JsonParameterType::Object:
        v.object(*this);
        break;
    case JsonParameterType::Array:
        v.array();
        break;
    case JsonParameterType::Boolean:
        if (!value.is_boolean())
            out.push_back(path + ": expected boolean, got " + jsonValueTypeName(value));
        break;
    case JsonParameterType::Integer:
        v.integer();
        break;
    case JsonParameterType::Number:
        v.number();
        break;
    case JsonParameterType::String:
        v.string();
        break;
    }
    return out;
}

std::optional<Json> JsonSchema::_decodeJson(const std::string& text)
{
    constexpr const char* kSpace = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(kSpace);
    // Only text that opens like a container is tried, so plain texts such as "12" or "true" give
    // nullopt instead of turning into a number or boolean.
    if (first == std::string::npos || (text[first] != '{' && text[first] != '['))
        return std::nullopt;
    const auto last = text.find_last_not_of(kSpace);
    const std::string trimmed = text.substr(first, last - first + 1);
    // The text is parsed unchanged first, so valid JSON never goes through the repair.
    try {
        return Json::parse(trimmed);
    } catch (const Json::parse_error&) {
    }
    // Repair covers brackets and quotes only: `{"a": [1, 2` parses after it, while a trailing
    // comma, as in `[1,`, still fails and gives nullopt.
    try {
        return Json::parse(_balanced(trimmed));
    } catch (const Json::parse_error&) {
        return std::nullopt;
    }
}

// One pass that copies the text and tracks what is open. `{"a": [1, "b` becomes `{"a": [1, "b"]}`;
// in `{"a": [1}` the brace does not match the open list and is dropped, then both closers are
// added, giving `{"a": [1]}`.
std::string JsonSchema::_balanced(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    // A stack of the closers still owed, the innermost last.
    std::string closers;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // Brackets within a string are content and must not touch the stack. A backslash shields
        // just the next character, so `\"` does not end the string. Going byte by byte works for
        // UTF-8, whose multi-byte characters contain no ASCII bytes.
        if (inString) {
            out += c;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            out += c;
            inString = true;
            break;
        case '{':
            out += c;
            closers += '}';
            break;
        case '[':
            out += c;
            closers += ']';
            break;
        case '}':
        case ']':
            // Only the closer owed by the innermost container is kept; any other is left out of
            // the result.
            if (!closers.empty() && closers.back() == c) {
                closers.pop_back();
                out += c;
            }
            break;
        default:
            out += c;
        }
    }
    if (inString)
        out += '"';
    // Appended in reverse, innermost first: a stack of `}]` is written as `]}`. The open string
    // must be closed before this, or the closers would land inside it.
    out.append(closers.rbegin(), closers.rend());
    return out;
}

} // namespace pellum::utils
