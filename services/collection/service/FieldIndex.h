#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <vector>

namespace pellum::collection {

//! \brief The schema fields of a list of collections by uid: for each uid the first field
//! found walking the collections in order and each one's fields in schema order.
class FieldIndex
{
public:
    FieldIndex() = default;
    explicit FieldIndex(const std::vector<Collection>& collections);

    //! StateError "Field not found: <uid>".
    SchemaFieldPtr find(const QString& uid) const;
    //! The same answer by walking \a collections, as the index replaces.
    static SchemaFieldPtr scan(const std::vector<Collection>& collections, const QString& uid);

private:
    QHash<QString, SchemaFieldPtr> m_fields;
};

} // namespace pellum::collection
