#include "features/collection/extensions/SchemaFieldUiExtension.h"

#include "services/collection/models/SchemaField.h"
#include "services/collection/models/schema_fields/DateSchemaField.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/collection/models/schema_fields/NumberSchemaField.h"
#include "services/collection/models/schema_fields/PriceSchemaField.h"

namespace pellum::collection {

QStringList SchemaFieldUiExtension::uiConfigTags(const SchemaField& field, const Text& text)
{
    if (const auto* number = dynamic_cast<const NumberSchemaField*>(&field)) {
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
    case files::FileType::other: break;
    }
    return text(QStringLiteral("varnel.collection.plan.file_all"), {});
}

QString SchemaFieldUiExtension::layoutLabel(CollectionLayout layout, const Text& text)
{
    return text(QStringLiteral("collections.settings_menu.layout.") + layoutName(layout), {});
}

} // namespace pellum::collection
