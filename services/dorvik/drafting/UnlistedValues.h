#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::dorvik {

//! \brief The option values drafted records stated for select, multi-select and status
//! fields that none of the options means, by collection and field name: each value once
//! (ignoring case, the first form kept) with how often it came and from which records.
class UnlistedValues
{
public:
    struct Value
    {
        QString text;
        int count = 0;
        QSet<QString> records;
    };

    //! Files \a value (trimmed; a blank one is ignored) under the collection and field.
    void add(const QString& collectionUid, const QString& fieldName, const QString& value,
             std::optional<QString> recordUid = std::nullopt);
    //! The values filed under the collection and field, in the order first filed.
    std::vector<Value> valuesOf(const QString& collectionUid, const QString& fieldName) const;
    //! The values filed under \a collectionUid, by field name (fields in name order), and
    //! forgets them; empty when none were.
    std::vector<std::pair<QString, std::vector<Value>>> take(const QString& collectionUid);

private:
    std::map<std::pair<QString, QString>, std::vector<Value>> m_values;
};

} // namespace pellum::dorvik
