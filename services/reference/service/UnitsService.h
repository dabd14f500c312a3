#pragma once

#include "core/async/SequentialLock.h"
#include "core/lifecycle/Initializer.h"
#include "core/lifecycle/Listener.h"
#include "services/reference/data/repository/UnitsRepository.h"

#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::reference {

//! What the reference services need of the workspace service: its start, whether a
//! workspace is current, and a named callback it runs (awaited) when the current workspace
//! is set or switched. All three are required; `currentUid` (the current workspace's uid,
//! none without one) only where a service says so.
struct ReferenceWorkspaces
{
    std::function<Future<void>()> initialize;
    std::function<bool()> hasCurrent;
    std::function<void(const std::string& name, std::function<Future<void>()> action)> setAwaitedCallback;
    std::function<std::optional<QString>()> currentUid;
    //! The uids of every workspace the device holds (optional: without it only the current one
    //! counts).
    std::function<std::vector<QString>()> allUids;
};

//! \brief The unit catalogue held in memory for synchronous lookups: number fields and
//! values resolve units by id and list a type's units, record export reads symbols, and
//! the record resolver and collection sync pull when the server names a unit the device
//! does not hold.
//!
//! The catalogue is the same for every workspace: it is never wiped, and a workspace
//! switch only reloads the lists from the local tables. The program builds one and keeps
//! it for the whole run.
class UnitsService : public lifecycle::Initializer, public lifecycle::ServiceListener
{
public:
    struct Dependencies
    {
        ReferenceStores stores;
        ReferenceWorkspaces workspaces;
    };

    //! Required parts left unset fail the construction.
    explicit UnitsService(Dependencies dependencies);

    //! Pulls the catalogue; true when the pull changed something, and then the lists have
    //! been reloaded and the listeners called before the future completes.
    Future<bool> sync();

    //! The first unit whose id is exactly \a id; none when there is none.
    std::optional<Unit> getUnit(const QString& id) const;
    //! The units of \a unitTypeKey (exact), in id order; empty when none.
    std::vector<Unit> getUnitsByType(const QString& unitTypeKey) const;
    //! What the last reload read: unit types in key order, units in id order.
    const std::vector<UnitType>& unitTypes() const { return m_unitTypes; }
    const std::vector<Unit>& units() const { return m_units; }

    UnitsRepository& repository() { return m_repository; }

protected:
    //! Starts the workspace service and the repository, registers the "units_service"
    //! callback, fails with StateError without a current workspace, reloads, and pulls:
    //! awaited when nothing is held, else in the background.
    Future<void> onInitialize() override;

private:
    Future<void> refreshData();
    Future<void> reload();

    ReferenceWorkspaces m_workspaces;
    UnitsRepository m_repository;
    std::vector<UnitType> m_unitTypes;
    std::vector<Unit> m_units;
    SequentialLock<void> m_reloadLock;
};

//! \brief The currency catalogue held in memory: the price control takes the workspace
//! country's currency, the assistant's workspace notes its code and symbol, and the record
//! resolver checks currency codes named by server data. Never wiped; needs no workspace.
class CurrencyService : public lifecycle::Initializer, public lifecycle::ServiceListener
{
public:
    //! Required parts left unset fail the construction.
    explicit CurrencyService(ReferenceStores stores);

    //! Pulls the catalogue; true when the pull changed something, and then the list has
    //! been reloaded and the listeners called before the future completes.
    Future<bool> sync();

    //! The first entry (lowest id) whose currency code is exactly \a currencyCode.
    std::optional<CurrencyInfo> getByCode(const QString& currencyCode) const;
    //! The first entry whose country code, upper-cased, equals \a countryCode trimmed and
    //! upper-cased.
    std::optional<CurrencyInfo> getByCountryCode(const QString& countryCode) const;
    //! What the last reload read, in id order.
    const std::vector<CurrencyInfo>& currencies() const { return m_currencies; }

    CurrencyRepository& repository() { return m_repository; }

protected:
    //! Starts the repository, reloads, and pulls: awaited when nothing is held, else in
    //! the background.
    Future<void> onInitialize() override;

private:
    Future<void> refreshData();
    Future<void> reload();

    CurrencyRepository m_repository;
    std::vector<CurrencyInfo> m_currencies;
    SequentialLock<void> m_reloadLock;
};

} // namespace pellum::reference
