#pragma once

#include "services/database/schema/SchemaEntity.h"

#include <string>
#include <vector>

namespace pellum::database {

//! \brief A whole schema at one version: its entities in creation order.
struct SchemaDefinition
{
    int version = 0;
    std::vector<SchemaEntity> entities;

    //! The tables (ordinary and full-text) in list order.
    std::vector<const SchemaEntity*> tables() const;
    //! The entity named \a name, or nullptr.
    const SchemaEntity* find(const std::string& name) const;
    //! Creates every entity, in order, with its own statement.
    template<typename Execute>
    void create(Execute&& execute) const
    {
        for (const auto& entity : entities)
            execute(entity.createSql());
    }
};

} // namespace pellum::database
