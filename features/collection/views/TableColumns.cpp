#include "features/collection/views/TableColumns.h"

#include "features/collection/create/FieldKindText.h"
#include "features/collection/extensions/SchemaFieldUiExtension.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

namespace pellum::collection {

namespace table_columns_local {

double widthFor(FieldType type)
{
    switch (type) {
    case FieldType::contact:
    case FieldType::multiContact:
    case FieldType::person:
    case FieldType::multiPerson:
    case FieldType::multiSelect: return 280;
    case FieldType::file: return 240;
    default: return TableColumn::kDefaultWidth;
    }
}

TableColumn builtIn(SystemField field, const char* label, const char* icon, TableColumnKind kind, double width)
{
    TableColumn c;
    c.id = columnId(field);
    c.label = QString::fromLatin1(label);
    c.icon = QString::fromLatin1(icon);
    c.kind = kind;
    c.systemField = field;
    c.width = width;
    return c;
}

} // namespace table_columns_local

QString TableColumn::kindIcon(FieldType type, bool email, bool url)
{
    // The columns show the glyphs the field-type picker shows.
    const QString variant = type != FieldType::text ? QString()
                            : email                 ? QStringLiteral("email")
                            : url                   ? QStringLiteral("url")
                                                    : QString();
    const collection::FieldKindChoice* choice = collection::fieldKindChoice(type, variant);
    return choice ? choice->icon : QStringLiteral("notes");
}

std::vector<TableColumn> TableColumn::build(const Collection& collection, const QStringList& visible)
{
    using namespace table_columns_local;
    std::vector<TableColumn> columns;
    if (visible.contains(columnId(SystemField::recordId))) {
        TableColumn number = builtIn(SystemField::recordId, "Record Id", "tag", TableColumnKind::recordNumber, 140);
        number.insetAfter = 12;
        columns.push_back(number);
    }
    for (const SchemaFieldPtr& field : collection.fields()) {
        if (!visible.contains(field->uid()))
            continue;
        TableColumn c;
        c.id = field->uid();
        c.label = field->name();
        c.icon = SchemaFieldUiExtension::uiIcon(*field);
        c.kind = TableColumnKind::field;
        c.fieldType = field->type();
        c.width = widthFor(field->type());
        columns.push_back(c);
    }
    const struct
    {
        SystemField field;
        const char* label;
        const char* icon;
        TableColumnKind kind;
        double width;
    } rest[] = {
        {SystemField::chats, "Chats", "chat", TableColumnKind::system, kDefaultWidth},
        {SystemField::createdBy, "Created by", "person", TableColumnKind::system, kDefaultWidth},
        {SystemField::updatedBy, "Updated by", "person", TableColumnKind::system, kDefaultWidth},
        {SystemField::createdTime, "Created Time", "schedule", TableColumnKind::time, 180},
        {SystemField::updatedTime, "Updated Time", "update", TableColumnKind::time, 180},
    };
    for (const auto& r : rest)
        if (visible.contains(columnId(r.field)))
            columns.push_back(builtIn(r.field, r.label, r.icon, r.kind, r.width));
    return columns;
}

} // namespace pellum::collection
