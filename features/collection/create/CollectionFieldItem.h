#pragma once

#include "features/collection/enums/SystemField.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::collection {

class Collection;

//! \brief One entry of a collection's field list: a schema field or a system field.
//! A schema entry's key is the field's uid, a system entry's the value's name.
class CollectionFieldItem
{
public:
    static CollectionFieldItem schema(collection::SchemaFieldPtr field);
    static CollectionFieldItem system(SystemField field);
    //! recordId, the schema fields by position (ascending), then chats, createdBy,
    //! updatedBy, createdTime and updatedTime.
    static std::vector<CollectionFieldItem> buildList(const collection::Collection& collection);
    //! Every system field in its order.
    static const std::vector<SystemField>& systemFields();

    const QString& key() const { return m_key; }
    const collection::SchemaFieldPtr& schemaField() const { return m_schema; }
    const std::optional<SystemField>& systemField() const { return m_system; }
    bool isSystem() const { return m_system.has_value(); }
    //! The glyph name: the kind's for a schema entry; fixed ones for system entries
    //! (the two people share one, the two times another).
    QString icon() const;
    //! The schema field's name, or its kind label (from \a kindLabel) when the name is
    //! empty; the fixed English text of a system entry.
    QString label(const std::function<QString(const QString& key)>& text) const;

private:
    QString m_key;
    collection::SchemaFieldPtr m_schema;
    std::optional<SystemField> m_system;
};

} // namespace pellum::collection
