/*
 * Turns a schema field's kind and settings into what screens show for it: short configuration
 * tags, the filter conditions on offer and a glyph. Tags depend on the field's concrete class and
 * its settings, whereas filter conditions depend on the type alone. Texts are produced through the
 * caller's lookup function, so this code deals only in keys and arguments.
 */
#include "features/collection/extensions/SchemaFieldUiExtension.h"

#include "features/collection/views/TableColumns.h"
#include "services/collection/models/SchemaField.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"
#include "services/collection/models/schema_fields/TextSchemaField.h"

namespace pellum::collection {

QStringList SchemaFieldUiExtension::uiConfigTags(const SchemaField& field, const Text& text)
{
    if (const auto* number = dynamic_cast<const NumberSchemaField*>(&field)) {
        // An unset suffix and an empty one are treated alike: neither produces a tag, which avoids
        // a unit label with nothing in it. The currency prefix below follows the same rule.
        const QString suffix = number->settings().suffix.value_or(QString());
        if (suffix.isEmpty())
            return {};
        return {text(QStringLiteral("varnel.collection.plan.unit"), {suffix})};
    }
    if (const auto* price = dynamic_cast<const PriceSchemaField*>(&field)) {
        const QString prefix = price->settings().prefix.value_or(QString());
        if (prefix.isEmpty())
            return {};
        return {text(QStringLiteral("varnel.collection.plan.currency"), {prefix})};
    }
    if (const auto* date = dynamic_cast<const DateSchemaField*>(&field))
        return {text(date->dateType() == DateType::datetime ? QStringLiteral("varnel.collection.plan.date_time")
                                                            : QStringLiteral("varnel.collection.plan.date_only"),
                     {})};
    // File fields are the only ones here with two tags, always in this order: the accepted kind,
    // then single or multiple.
    if (const auto* file = dynamic_cast<const FileSchemaField*>(&field))
        return {fileTypeLabel(file->fileType(), text),
                text(file->multiple() ? QStringLiteral("collections.multiple") : QStringLiteral("collections.single"),
                     {})};
    return {};
}

QString SchemaFieldUiExtension::fileTypeLabel(files::FileType type, const Text& text)
{
    switch (type) {
    case files::FileType::image: return text(QStringLiteral("varnel.collection.plan.file_images"), {});
    case files::FileType::video: return text(QStringLiteral("varnel.collection.plan.file_videos"), {});
    case files::FileType::audio: return text(QStringLiteral("varnel.collection.plan.file_audio"), {});
    case files::FileType::document: return text(QStringLiteral("varnel.collection.plan.file_documents"), {});
    // Leaves the switch for the label after it, so a field accepting other files is labelled as
    // taking all files.
    case files::FileType::other: break;
    }
    return text(QStringLiteral("varnel.collection.plan.file_all"), {});
}

QString SchemaFieldUiExtension::layoutLabel(CollectionLayout layout, const Text& text)
{
    // The layout's name forms the end of the text key, so a name changed in layoutName needs a
    // matching entry in the text table. For gallery the key is
    // "collections.settings_menu.layout.gallery".
    return text(QStringLiteral("collections.settings_menu.layout.") + layoutName(layout), {});
}

} // namespace pellum::collection

namespace pellum::collection {

// The first element serves as the default condition, so reordering a list changes what a new
// filter starts with. An empty list is also what makes isFilterable return false, so giving a kind
// its first condition makes it filterable as well.
std::vector<FilterCondition> SchemaFieldUiExtension::filterConditions(const SchemaField& field)
{
    using C = FilterCondition;
    switch (field.type()) {
    case FieldType::text: return {C::contains, C::is_};
    // These four are also the results conditionOfFilter can read back from a quantity filter; the
    // date list below matches its date branch in the same way.
    case FieldType::number:
    case FieldType::price: return {C::is_, C::greaterThan, C::lessThan, C::between};
    case FieldType::date: return {C::is_, C::isBefore, C::isAfter, C::isBetween};
    case FieldType::boolean: return {C::isTrue, C::isFalse};
    case FieldType::select:
    case FieldType::status:
    case FieldType::person:
    case FieldType::contact: return {C::is_, C::hasAny};
    case FieldType::multiSelect:
    case FieldType::multiPerson:
    case FieldType::multiContact: return {C::hasAny, C::hasAll};
    case FieldType::location: return {C::near};
    // File fields leave the switch and get the empty list.
    case FieldType::file: break;
    }
    return {};
}

QString SchemaFieldUiExtension::uiIcon(const SchemaField& field)
{
    // The cast gives null for fields that are not text, and the null checks then pass false for
    // both the email and the url flag.
    const auto* text = dynamic_cast<const TextSchemaField*>(&field);
    return TableColumn::kindIcon(field.type(), text && text->isEmail(), text && text->isUrl());
}

} // namespace pellum::collection
