#pragma once

#include "services/collection/models/SchemaField.h"

namespace pellum::collection {

//! \brief A place column: coordinates and an address.
class LocationSchemaField final : public SchemaField
{
public:
    explicit LocationSchemaField(Common common);
    FieldType type() const override { return FieldType::location; }
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    Json kindConfigJson() const override;
    std::shared_ptr<SchemaField> withCommon(Common common) const override;
};

} // namespace pellum::collection
