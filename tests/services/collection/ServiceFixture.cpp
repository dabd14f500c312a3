/*
 * Builds the ports and collaborators for a collection service under test, with callbacks that
 * record registrations or answer from the test's own data. The callbacks capture their arguments
 * by reference, so the registrations, organisations and objects must outlive whatever holds the
 * callbacks.
 */
#include "tests/services/collection/ServiceFixture.h"

#include "services/collection/data/repository/RecordResolver.h"

#include <algorithm>

namespace pellum::test {

using namespace collection;

CollectionService::Ports testServicePorts(ServiceRegistrations& registered)
{
    CollectionService::Ports ports;
    ports.startNeighbours = [] { return Future<void>::ready(); };
    ports.onWorkspaceChanged = [&registered](const std::string& name, std::function<Future<void>()> callback) {
        // A second registration under the same name replaces the first callback.
        registered.workspace[name] = std::move(callback);
    };
    // Only the name is kept, so a test can see the registration but cannot trigger the callback.
    ports.onMembersReloaded = [&registered](const std::string& name, std::function<void()>) {
        registered.members.push_back(name);
    };
    return ports;
}

CollectionRepository::Collaborators testServiceCollaborators(CollectionRepository::Collaborators base,
                                                             const std::set<QString>& organisations,
                                                             CollectionObjects& objects)
{
    ServiceRecordResolver::Services services;
    services.hasCollection = [&objects](const QString& uid) {
        // A pull that outlives its service's test must not build a service of its own.
        if (!objects.hasService())
            return false;
        // Asked anew on each call, so collections cached later are found too.
        const auto types = objects.service().types();
        return std::any_of(types.begin(), types.end(), [&uid](const Collection& c) { return c.uid() == uid; });
    };
    services.hasOrganisation = [&organisations](const QString& uid) { return organisations.count(uid) > 0; };
    services.syncOrganisations = [] { return Future<void>::ready(); };
    services.units = base.units;
    // Replaces only the resolver; the other collaborators of the base stay.
    base.resolver = std::make_shared<ServiceRecordResolver>(std::move(services));
    return base;
}

} // namespace pellum::test
