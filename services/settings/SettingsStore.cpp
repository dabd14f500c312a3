#include "services/settings/SettingsStore.h"

#include <memory>
#include <utility>

namespace pellum::settings {

SettingsStore::SettingsStore(KvEnvironment environment)
    : m_environment(std::move(environment)),
      m_local([this] { return std::make_unique<LocalAppRepository>(m_environment, m_local.retirement()); }),
      m_repository([this] {
          AppRepository::Dependencies repository;
          repository.local = m_local.accessor();
          repository.retire = [this](const AppRepository* self) {
              if (m_local.exists())
                  m_local.get().reset();
              m_repository.retire(self);
          };
          return std::make_unique<AppRepository>(std::move(repository));
      })
{
    // The first local store is built at once, so that an environment with a part missing
    // fails here rather than at the first use (it loads nothing until it is initialised).
    m_local.get();
}

} // namespace pellum::settings
