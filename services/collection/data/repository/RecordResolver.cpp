/*
 * Answers whether the things a server row refers to are known here, and pulls them when asked, by
 * passing each call to the service it was given. The constructor fills the unset workspace
 * callbacks, so only the currency and unit directories need a null check later.
 */
#include "services/collection/data/repository/RecordResolver.h"

#include "core/errors/RequiredPorts.h"
#include "services/collection/models/Collection.h"

namespace pellum::collection {

// A linear search; with no collections cached the answer is false.
bool cachedCollection(const CollectionEnvironment& environment, const QString& uid)
{
    for (const Collection& collection : environment.collections())
        if (collection.uid() == uid)
            return true;
    return false;
}

ServiceRecordResolver::ServiceRecordResolver(Services services) : m_services(std::move(services))
{
    requirePorts("ServiceRecordResolver", {{"hasCollection", bool(m_services.hasCollection)}});
    if (!m_services.hasOrganisation)
        m_services.hasOrganisation = [](const QString&) { return false; };
    if (!m_services.syncOrganisations)
        m_services.syncOrganisations = [] { return Future<void>::ready(); };
}

bool ServiceRecordResolver::hasCollection(const QString& uid) const
{
    return m_services.hasCollection(uid);
}

bool ServiceRecordResolver::hasOrganisation(const QString& uid) const
{
    return m_services.hasOrganisation(uid);
}

bool ServiceRecordResolver::hasCurrency(const QString& code) const
{
    // The order matters: a null directory answers true before it could be dereferenced.
    return !m_services.currencies || m_services.currencies->hasCurrency(code);
}

bool ServiceRecordResolver::hasUnit(const QString& unitId) const
{
    // With a directory set, a unit is known when its lookup returns a value.
    return !m_services.units || m_services.units->getUnit(unitId).has_value();
}

Future<void> ServiceRecordResolver::syncOrganisations() const
{
    return m_services.syncOrganisations();
}

Future<void> ServiceRecordResolver::syncCurrencies() const
{
    return m_services.currencies ? m_services.currencies->sync() : Future<void>::ready();
}

Future<void> ServiceRecordResolver::syncUnits() const
{
    return m_services.units ? m_services.units->sync() : Future<void>::ready();
}

} // namespace pellum::collection
