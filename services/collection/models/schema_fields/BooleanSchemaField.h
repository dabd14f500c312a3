#pragma once

#include "services/collection/models/SchemaField.h"

namespace pellum::collection {

//! \brief A yes/no column; new records start with `defaultValue`.
class BooleanSchemaField final : public SchemaField
{
public:
    BooleanSchemaField(Common common, bool defaultValue);
    //! "default" (false).
    static std::shared_ptr<BooleanSchemaField> fromConfig(Common common, const Json* config);

    FieldType type() const override { return FieldType::boolean; }
    bool defaultValue() const { return m_defaultValue; }

    //! The same boolean schema in both forms.
    utils::JsonSchema toJsonSchema(bool invert = false) const override;

protected:
    Json kindConfigJson() const override;
    std::shared_ptr<SchemaField> withCommon(Common common) const override;

private:
    bool m_defaultValue;
};

} // namespace pellum::collection
