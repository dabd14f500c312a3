#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Initializer.h"
#include "services/reference/models/CurrencyInfo.h"
#include "services/reference/models/Unit.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::supabase {
class SupabaseService;
}

namespace pellum::reference {

//! \brief The backend side of the unit catalogue (schema "config"). Holds nothing; every
//! read goes through the backend client holder, which `initialize` starts. Nothing is
//! written there.
class RemoteUnitsRepository : public lifecycle::Initializer
{
public:
    //! \a backend is required: an unset one fails the construction.
    explicit RemoteUnitsRepository(std::function<supabase::SupabaseService&()> backend);

    //! Unit types with their units ("*, units(*)"); with \a since only those created or
    //! changed at or after it (or=(created_at.gte.T,updated_at.gte.T)), in the order received.
    Future<std::vector<UnitType>> getUnitTypes(std::optional<QDateTime> since);
    //! Deletion events of "config.unit_types", created at or after \a since when set.
    Future<std::vector<QJsonObject>> getUnitTypeDeleteEvents(std::optional<QDateTime> since);

protected:
    Future<void> onInitialize() override;

private:
    std::function<supabase::SupabaseService&()> m_backend;
};

//! \brief The backend side of the currency catalogue (schema "config"). Holds nothing;
//! nothing is written there.
class RemoteCurrencyRepository : public lifecycle::Initializer
{
public:
    //! \a backend is required: an unset one fails the construction.
    explicit RemoteCurrencyRepository(std::function<supabase::SupabaseService&()> backend);

    //! The entries' eight columns ordered by currency name (nulls last); with \a since only
    //! those created or changed strictly after it (or=(created_at.gt.T,updated_at.gt.T)).
    Future<std::vector<CurrencyInfo>> getCurrencies(std::optional<QDateTime> since);
    //! Deletion events of "config.currencies", created strictly after \a since when set.
    Future<std::vector<QJsonObject>> getDeleteEvents(std::optional<QDateTime> since);

protected:
    Future<void> onInitialize() override;

private:
    std::function<supabase::SupabaseService&()> m_backend;
};

namespace remote_reference {

//! The deletion events of \a table in the default schema's feed: all of them, or with
//! \a since those created after it (at it too when \a inclusive).
Future<std::vector<QJsonObject>> deleteEvents(supabase::SupabaseService& backend, std::string table,
                                              std::optional<QDateTime> since, bool inclusive);

} // namespace remote_reference

} // namespace pellum::reference
