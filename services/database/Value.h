#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace pellum::database {

//! \brief One SQLite value: NULL, a 64-bit integer, a real, UTF-8 text or a blob.
//!
//! Values are plain copies: the rows read from a statement own their values and stay
//! valid after the statement, the connection or its worker thread have moved on.
class Value
{
public:
    enum class Type { Null, Integer, Real, Text, Blob };
    using Blob = std::vector<std::uint8_t>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(int v) : m_data(static_cast<std::int64_t>(v)) {}
    Value(std::int64_t v) : m_data(v) {}
    Value(bool v) : m_data(static_cast<std::int64_t>(v ? 1 : 0)) {}
    Value(double v) : m_data(v) {}
    Value(std::string v) : m_data(std::move(v)) {}
    Value(const char* v) : m_data(std::string(v)) {}
    Value(const QString& v) : m_data(v.toStdString()) {}
    Value(Blob v) : m_data(std::move(v)) {}

    static Value blob(const QByteArray& bytes);

    Type type() const { return static_cast<Type>(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }

    //! The value as an integer; text and reals are converted as SQLite would, NULL is 0.
    std::int64_t toInt() const;
    double toReal() const;
    //! UTF-8 text; a blob gives its bytes, numbers their decimal form, NULL "".
    std::string toText() const;
    QString toQString() const;
    Blob toBlob() const;
    QByteArray toByteArray() const;

    //! For binding without copies.
    const std::string* textIf() const { return std::get_if<std::string>(&m_data); }
    const Blob* blobIf() const { return std::get_if<Blob>(&m_data); }

    friend bool operator==(const Value& a, const Value& b) { return a.m_data == b.m_data; }

private:
    std::variant<std::monostate, std::int64_t, double, std::string, Blob> m_data;
};

//! Readable form for logs and test failures ("NULL", "42", "'text'", "X'0F'").
std::string toDebugString(const Value& value);

} // namespace pellum::database
