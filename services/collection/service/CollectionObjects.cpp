/*
 * Wires a local store, a repository and a service together through slots that build each on
 * demand. Construction runs from the service down, while the callbacks put into the lower objects
 * reach back up to whichever service is current when they run. Retiring runs downwards as well, so
 * no upper object is let go while the ones built for it stay current. The lambdas hold this
 * object's address, so it must outlive their use.
 */
#include "services/collection/service/CollectionObjects.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <utility>

namespace pellum::collection {

CollectionObjects::CollectionObjects(Makers makers)
    : m_makers(std::move(makers)),
      m_local([this] {
          LocalCollectionRepository::Dependencies local = m_makers.local();
          // The maker's own lookup wins; the retirement below is always replaced.
          if (!local.lookup)
              local.lookup = [this](const QString& uid) { return fieldOfService(uid); };
          local.retire = m_local.retirement();
          return std::make_unique<LocalCollectionRepository>(std::move(local));
      }),
      m_repository([this] {
          CollectionRepository::Dependencies repository = m_makers.repository();
          if (!repository.onChanged)
              repository.onChanged = [this] {
                  // Checked at each call, because get() would build a service merely to reload it.
                  return m_service.exists() ? m_service.get().refreshData() : Future<void>::ready();
              };
          if (!repository.findField)
              repository.findField = [this](const QString& uid) { return fieldOfService(uid); };
          repository.local = m_local.accessor();
          repository.retire = [this](const CollectionRepository* self) {
              if (m_local.exists())
                  m_local.get().reset();
              m_repository.retire(self);
          };
          return std::make_unique<CollectionRepository>(std::move(repository));
      }),
      m_service([this] {
          CollectionService::Ports service = m_makers.service();
          service.repository = m_repository.accessor();
          service.retire = [this](const CollectionService* self) {
              // Each level is tested first, since get() on an empty slot would build an object
              // only to drop it. The local store has its own test because it can exist without a
              // repository.
              if (m_repository.exists())
                  m_repository.get().reset();
              if (m_local.exists())
                  m_local.get().reset();
              m_service.retire(self);
          };
          return std::make_unique<CollectionService>(std::move(service));
      })
{
    // The slots' lambdas have not needed the makers yet, so a missing one is reported here and not
    // at first use.
    requirePorts("CollectionObjects", {{"local", bool(m_makers.local)},
                                       {"repository", bool(m_makers.repository)},
                                       {"service", bool(m_makers.service)}});
}

SchemaFieldPtr CollectionObjects::fieldOfService(const QString& uid)
{
    if (!m_service.exists())
        throw StateError("Field not found: " + uid.toStdString());
    return m_service.get().findField(uid);
}

Future<void> CollectionObjects::flushBeforeLeaving(QString organisation)
{
    // hasService() must come first: service() builds one when there is none, and leaving should
    // not start anything.
    if (!hasService() || !service().isInitialized())
        co_return;
    Future<void> flushed = repository().flushOrganisation(std::move(organisation));
    co_await flushed;
}

Future<int> CollectionObjects::unsentBeforeLeaving(QString organisation)
{
    if (!hasService() || !service().isInitialized())
        return Future<int>::ready(0);
    return service().unsentCount(std::move(organisation));
}

void CollectionObjects::startWorkspaceSync()
{
    if (hasService() && service().isInitialized())
        service().startSync();
}

} // namespace pellum::collection
