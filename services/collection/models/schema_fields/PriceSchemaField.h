#pragma once

#include "services/collection/models/schema_fields/QuantitySchemaField.h"

namespace pellum::collection {

//! \brief A price column; its prefix is the currency, a symbol or an ISO code.
class PriceSchemaField final : public QuantitySchemaField
{
public:
    PriceSchemaField(Common common, Settings settings);

    FieldType type() const override { return FieldType::price; }

    //! \a prefix is trimmed; a blank one clears the setting.
    using SchemaField::copyWith;
    std::shared_ptr<const PriceSchemaField> copyWith(const Changes& changes, std::optional<bool> unique,
                                                     std::optional<QString> prefix) const;

    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    std::shared_ptr<SchemaField> withCommon(Common common) const override;
};

} // namespace pellum::collection
