#include "services/collection/models/schema_fields/BooleanSchemaField.h"

#include "services/collection/models/JsonRead_p.h"
#include "services/collection/models/schema_fields/SchemaText_p.h"

namespace pellum::collection {

using namespace schematext;

BooleanSchemaField::BooleanSchemaField(Common common, bool defaultValue)
    : SchemaField(std::move(common)), m_defaultValue(defaultValue)
{
}

std::shared_ptr<BooleanSchemaField> BooleanSchemaField::fromConfig(Common common, const Json* config)
{
    const bool defaultValue = config ? jsonread::optionalBool(*config, "default").value_or(false) : false;
    return std::make_shared<BooleanSchemaField>(std::move(common), defaultValue);
}

Json BooleanSchemaField::kindConfigJson() const
{
    Json config = Json::object();
    config["default"] = m_defaultValue;
    return config;
}

std::shared_ptr<SchemaField> BooleanSchemaField::withCommon(Common common) const
{
    return std::make_shared<BooleanSchemaField>(std::move(common), m_defaultValue);
}

utils::JsonSchema BooleanSchemaField::toJsonSchema(bool) const
{
    return JsonSchema(JsonParameterType::Boolean, JsonSchema::Fields().withDescription(s(describedAs())));
}

} // namespace pellum::collection
