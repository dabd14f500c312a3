/*
 * Converts a stored value to the type a caller asks for, whatever alternative it holds. The scalar
 * conversions switch on the held type and fall back to zero or empty text rather than fail. The
 * byte and QString forms build on toText, so numbers reach them as decimal text.
 */
#include "services/database/Value.h"

#include <cstdio>
#include <string>

namespace pellum::database {

Value Value::blob(const QByteArray& bytes)
{
    // Copies the bytes, so the value does not depend on the array's lifetime.
    return Value(Blob(bytes.begin(), bytes.end()));
}

std::int64_t Value::toInt() const
{
    switch (type()) {
    case Type::Integer:
        return std::get<std::int64_t>(m_data);
    case Type::Real:
        return static_cast<std::int64_t>(std::get<double>(m_data));
    case Type::Text:
        try {
            // stoll reads a leading number and ignores the rest, so "12abc" gives 12; text without
            // one, or beyond 64 bits, throws and becomes 0.
            return std::stoll(std::get<std::string>(m_data));
        } catch (const std::exception&) {
            return 0;
        }
    default:
        return 0;
    }
}

double Value::toReal() const
{
    switch (type()) {
    case Type::Integer:
        return static_cast<double>(std::get<std::int64_t>(m_data));
    case Type::Real:
        return std::get<double>(m_data);
    case Type::Text:
        try {
            return std::stod(std::get<std::string>(m_data));
        } catch (const std::exception&) {
            return 0.0;
        }
    default:
        return 0.0;
    }
}

std::string Value::toText() const
{
    switch (type()) {
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(m_data));
    case Type::Real: {
        char buffer[32];
        // Seventeen significant digits let a double be read back unchanged, at the price of forms
        // such as 0.10000000000000001 for 0.1. The longest result, with sign, point and exponent,
        // fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%.17g", std::get<double>(m_data));
        return buffer;
    }
    case Type::Text:
        return std::get<std::string>(m_data);
    case Type::Blob: {
        const auto& b = std::get<Blob>(m_data);
        return std::string(b.begin(), b.end());
    }
    default:
        return {};
    }
}

QString Value::toQString() const
{
    // Text is decoded where it lies, without a copy of its bytes first.
    if (const auto* text = std::get_if<std::string>(&m_data))
        return QString::fromUtf8(text->data(), qsizetype(text->size()));
    return QString::fromStdString(toText());
}

Value::Blob Value::toBlob() const
{
    if (const auto* b = blobIf())
        return *b;
    // Not a blob: the bytes are those of the text form, so integer 42 gives the two bytes 0x34
    // 0x32 and NULL gives none.
    std::string text = toText();
    return Blob(text.begin(), text.end());
}

QByteArray Value::toByteArray() const
{
    Blob b = toBlob();
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

std::string toDebugString(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return "NULL";
    case Value::Type::Text:
        return "'" + value.toText() + "'";
    case Value::Type::Blob: {
        static const char* kHex = "0123456789ABCDEF";
        std::string out = "X'";
        for (auto byte : *value.blobIf()) {
            // High nibble first: byte 0x0F is written as 0F, keeping two digits per byte.
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
        return out + "'";
    }
    default:
        return value.toText();
    }
}

} // namespace pellum::database
