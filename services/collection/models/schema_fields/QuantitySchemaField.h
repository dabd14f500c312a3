#pragma once

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/SchemaField.h"

#include <memory>
#include <vector>

namespace pellum::collection {

//! \brief What number and price columns share: an optional unit of the workspace's
//! reference data, and texts shown before and after the values.
class QuantitySchemaField : public SchemaField
{
public:
    struct Settings
    {
        bool hasUnit = false;
        //! Written as "unitType".
        std::optional<QString> unitTypeKey;
        //! The unit chosen by default; its "id" names the unit.
        std::shared_ptr<const Json> defaultUnit;
        std::optional<QString> prefix;
        std::optional<QString> suffix;

        bool operator==(const Settings& other) const;
    };

    const Settings& settings() const { return m_settings; }
    //! The units of the field's unit type; empty without one.
    std::vector<Unit> availableUnits(const CollectionEnvironment& environment) const;

    //! "hasUnit" (false), "unitType", "defaultUnit" (an object), "prefix", "suffix".
    static Settings readSettings(const Json* config);

protected:
    QuantitySchemaField(Common common, Settings settings);
    Json kindConfigJson() const override;

    //! A copy of kind \a Kind whose \a affix is set to \a text trimmed (a blank text
    //! clears it).
    template<typename Kind>
    std::shared_ptr<const Kind> copyAs(const Changes& changes, std::optional<bool> unique,
                                       std::optional<QString> Settings::*affix, const std::optional<QString>& text) const
    {
        Settings settings = m_settings;
        if (text)
            settings.*affix = trimmedSetting(*text);
        return std::make_shared<Kind>(changedCommon(changes, unique), std::move(settings));
    }

    //! \a text trimmed; none when blank.
    static std::optional<QString> trimmedSetting(const QString& text);
    //! The trimmed setting when it is not empty.
    static std::optional<QString> shown(const std::optional<QString>& setting);

    Settings m_settings;
};

} // namespace pellum::collection
