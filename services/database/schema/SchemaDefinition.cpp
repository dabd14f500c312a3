#include "services/database/schema/SchemaDefinition.h"

namespace pellum::database {

std::vector<const SchemaEntity*> SchemaDefinition::tables() const
{
    std::vector<const SchemaEntity*> out;
    for (const auto& e : entities) {
        if (e.isTable())
            out.push_back(&e);
    }
    return out;
}

const SchemaEntity* SchemaDefinition::find(const std::string& name) const
{
    for (const auto& e : entities) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

} // namespace pellum::database
