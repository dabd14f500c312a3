#pragma once

#include "services/collection/data/repository/CollectionRepository.h"
#include "services/collection/service/CollectionObjects.h"
#include "services/collection/service/CollectionService.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pellum::test {

//! What a collection service under test registered with the workspace and user services.
struct ServiceRegistrations
{
    std::map<std::string, std::function<Future<void>()>> workspace;
    std::vector<std::string> members;
};

//! Ports of a collection service under test: nothing to start, its registrations kept in
//! \a registered.
collection::CollectionService::Ports testServicePorts(ServiceRegistrations& registered);
//! \a base with a resolver that knows the cached collections of the service \a objects
//! holds (none while it holds no service) and the workspaces of \a organisations; both
//! must outlive the repository.
collection::CollectionRepository::Collaborators testServiceCollaborators(collection::CollectionRepository::Collaborators base,
                                                                         const std::set<QString>& organisations,
                                                                         collection::CollectionObjects& objects);

} // namespace pellum::test
