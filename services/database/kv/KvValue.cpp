/*
 * Converts key-value values between their typed form in memory and the text and tag kept in a row.
 * toRow picks the text form by the variant's active alternative, and TypedKeyValue::fromRow picks
 * the parser by the tag, so both must agree on tags and formats. The number and date helpers come
 * in format and parse pairs, and a text that a parser rejects ends in FormatError. Nothing here
 * keeps state between calls.
 */
#include "services/database/kv/KvValue.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pellum::database {

namespace {

// Merges the call operators of several lambdas into one object, so std::visit selects one by the
// alternative's type. An alternative that no lambda accepts fails to compile.
template<class... F>
struct Overloaded : F...
{
    using F::operator()...;
};
template<class... F>
Overloaded(F...) -> Overloaded<F...>;

// Walks arrays and objects recursively and turns false at the first NaN or infinity. Qt's JSON
// writer would put null in place of such a number and lose it silently.
bool jsonCanHold(const QJsonValue& v)
{
    if (v.isDouble())
        return std::isfinite(v.toDouble());
    if (v.isArray()) {
        for (const auto& item : v.toArray()) {
            if (!jsonCanHold(item))
                return false;
        }
    }
    if (v.isObject()) {
        for (const auto& item : v.toObject()) {
            if (!jsonCanHold(item))
                return false;
        }
    }
    return true;
}

// Expects an array or an object; any other kind would go through toObject() and come out as an
// empty object.
std::string compactJson(const QJsonValue& v)
{
    if (!jsonCanHold(v))
        throw FormatError("Converting object to an encodable object failed: a number is not finite");
    const QJsonDocument document = v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
    return document.toJson(QJsonDocument::Compact).toStdString();
}

// Parses with nlohmann first, which keeps integers apart from reals and accepts a bare scalar at
// the top level. Arrays and objects are then parsed again by Qt, since KvValue holds them as Qt
// types.
KvValue decodeJson(const std::string& text)
{
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw FormatError(std::string("FormatException: ") + e.what());
    }
    switch (parsed.type()) {
    case nlohmann::json::value_t::object:
    case nlohmann::json::value_t::array: {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        if (error.error != QJsonParseError::NoError)
            throw FormatError("FormatException: " + error.errorString().toStdString());
        if (document.isArray())
            return document.array();
        return document.object();
    }
    case nlohmann::json::value_t::boolean:
        return parsed.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return parsed.get<std::int64_t>();
    // Non-negative integers arrive here as unsigned. 5 becomes the int64 5, while
    // 9223372036854775808, one above INT64_MAX, becomes a double and may lose precision for larger
    // neighbours.
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = parsed.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(u);
        return static_cast<double>(u);
    }
    case nlohmann::json::value_t::number_float:
        return parsed.get<double>();
    case nlohmann::json::value_t::string:
        return QString::fromStdString(parsed.get<std::string>());
    // JSON null ends up here and becomes the monostate alternative.
    default:
        return std::monostate{};
    }
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\n\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\n\r");
    return text.substr(first, last - first + 1);
}

// Drops the sign, which the caller has to add, and never shortens: 7 at width 3 gives "007", 1234
// at width 3 stays "1234".
std::string padded(long long value, int width)
{
    std::string digits = std::to_string(std::llabs(value));
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

// Uses four digits up to 9999 and a signed six-digit form beyond: 33 gives "0033", -5 gives
// "-0005", 12026 gives "+012026".
std::string yearText(int year)
{
    if (year >= -9999 && year <= 9999)
        return (year < 0 ? "-" : "") + padded(year, 4);
    return (year < 0 ? "-" : "+") + padded(year, 6);
}

} // namespace

std::string kindName(KvKind kind)
{
    switch (kind) {
    case KvKind::Bool:
        return "bool";
    case KvKind::Int:
        return "int";
    case KvKind::Double:
        return "double";
    case KvKind::DateTime:
        return "DateTime";
    case KvKind::Text:
        return "String";
    case KvKind::Map:
        return "Map";
    case KvKind::List:
        return "List";
    }
    return {};
}

// The names follow the order of the alternatives in KvValue; a new or moved alternative needs the
// same change here.
std::string typeName(const KvValue& value)
{
    static const char* kNames[] = {"Null", "bool", "int", "double", "DateTime", "String", "Map", "List"};
    return kNames[value.index()];
}

// Relies on KvKind listing the kinds in KvValue's order, shifted by one because monostate takes
// index 0: Int is 1 and int64 has index 2. JSON null therefore matches no kind.
bool holdsKind(const KvValue& value, KvKind kind)
{
    return value.index() == static_cast<std::size_t>(kind) + 1;
}

// Takes the shortest round-trip digits in scientific form and places the decimal point itself.
// 1500 arrives as "1.5e+03", so digits is "15", k is 2 and n is 4, which gives "1500.0".
std::string formatDouble(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";
    // The shortest scientific form of a double needs at most 24 characters, so the buffer suffices
    // and the error code can be ignored.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    (void)ec;
    const std::string scientific(buffer, end);
    const auto e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    const int exponent = std::stoi(scientific.substr(e + 1));
    std::string sign;
    if (mantissa[0] == '-') {
        sign = "-";
        mantissa.erase(0, 1);
    }
    std::string digits;
    for (char ch : mantissa) {
        if (ch != '.')
            digits += ch;
    }
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // value = 0.digits * 10^n
    if (k <= n && n <= 21)
        return sign + digits + std::string(static_cast<std::size_t>(n - k), '0') + ".0";
    // The point falls inside the digits: 123.45 has n = 3 and splits into "123" and "45".
    if (0 < n && n <= 21)
        return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    // Small values get leading zeros: 0.00025 has digits "25" and n = -3, giving "0." + "000" +
    // "25". At 1e-7 n is -6, so the exponent form below takes over.
    if (-6 < n && n <= 0)
        return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    std::string out = sign + digits.substr(0, 1);
    if (k > 1)
        out += "." + digits.substr(1);
    return out + "e" + (n - 1 >= 0 ? "+" : "-") + std::to_string(std::abs(n - 1));
}

// Surrounding blanks are ignored, but the rest must be consumed whole. A value outside the range
// of double, such as "1e999", throws instead of becoming infinity.
double parseDouble(const std::string& input)
{
    std::string text = trimmed(input);
    if (text == "NaN")
        return std::nan("");
    if (text == "Infinity" || text == "+Infinity")
        return HUGE_VAL;
    if (text == "-Infinity")
        return -HUGE_VAL;
    // std::from_chars does not accept a leading plus sign.
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    double value = 0;
    // std::from_chars also reads spellings such as "inf" and "nan"; the character check leaves
    // only the exact names handled above.
    const bool plainNumber = !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!plainNumber || ec != std::errc() || end != text.data() + text.size())
        throw FormatError("FormatException: Invalid double " + input);
    return value;
}

// Decimal only, with the whole trimmed text consumed: "+5" gives 5, while "12.0", an empty text or
// a number beyond int64 throws.
std::int64_t parseInt(const std::string& input)
{
    std::string text = trimmed(input);
    if (text.size() > 1 && text[0] == '+')
        text.erase(0, 1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw FormatError("FormatException: Invalid radix-10 number " + input);
    return value;
}

std::string formatDateTime(const QDateTime& input)
{
    // A date-time with a fixed offset or a named zone is converted to UTC too, so the text needs
    // no marker other than "Z".
    const bool utc = input.timeSpec() != Qt::LocalTime;
    const QDateTime value = utc ? input.toUTC() : input;
    const QDate d = value.date();
    const QTime t = value.time();
    return yearText(d.year()) + "-" + padded(d.month(), 2) + "-" + padded(d.day(), 2) + "T" + padded(t.hour(), 2)
        + ":" + padded(t.minute(), 2) + ":" + padded(t.second(), 2) + "." + padded(t.msec(), 3) + (utc ? "Z" : "");
}

// The time is optional and its missing parts count as zero, so "2024-03-01" means local midnight.
// A zone is accepted only after a time.
QDateTime parseDateTime(const std::string& input)
{
    static const QRegularExpression kIso(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const auto m = kIso.match(QString::fromStdString(input));
    if (!m.hasMatch())
        throw FormatError("FormatException: Invalid date format " + input);
    auto number = [&m](int group) { return m.captured(group).isEmpty() ? 0 : m.captured(group).toInt(); };
    const QString fraction = m.captured(7);
    // Pads or cuts the fraction to three digits: "5" gives 500 ms and "123456" gives 123 ms,
    // without rounding.
    const int msec = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), msec);
    // The pattern checks only digit counts; a date such as 2023-02-30 is rejected here.
    if (!date.isValid() || !time.isValid())
        throw FormatError("FormatException: Invalid date format " + input);
    if (m.captured(8).isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    QDateTime utc(date, time, Qt::UTC);
    if (!m.captured(9).isEmpty()) {
        const int offset = (number(10) * 60 + number(11)) * 60;
        // The offset is subtracted to reach UTC: 12:00+02:00 moves back 7200 seconds to 10:00Z.
        // Plain "Z" leaves group 9 empty and needs no shift.
        utc = utc.addSecs(m.captured(9) == QLatin1String("-") ? offset : -offset);
    }
    return utc;
}

// JSON null is written as the text "null" under "json", which decodeJson turns back into
// monostate.
KvRowText toRow(const KvValue& value)
{
    return std::visit(
        Overloaded{
            [](std::monostate) { return KvRowText{"null", "json"}; },
            [](bool b) { return KvRowText{b ? "true" : "false", "bool"}; },
            [](std::int64_t i) { return KvRowText{std::to_string(i), "int"}; },
            [](double d) { return KvRowText{formatDouble(d), "double"}; },
            [](const QDateTime& t) { return KvRowText{formatDateTime(t), "datetime"}; },
            [](const QString& s) { return KvRowText{s.toStdString(), "text"}; },
            [](const QJsonObject& o) { return KvRowText{compactJson(o), "json"}; },
            [](const QJsonArray& a) { return KvRowText{compactJson(a), "json"}; },
        },
        value);
}

TypedKeyValue TypedKeyValue::fromRow(const std::string& text, const std::string& tag)
{
    // A "bool" row never fails to decode: "true" in any letter case is true, and any other text is
    // false.
    if (tag == "bool")
        return {QString::fromStdString(text).toLower() == QLatin1String("true"), tag};
    if (tag == "int")
        return {parseInt(text), tag};
    if (tag == "double")
        return {parseDouble(text), tag};
    if (tag == "datetime")
        return {parseDateTime(text), tag};
    if (tag == "json")
        return {decodeJson(text), tag};
    if (tag == "text")
        return {QString::fromStdString(text), tag};
    // An unknown tag is tried as JSON and kept in the result, so 42 comes back as an integer under
    // that tag. Text that does not parse is returned as a string with its tag changed to "text".
    try {
        return {decodeJson(text), tag};
    } catch (const FormatError& e) {
        qCInfo(lcDatabase).noquote() << logging::text("Warning: Failed to decode JSON for type \"" + tag
                                                      + "\". Treating as text. Error: " + e.what());
        return {QString::fromStdString(text), "text"};
    }
}

} // namespace pellum::database
