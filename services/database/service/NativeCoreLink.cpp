#include "services/database/service/NativeCoreLink.h"

#include "corelink/init/InitCalls.h"
#include "corelink/write_queue/WriteQueueCalls.h"

namespace pellum::database {

namespace {

class LoadedCoreLink final : public NativeCoreLink
{
public:
    void init(const std::string& appDbPath, const std::string& matrixDbPath) override
    {
        corelink::init::init(appDbPath, matrixDbPath);
    }
    Future<void> shutdown() override { return corelink::init::shutdown(); }
    Future<int64_t> dbWriteQueueAcquire() override { return corelink::write_queue::dbWriteQueueAcquire(); }
    void dbWriteQueueRelease(int64_t ticket) override { corelink::write_queue::dbWriteQueueRelease(ticket); }
};

} // namespace

NativeCoreLink& NativeCoreLink::loaded()
{
    static LoadedCoreLink link;
    return link;
}

} // namespace pellum::database
