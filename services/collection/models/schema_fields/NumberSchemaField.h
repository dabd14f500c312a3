#pragma once

#include "services/collection/models/schema_fields/QuantitySchemaField.h"

namespace pellum::collection {

//! \brief A number column; its suffix is the unit of measure the model converts to.
class NumberSchemaField final : public QuantitySchemaField
{
public:
    NumberSchemaField(Common common, Settings settings);

    FieldType type() const override { return FieldType::number; }

    //! \a suffix is trimmed; a blank one clears the setting.
    using SchemaField::copyWith;
    std::shared_ptr<const NumberSchemaField> copyWith(const Changes& changes, std::optional<bool> unique,
                                                      std::optional<QString> suffix) const;

    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<SchemaField> withCommon(Common common) const override;
};

} // namespace pellum::collection
