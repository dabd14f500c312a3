#include "services/database/service/NativeCoreLink.h"

#include "bridge/init/InitCalls.h"
#include "bridge/write_queue/WriteQueueCalls.h"

namespace pellum::database {

namespace {

class BridgeCoreLink final : public NativeCoreLink
{
public:
    void init(const std::string& appDbPath, const std::string& matrixDbPath) override
    {
        bridge::init::init(appDbPath, matrixDbPath);
    }
    Future<void> shutdown() override { return bridge::init::shutdown(); }
    Future<int64_t> dbWriteQueueAcquire() override { return bridge::write_queue::dbWriteQueueAcquire(); }
    void dbWriteQueueRelease(int64_t ticket) override { bridge::write_queue::dbWriteQueueRelease(ticket); }
};

} // namespace

NativeCoreLink& NativeCoreLink::bridge()
{
    static BridgeCoreLink link;
    return link;
}

} // namespace pellum::database
