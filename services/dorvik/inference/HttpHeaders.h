#pragma once

#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! \brief HTTP header fields in the order they were set, looked up without regard to the
//! letter case of their names.
//!
//! Setting a name that is already present replaces its value in place, so a later
//! source overrides an earlier one without moving the field. Response headers keep the
//! spelling the server sent; `value("Retry-After")` finds "retry-after".
class HttpHeaders
{
public:
    using Field = std::pair<QString, QString>;

    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<Field> fields);

    void set(const QString& name, const QString& value);
    //! Every field of \a other, in its order, set over these.
    void setAll(const HttpHeaders& other);
    //! The value of \a name in any letter case; none when absent.
    std::optional<QString> value(const QString& name) const;
    bool contains(const QString& name) const { return value(name).has_value(); }
    void remove(const QString& name);

    const std::vector<Field>& fields() const { return m_fields; }
    bool isEmpty() const { return m_fields.empty(); }
    int size() const { return static_cast<int>(m_fields.size()); }

    bool operator==(const HttpHeaders& other) const = default;

private:
    std::vector<Field> m_fields;
};

} // namespace pellum::dorvik
