#pragma once

#include "native/varnel_core/RowBatch.h"
#include "native/varnel_core/VarnelCoreAbi.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

struct SyncParams
{
    std::string userId;
    std::string deviceId;
    std::string homeserverUrl;
    std::string accessToken;
};

//! One change that sync found: the encoded SyncUpdates to announce, in order, once its
//! rows are written.
struct SyncChange
{
    std::vector<std::vector<uint8_t>> updates;
    //! SQL that writes the change's rows into app.sqlite; empty when it has none.
    std::string appRows;
    //! Rows with bound values, written in the same transaction after appRows.
    RowBatch rows;
    //! Sync state (the position to resume from, the account) stored in matrix.sqlite once
    //! the rows are in, never before.
    std::vector<std::pair<const char*, std::string>> syncState;

    //! Rows made while they are written, for a response too large to hold as rows at once:
    //! `produce` runs in the same transaction after `rows` and hands each part to its
    //! `write` as it goes. The updates it finds are announced after `updates`.
    struct Stream
    {
        std::function<void(const std::function<void(RowBatch&)>& write)> produce;
        std::vector<std::vector<uint8_t>> updates;
    };
    std::shared_ptr<Stream> stream;
};

//! What a sync back-end reports to; the session behind it writes rows and posts frames.
class SyncSink
{
public:
    virtual ~SyncSink() = default;
    virtual bool stopping() const = 0;
    //! Sleeps; false when the session is stopping.
    virtual bool sleepFor(std::chrono::milliseconds duration) = 0;
    virtual void initialized() = 0;
    //! Writes the change's rows under the core's own write turn, then announces it. False
    //! when the rows could not be written (the stream has then failed) or the session stops.
    virtual bool change(const SyncChange& change) = 0;
    //! Ends the stream with an error of \a kind (VC_ERROR_KIND_*), its code word first in
    //! \a message.
    virtual void fail(int32_t kind, const std::string& message) = 0;
    virtual void panic(const std::string& message) = 0;
};

//! Where sync gets its changes from. The session runs `run` on its own thread until the
//! back-end returns or the sink says stop; `wake` interrupts a back-end that waits.
class SyncBackend
{
public:
    virtual ~SyncBackend() = default;
    virtual void run(const SyncParams& params, SyncSink& sink) = 0;
    virtual void wake() = 0;
};

} // namespace varnel
