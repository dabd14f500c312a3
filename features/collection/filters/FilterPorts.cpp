/*
 * Gathers a host's text lookup and field editor ports into one value for the filter pages.
 */
#include "features/collection/filters/FilterPorts.h"

#include "features/collection/state/CollectionFeatureHost.h"
#include "services/user/models/OrganisationUser.h"

namespace pellum::collection {

FilterPorts FilterPorts::of(const CollectionFeatureHost& host)
{
    FilterPorts ports;
    const CollectionFeatureHost* h = &host;
    // Holds the host by address, so the host must outlive every copy of these ports.
    ports.text = [h](const QString& key) { return h->t(key); };
    ports.members = host.fieldEditorPorts().members;
    ports.location = host.fieldEditorPorts().location;
    ports.environment = host.fieldEditorPorts().environment;
    return ports;
}

} // namespace pellum::collection
