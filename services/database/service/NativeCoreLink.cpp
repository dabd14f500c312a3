/*
 * Forwards each call to the matching corelink function on the referenced core and passes futures
 * and tickets through unchanged, so call order and the single release per ticket rest with the
 * caller.
 */
#include "services/database/service/NativeCoreLink.h"

#include "corelink/init/InitCalls.h"
#include "corelink/write_queue/WriteQueueCalls.h"

namespace pellum::database {

void LoadedCoreLink::init(const std::string& appDbPath, const std::string& matrixDbPath)
{
    corelink::init::init(m_core, appDbPath, matrixDbPath);
}

Future<void> LoadedCoreLink::shutdown()
{
    return corelink::init::shutdown(m_core);
}

Future<int64_t> LoadedCoreLink::dbWriteQueueAcquire()
{
    return corelink::write_queue::dbWriteQueueAcquire(m_core);
}

void LoadedCoreLink::dbWriteQueueRelease(int64_t ticket)
{
    corelink::write_queue::dbWriteQueueRelease(m_core, ticket);
}

} // namespace pellum::database
