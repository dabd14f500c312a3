/*
 * Turns a collection's fields into list entries, mixing its schema fields with the fixed system
 * fields, and gives each entry its key, icon and label. schema() and system() each fill a
 * different one of the two payload members, and icon() and label() rely on that: they test
 * m_schema first and read m_system without a check otherwise. buildList() joins both sorts of
 * entry into one ordered list.
 */
#include "features/collection/create/CollectionFieldItem.h"

#include "features/collection/create/FieldKindText.h"
#include "services/collection/models/Collection.h"

#include <algorithm>

namespace pellum::collection {

CollectionFieldItem CollectionFieldItem::schema(collection::SchemaFieldPtr field)
{
    CollectionFieldItem item;
    // The uid is read before the move below gives the pointer away, so these two lines can't be
    // swapped. The field must not be null.
    item.m_key = field->uid();
    item.m_schema = std::move(field);
    return item;
}

CollectionFieldItem CollectionFieldItem::system(SystemField field)
{
    // Indexed by the enum's integer value, so the names have to stand in SystemField's order.
    static const char* const names[] = {"recordId", "chats", "createdBy", "updatedBy", "createdTime", "updatedTime"};
    CollectionFieldItem item;
    item.m_key = QString::fromLatin1(names[int(field)]);
    item.m_system = field;
    return item;
}

const std::vector<SystemField>& CollectionFieldItem::systemFields()
{
    static const std::vector<SystemField> all{SystemField::recordId,  SystemField::chats,
                                              SystemField::createdBy, SystemField::updatedBy,
                                              SystemField::createdTime, SystemField::updatedTime};
    return all;
}

std::vector<CollectionFieldItem> CollectionFieldItem::buildList(const collection::Collection& collection)
{
    std::vector<collection::SchemaFieldPtr> fields = collection.fields();
    // Sorts a local copy, so the collection keeps its own order. Being stable, it leaves fields
    // with equal positions as they came: 2, 0, 2 becomes 0 and then the two 2s in their former
    // order.
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) { return a->index() < b->index(); });
    std::vector<CollectionFieldItem> items;
    items.push_back(system(SystemField::recordId));
    for (collection::SchemaFieldPtr& field : fields)
        items.push_back(schema(std::move(field)));
    // recordId already opens the list, so it is skipped here. Two schema fields give 1 + 2 + 5 = 8
    // entries.
    for (SystemField s : systemFields())
        if (s != SystemField::recordId)
            items.push_back(system(s));
    return items;
}

QString CollectionFieldItem::icon() const
{
    if (m_schema)
        return fieldKindIcon(*m_schema);
    switch (*m_system) {
    case SystemField::recordId: return QStringLiteral("tag");
    case SystemField::chats: return QStringLiteral("chat");
    case SystemField::createdBy:
    case SystemField::updatedBy: return QStringLiteral("person");
    case SystemField::createdTime:
    case SystemField::updatedTime: return QStringLiteral("schedule");
    }
    return {};
}

QString CollectionFieldItem::label(const std::function<QString(const QString& key)>& text) const
{
    if (m_schema) {
        if (!m_schema->name().isEmpty())
            return m_schema->name();
        const QString key = fieldKindLabelKey(*m_schema);
        return text ? text(key) : key;
    }
    switch (*m_system) {
    case SystemField::recordId: return QStringLiteral("Record ID");
    case SystemField::chats: return QStringLiteral("Chats");
    case SystemField::createdBy: return QStringLiteral("Created by");
    case SystemField::updatedBy: return QStringLiteral("Updated by");
    case SystemField::createdTime: return QStringLiteral("Created time");
    case SystemField::updatedTime: return QStringLiteral("Updated time");
    }
    return {};
}

} // namespace pellum::collection
