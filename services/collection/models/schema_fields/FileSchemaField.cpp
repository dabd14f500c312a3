#include "services/collection/models/schema_fields/FileSchemaField.h"

#include "core/errors/Errors.h"
#include "core/utils/JsonSchema.h"
#include "services/collection/models/JsonRead_p.h"

namespace pellum::collection {

FileSchemaField::FileSchemaField(Common common, files::FileType fileType, bool multiple)
    : SchemaField(std::move(common)), m_fileType(fileType), m_multiple(multiple)
{
}

std::shared_ptr<FileSchemaField> FileSchemaField::fromConfig(Common common, const Json* config)
{
    files::FileType fileType = files::FileType::other;
    bool multiple = false;
    if (config) {
        if (auto name = jsonread::optionalText(*config, "fileType"))
            fileType = files::fileTypeFromString(*name);
        multiple = jsonread::optionalBool(*config, "multiple").value_or(false);
    }
    return std::make_shared<FileSchemaField>(std::move(common), fileType, multiple);
}

Json FileSchemaField::kindConfigJson() const
{
    Json config = Json::object();
    config["fileType"] = files::fileTypeName(m_fileType).toStdString();
    config["multiple"] = m_multiple;
    return config;
}

std::shared_ptr<SchemaField> FileSchemaField::withCommon(Common common) const
{
    return std::make_shared<FileSchemaField>(std::move(common), m_fileType, m_multiple);
}

std::shared_ptr<const FileSchemaField> FileSchemaField::copyWith(const Changes& changes,
                                                                 std::optional<files::FileType> fileType,
                                                                 std::optional<bool> multiple) const
{
    return std::make_shared<FileSchemaField>(changedCommon(changes), fileType.value_or(m_fileType),
                                             multiple.value_or(m_multiple));
}

utils::JsonSchema FileSchemaField::toJsonSchema(bool) const
{
    throw UnimplementedError("File field schema generation is not supported");
}

} // namespace pellum::collection
