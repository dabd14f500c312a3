/*
 * Stores settings as text rows of matrix_datas, one per key, with the value and a tag for its type
 * side by side. Nothing here interprets the tag or converts the value, so readers and writers have
 * to agree on both. Writes go through the change set, whose insert() fills all three columns.
 */
#pragma once

#include "services/chat/data/tables/Table.h"

#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::chat {

//! \brief One typed setting of the chat repository in matrix.sqlite.
struct MatrixDataRow
{
    QString key;
    QString value;
    QString valueType;

    static constexpr const char* kClassName = "MatrixDataRow";
    static const database::TableInfo& info()
    {
        // All three members are required, so an insert or upsert that lacks valueType is refused
        // with an ArgumentError before any SQL is built.
        static const database::TableInfo kInfo{"matrix_datas", {"key"}, {}, {"key", "value", "valueType"}};
        return kInfo;
    }
    static const auto& fields()
    {
        static const auto kFields = std::make_tuple(
            database::field<database::codecs::Text>(&MatrixDataRow::key, "key", "key"),
            database::field<database::codecs::Text>(&MatrixDataRow::value, "value", "value"),
            database::field<database::codecs::Text>(&MatrixDataRow::valueType, "value_type", "valueType"));
        return kFields;
    }

    bool operator==(const MatrixDataRow&) const = default;
    QString toString() const { return database::rows::toString(*this); }
    QJsonObject toJson() const { return database::rows::toJson(*this); }
    std::vector<std::pair<std::string, database::Value>> toColumns() const { return database::rows::toColumns(*this); }
};

//! \brief Change set of matrix_datas.
class MatrixDatasCompanion : public Companion<MatrixDataRow>
{
public:
    //! The required columns present, every other column absent.
    static MatrixDatasCompanion insert(const QString& key, const QString& value, const QString& valueType)
    {
        // An upsert of this set finds an existing setting by "key" and assigns both "value" and
        // "value_type" from the new row, so the two change together. A plain insert fails instead
        // when the key exists.
        MatrixDatasCompanion c;
        c.set(&MatrixDataRow::key, key);
        c.set(&MatrixDataRow::value, value);
        c.set(&MatrixDataRow::valueType, valueType);
        return c;
    }
    // The Companion:: qualifier is needed because this overload hides the base toString that takes
    // the class name.
    QString toString() const { return Companion::toString("MatrixDatasCompanion"); }
};

using MatrixDatasTable = Table<MatrixDataRow>;

inline std::size_t qHash(const MatrixDataRow& row, std::size_t seed = 0)
{
    return database::codecs::combine(seed, database::rows::hash(row));
}

} // namespace pellum::chat
