#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct SyncParams
{
    std::string userId;
    std::string deviceId;
    std::string homeserverUrl;
    std::string accessToken;
};

//! One change that sync found: the encoded SyncUpdate to announce once its rows are written.
struct SyncChange
{
    std::vector<uint8_t> update;
    //! SQL that writes the change's rows into app.sqlite; empty when it has none.
    std::string appRows;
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
    //! Writes the change's rows under the core's own write turn, then announces it.
    virtual void change(const SyncChange& change) = 0;
    //! Ends the stream with an error (code word first, see VarnelCoreTestControl.h).
    virtual void fail(const std::string& message) = 0;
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
