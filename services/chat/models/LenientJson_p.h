#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

#include <cstdint>
#include <optional>

namespace pellum::chat::detail {

//! \brief Reads typed fields of a JSON object that another program wrote, one field at a
//! time: a field of the wrong type is dropped with a warning line, never the whole value.
//!
//! Absent and null fields are simply none. Numbers count as integers only when they are
//! whole and fit in 64 bits; a real accepts any number, whole ones included.
class LenientJson
{
public:
    //! \a what names the value in warning lines ("media info of event $e").
    LenientJson(const QJsonObject& object, QString what) : m_object(object), m_what(std::move(what)) {}

    bool has(const QString& key) const { return m_object.contains(key); }
    std::optional<QString> text(const QString& key) const;
    std::optional<std::int64_t> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QJsonObject> object(const QString& key) const;
    std::optional<QJsonArray> array(const QString& key) const;

    const QString& what() const { return m_what; }
    //! Writes the warning line for \a key holding something other than \a expected.
    void reject(const QString& key, const char* expected) const;

private:
    QJsonObject m_object;
    QString m_what;
};

//! The integer held by \a value, if it holds a whole number that fits in 64 bits.
std::optional<std::int64_t> asInteger(const QJsonValue& value);

} // namespace pellum::chat::detail
