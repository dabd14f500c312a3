#pragma once

#include "services/collection/models/SchemaField.h"
#include "services/files/models/FileKinds.h"

namespace pellum::collection {

//! \brief A files column. It has no model-facing schema: callers build their own or
//! leave file fields out.
class FileSchemaField final : public SchemaField
{
public:
    FileSchemaField(Common common, files::FileType fileType, bool multiple);
    //! "fileType" (other; an unknown name is other too), "multiple" (false).
    static std::shared_ptr<FileSchemaField> fromConfig(Common common, const Json* config);

    FieldType type() const override { return FieldType::file; }
    files::FileType fileType() const { return m_fileType; }
    bool multiple() const { return m_multiple; }

    using SchemaField::copyWith;
    std::shared_ptr<const FileSchemaField> copyWith(const Changes& changes, std::optional<files::FileType> fileType,
                                                    std::optional<bool> multiple) const;

    //! UnimplementedError "File field schema generation is not supported".
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    Json kindConfigJson() const override;
    std::shared_ptr<SchemaField> withCommon(Common common) const override;

private:
    files::FileType m_fileType;
    bool m_multiple;
};

} // namespace pellum::collection
