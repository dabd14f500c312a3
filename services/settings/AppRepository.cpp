#include "services/settings/AppRepository.h"

#include "services/settings/LocalAppRepository.h"

#include <memory>
#include <vector>

namespace pellum::settings {

namespace {

std::unique_ptr<AppRepository>& current()
{
    static std::unique_ptr<AppRepository> s_instance;
    return s_instance;
}

std::vector<std::unique_ptr<AppRepository>>& retired()
{
    static std::vector<std::unique_ptr<AppRepository>> s_retired;
    return s_retired;
}

} // namespace

AppRepository::AppRepository() : Wipe("AppRepository") {}

AppRepository& AppRepository::instance()
{
    auto& instance = current();
    if (!instance)
        instance.reset(new AppRepository());
    return *instance;
}

void AppRepository::reset()
{
    LocalAppRepository::instance().reset();
    auto& instance = current();
    if (instance.get() == this)
        retired().push_back(std::move(instance));
}

Future<void> AppRepository::onInitialize()
{
    Future<void> started = LocalAppRepository::instance().initialize();
    co_await started;
}

Future<void> AppRepository::onWipe()
{
    LocalAppRepository& local = LocalAppRepository::instance();
    // Opened and loaded first, so that there is a table to empty.
    Future<void> started = local.initialize();
    co_await started;
    Future<bool> wiped = local.wipe();
    co_await wiped;
    reset();
}

} // namespace pellum::settings
