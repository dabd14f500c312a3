#pragma once

#include "core/errors/Errors.h"
#include "services/database/rows/RowReflection.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pellum::chat {

//! \brief A change set of one table: each column present (with a value, which may be
//! NULL for a nullable column) or absent, plus the SQLite rowid.
//!
//! Writing a change set writes only its present columns, so a change set is how the
//! program touches exactly the columns it owns. Values are set through the row class's
//! members: `change.set(&ChatEventRow::sendError, QString("timeout"))`.
template<class Row>
class Companion
{
public:
    Companion() : m_slots(database::rows::fieldCount<Row>()) {}

    template<class T, class V>
    Companion& set(T Row::*member, V&& value)
    {
        bool found = false;
        std::size_t index = 0;
        database::rows::forEachField<Row>([&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<typename F::Type, T>) {
                if (!found && f.member == member) {
                    m_slots[index] = F::C::toValue(T(std::forward<V>(value)));
                    found = true;
                }
            }
            if (!found)
                ++index;
        });
        return *this;
    }

    //! Makes the column absent again.
    template<class T>
    Companion& clear(T Row::*member)
    {
        m_slots[indexOf(member)].reset();
        return *this;
    }

    template<class T>
    bool isPresent(T Row::*member) const
    {
        return m_slots[indexOf(member)].has_value();
    }
    bool isPresent(const std::string& column) const;

    std::optional<std::int64_t> rowid;

    //! The present columns in column order, `rowid` last.
    std::vector<std::pair<std::string, database::Value>> toColumns() const;

    //! Refuses the change set with an ArgumentError: on insert when a required column is
    //! absent ("missing roomId"), always when a NOT NULL column is present with NULL.
    void validateIntegrity(bool isInserting) const;

    //! "ChatRoomsCompanion(roomId: '!a:hs', version: absent, ..., rowid: absent)".
    QString toString(const char* className) const;

private:
    template<class T>
    std::size_t indexOf(T Row::*member) const
    {
        std::size_t index = 0, result = m_slots.size();
        database::rows::forEachField<Row>([&](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<typename F::Type, T>)
                if (result == m_slots.size() && f.member == member)
                    result = index;
            ++index;
        });
        return result;
    }

    std::vector<std::optional<database::Value>> m_slots;
};

template<class Row>
bool Companion<Row>::isPresent(const std::string& column) const
{
    std::size_t index = 0;
    bool present = false;
    database::rows::forEachField<Row>([&](const auto& f) {
        if (column == f.column)
            present = m_slots[index].has_value();
        ++index;
    });
    return present;
}

template<class Row>
std::vector<std::pair<std::string, database::Value>> Companion<Row>::toColumns() const
{
    std::vector<std::pair<std::string, database::Value>> out;
    std::size_t index = 0;
    database::rows::forEachField<Row>([&](const auto& f) {
        if (m_slots[index])
            out.emplace_back(f.column, *m_slots[index]);
        ++index;
    });
    if (rowid)
        out.emplace_back("rowid", database::Value(*rowid));
    return out;
}

template<class Row>
void Companion<Row>::validateIntegrity(bool isInserting) const
{
    const auto& info = Row::info();
    std::size_t index = 0;
    database::rows::forEachField<Row>([&](const auto& f) {
        using F = std::decay_t<decltype(f)>;
        const auto& slot = m_slots[index++];
        if (slot && !F::kNullable && slot->isNull())
            throw ArgumentError(info.sqlName + ": " + f.name + " must not be null");
        if (isInserting && !slot)
            for (const auto& required : info.requiredOnInsert)
                if (required == f.name)
                    throw ArgumentError(info.sqlName + ": missing " + f.name);
    });
}

template<class Row>
QString Companion<Row>::toString(const char* className) const
{
    QString out = QLatin1String(className) + QLatin1Char('(');
    std::size_t index = 0;
    database::rows::forEachField<Row>([&](const auto& f) {
        const auto& slot = m_slots[index++];
        out += QLatin1String(f.name) + QStringLiteral(": ")
            + (slot ? QString::fromStdString(database::toDebugString(*slot)) : QStringLiteral("absent"))
            + QStringLiteral(", ");
    });
    out += QStringLiteral("rowid: ") + (rowid ? QString::number(*rowid) : QStringLiteral("absent"));
    return out + QLatin1Char(')');
}

} // namespace pellum::chat
