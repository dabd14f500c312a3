#include "services/collection/models/schema_fields/LocationSchemaField.h"

#include "services/collection/models/schema_fields/SchemaText_p.h"

namespace pellum::collection {

using namespace schematext;

LocationSchemaField::LocationSchemaField(Common common) : SchemaField(std::move(common)) {}

Json LocationSchemaField::kindConfigJson() const
{
    return nullptr;
}

std::shared_ptr<SchemaField> LocationSchemaField::withCommon(Common common) const
{
    return std::make_shared<LocationSchemaField>(std::move(common));
}

utils::JsonSchema LocationSchemaField::toJsonSchema(bool invert) const
{
    const QString& k = key();
    JsonSchema lat = number(QStringLiteral("Latitude for ") + k, true);
    JsonSchema lng = number(QStringLiteral("Longitude for ") + k, true);
    if (invert)
        return object(describedAs(), {{"lat", lat}, {"lng", lng},
                                      {"address", string(QStringLiteral("Address or area name for ") + k, true)}});
    return object(describedAs(),
                  {{"lat", lat},
                   {"lng", lng},
                   {"formattedAddress",
                    string(QStringLiteral("Formatted address for ") + k
                               + QStringLiteral(". Write a proper structured address with as much precision as you can."),
                           true)}});
}

} // namespace pellum::collection
