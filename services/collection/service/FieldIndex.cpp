/*
 * Looks up a schema field by uid in a hash filled once, at construction, from a list of
 * collections; a changed list needs a new index. The static scan gives the same answer without the
 * hash, and both fail through one helper.
 */
#include "services/collection/service/FieldIndex.h"

#include "core/errors/Errors.h"

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace field_index {

[[noreturn]] void notFound(const QString& uid)
{
    throw StateError("Field not found: " + uid.toStdString());
}

} // namespace field_index

FieldIndex::FieldIndex(const std::vector<Collection>& collections)
{
    // The contains check keeps the first field of a uid, since insert would replace it with a
    // later one.
    for (const Collection& collection : collections)
        for (const SchemaFieldPtr& field : collection.fields())
            if (!m_fields.contains(field->uid()))
                m_fields.insert(field->uid(), field);
}

SchemaFieldPtr FieldIndex::find(const QString& uid) const
{
    const auto it = m_fields.constFind(uid);
    if (it == m_fields.constEnd())
        field_index::notFound(uid);
    return it.value();
}

SchemaFieldPtr FieldIndex::scan(const std::vector<Collection>& collections, const QString& uid)
{
    for (const Collection& collection : collections)
        for (const SchemaFieldPtr& field : collection.fields())
            if (field->uid() == uid)
                return field;
    field_index::notFound(uid);
}

} // namespace pellum::collection
