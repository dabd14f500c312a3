/*
 * Sets up the data access once and sends later writes and wipes to it; those calls throw
 * StateError while no access is set.
 */
#include "services/database/kv/KeyValueRepository.h"

#include "core/async/Async.h"

namespace pellum::database {

Future<void> KeyValueRepository::initKv()
{
    if (m_access)
        throw StateError("The key-value data access is already initialised");
    Future<std::shared_ptr<KeyValueDataAccess>> created = createKvDataAccess();
    std::shared_ptr<KeyValueDataAccess> access = co_await created;
    // A second call can pass the first check while this one is suspended, so whichever finishes
    // later is stopped here.
    if (m_access)
        throw StateError("The key-value data access is already initialised");
    // Must be set before fields() runs, because kvField throws without an access.
    m_access = std::move(access);
    std::vector<Future<void>> loads;
    for (KvFieldBase* field : fields())
        loads.push_back(field->load());
    Future<void> all = async::whenAll(std::move(loads));
    co_await all;
}

Future<void> KeyValueRepository::writeKv(std::string key, std::optional<KvValue> value)
{
    if (!value)
        return access().remove(std::move(key));
    return access().set(std::move(key), std::move(*value));
}

Future<void> KeyValueRepository::wipeKv()
{
    return access().recreate();
}

KeyValueDataAccess& KeyValueRepository::access()
{
    if (!m_access)
        throw StateError("The key-value data access is not initialised");
    return *m_access;
}

} // namespace pellum::database
