#pragma once

#include "services/collection/data/repository/CollectionRepository.h"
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
//! \a registered, and the repository built with \a base, whose resolver knows the
//! service's cached collections and the workspaces of \a organisations. A service left
//! from an earlier test is reset first, so the next `instance` takes these ports.
collection::CollectionService::Ports testServicePorts(collection::CollectionRepository::Collaborators base,
                                                      const std::set<QString>& organisations,
                                                      ServiceRegistrations& registered);

} // namespace pellum::test
