#pragma once

#include "core/async/Future.h"
#include "services/collection/models/CollectionEnvironment.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::collection {

//! \brief The checks of the references a server row makes, and the pulls that fetch
//! what is missing. Checks are in-memory lookups; pulls are backend synchronisations
//! of the owning services, awaited with the reload of their caches.
class RecordResolver
{
public:
    virtual ~RecordResolver() = default;

    virtual bool hasCollection(const QString& uid) const = 0;
    virtual bool hasOrganisation(const QString& uid) const = 0;
    virtual bool hasCurrency(const QString& code) const = 0;
    virtual bool hasUnit(const QString& unitId) const = 0;
    virtual Future<void> syncOrganisations() const = 0;
    virtual Future<void> syncCurrencies() const = 0;
    virtual Future<void> syncUnits() const = 0;
};

//! \brief The currencies of the workspace's reference data.
class CurrencyDirectory
{
public:
    virtual ~CurrencyDirectory() = default;
    virtual bool hasCurrency(const QString& code) const = 0;
    //! Pulls the currencies from the backend.
    virtual Future<void> sync() = 0;
};

//! \brief The units of the workspace's reference data, with their pull.
class UnitsDirectory : public UnitsLookup
{
public:
    //! Pulls the unit types and units from the backend.
    virtual Future<void> sync() = 0;
};

//! Whether the cached collections of \a environment hold the one whose uid is \a uid.
bool cachedCollection(const CollectionEnvironment& environment, const QString& uid);

//! \brief The resolver over the program's services: the collections the collection
//! cache holds, the workspaces of the account services, and the reference data.
//!
//! The program gives every part (its units and currencies are the reference catalogues). An
//! unset currency or units directory knows every code and unit (nothing is held back for
//! want of them) and its pull does nothing.
class ServiceRecordResolver final : public RecordResolver
{
public:
    struct Services
    {
        //! Whether the collection cache holds the collection. Required.
        std::function<bool(const QString&)> hasCollection;
        //! Whether the workspace service lists the workspace. Unset: no workspace is known.
        std::function<bool(const QString&)> hasOrganisation;
        //! The workspace service's pull of the workspaces. Unset: nothing is pulled.
        std::function<Future<void>()> syncOrganisations;
        std::shared_ptr<CurrencyDirectory> currencies;
        std::shared_ptr<UnitsDirectory> units;
    };

    //! ArgumentError naming `hasCollection` when it is unset.
    explicit ServiceRecordResolver(Services services);

    bool hasCollection(const QString& uid) const override;
    bool hasOrganisation(const QString& uid) const override;
    bool hasCurrency(const QString& code) const override;
    bool hasUnit(const QString& unitId) const override;
    Future<void> syncOrganisations() const override;
    Future<void> syncCurrencies() const override;
    Future<void> syncUnits() const override;

    const std::shared_ptr<UnitsDirectory>& units() const { return m_services.units; }

private:
    Services m_services;
};

} // namespace pellum::collection
