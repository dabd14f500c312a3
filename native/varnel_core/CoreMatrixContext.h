#pragma once

#include "native/varnel_core/Core.h"
#include "native/varnel_core/MatrixHttp.h"
#include "native/varnel_core/MatrixRows.h"

#include <memory>
#include <mutex>

namespace varnel {

//! The account a sync was started with, for the requests the core makes beside sync.
//! Only the network thread uses its connection and mapper; `cancel` may come from any.
struct Core::MatrixContext
{
    MatrixContext(const SyncParams& account, const Connections& db)
        : params(account),
          rows(account.userId, [app = db.app](const std::string& roomId) { return storedPowerLevels(app, roomId); })
    {
    }

    MatrixHttp& http()
    {
        std::lock_guard lock(mutex);
        if (!client)
            client = std::make_unique<MatrixHttp>(params.homeserverUrl, params.accessToken);
        return *client;
    }

    void cancel()
    {
        std::lock_guard lock(mutex);
        if (client)
            client->cancel();
    }

    SyncParams params;
    MatrixRows rows;
    std::mutex mutex;
    std::unique_ptr<MatrixHttp> client;
};

} // namespace varnel
