/*
 * Turns a collection's fields and one record into the display rows of that record, in field order
 * with the chats field moved up. build takes the order from fieldOrder and gives each item one of
 * three kinds: a schema field with a cell, the chats with their two counts, or a system field
 * shown as text. The words come through the text function handed in by the caller.
 */
#include "features/collection/views/RecordFieldRow.h"

#include "features/collection/create/CollectionFieldItem.h"
#include "features/collection/field_editors/SystemFieldText.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"

#include <QtCore/QSet>

#include <algorithm>

namespace pellum::collection {

std::vector<CollectionFieldItem> RecordFieldRow::fieldOrder(const Collection& collection)
{
    std::vector<CollectionFieldItem> items = CollectionFieldItem::buildList(collection);
    const auto isSystem = [](SystemField field) {
        return [field](const CollectionFieldItem& item) { return item.systemField() == field; };
    };
    const auto chats = std::find_if(items.begin(), items.end(), isSystem(SystemField::chats));
    if (chats == items.end())
        return items;
    // Copied first because erase invalidates the iterator; the record id is looked up only
    // afterwards for the same reason.
    CollectionFieldItem moved = *chats;
    items.erase(chats);
    const auto recordId = std::find_if(items.begin(), items.end(), isSystem(SystemField::recordId));
    // Record id, name, chats becomes record id, chats, name; without a record id the chats come
    // first.
    items.insert(recordId == items.end() ? items.begin() : recordId + 1, moved);
    return items;
}

QString RecordFieldRow::roomsCount(const Record& record, const Text& text)
{
    // Several messages of one room count once: chats in rooms A, A and B give 2 here but 3 in
    // messagesCount.
    QSet<QString> rooms;
    for (const RecordChat& chat : record.chats())
        rooms.insert(chat.roomId);
    if (rooms.size() == 1)
        return text(QStringLiteral("collections.record_chats.rooms_count_single"), {});
    return text(QStringLiteral("collections.record_chats.rooms_count_multiple"), {QString::number(rooms.size())});
}

QString RecordFieldRow::messagesCount(const Record& record, const Text& text)
{
    const auto count = record.chats().size();
    if (count == 1)
        return text(QStringLiteral("collections.record_chats.messages_count_single"), {});
    return text(QStringLiteral("collections.record_chats.messages_count_multiple"), {QString::number(count)});
}

QList<RecordFieldRow> RecordFieldRow::build(const Collection& collection, const Record& record, const Text& text,
                                            const CollectionEnvironment& environment)
{
    const auto plain = [&text](const QString& key) { return text(key, {}); };
    QList<RecordFieldRow> rows;
    for (const CollectionFieldItem& item : fieldOrder(collection)) {
        RecordFieldRow row;
        row.key = item.key();
        row.icon = item.icon();
        row.label = item.label(plain);
        if (const SchemaFieldPtr& field = item.schemaField()) {
            // Keeps its default when the record holds no value for this field, and the cell is
            // still made; if several values match, the last one wins.
            FieldValuePtr value;
            for (const FieldValuePtr& v : record.values())
                if (v->fieldUid() == field->uid())
                    value = v;
            row.kind = QStringLiteral("schema");
            // A record without chats falls through to the system branch, so its chats row shows
            // the system text instead of counts.
            row.cell = FieldWidgets::cell(*field, FieldWidgets::handedOn(*field, value), environment, false, true, true);
        } else if (item.systemField() == SystemField::chats && !record.chats().empty()) {
            row.kind = QStringLiteral("chats");
            row.roomsText = roomsCount(record, text);
            row.messagesText = messagesCount(record, text);
        } else {
            row.kind = QStringLiteral("system");
            // Dereferenced without a check: an item that has no schema field must name a system
            // field.
            const SystemFieldText shown = SystemFieldText::of(*item.systemField(), record, plain, environment);
            row.systemText = shown.text;
            row.muted = shown.muted;
        }
        rows << row;
    }
    return rows;
}

} // namespace pellum::collection
