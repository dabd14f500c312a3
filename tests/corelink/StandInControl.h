#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pellum::test {

//! \brief The test control surface of our stand-in core, reached through the same
//! library file the core link opens.
class StandInControl
{
public:
    struct LoggedCall
    {
        int32_t id;
        std::string name;
        std::vector<uint8_t> request;
        std::vector<std::string> args;
    };
    struct TurnEvent
    {
        int32_t kind; // 0 granted, 1 released
        int64_t ticket;
        int32_t owner; // 0 program, 1 core
    };
    struct Status
    {
        bool started;
        bool syncing;
        int32_t initCount;
        std::optional<std::string> appPath;
        std::optional<std::string> matrixPath;
        std::optional<std::string> backendUrl;
        std::optional<std::string> anonKey;
        std::optional<std::string> accessToken;
        int32_t busyTimeout;
        std::string journalMode;
    };

    static StandInControl& get();
    static std::string libraryPath();

    //! A fresh stand-in whose startSync plays the sync script.
    void reset() const;
    //! startSync syncs with the homeserver it is given instead of the script.
    void useHomeserverSync() const;
    //! 0 or less keeps a value.
    void setSyncTiming(int32_t pollTimeoutMs, int32_t firstBackoffMs, int32_t maxFailures, int32_t timelineLimit) const;
    void failRowWrites(int32_t count) const;
    void crashAfterRows() const;
    void setContentHash(uint32_t hash) const;
    void setDelay(int32_t funcId, int32_t ms) const;
    void setInitializedDelay(int32_t ms) const;
    void scriptReply(int32_t funcId, const std::vector<uint8_t>& frame) const;
    void pushItem(const std::vector<uint8_t>& encodedUpdate) const;
    //! The sync ends with an error of \a kind (VC_ERROR_KIND_*).
    void pushError(int32_t kind, const std::string& text) const;
    void pushPanic(const std::string& text) const;
    void pushEnd() const;
    std::vector<LoggedCall> calls() const;
    void clearCalls() const;
    std::vector<TurnEvent> turnLog() const;
    void coreWrite(int32_t holdMs) const;
    int64_t invokeCallback(int64_t handle, const std::vector<uint8_t>& inputs) const;
    std::optional<std::vector<uint8_t>> callbackOutput(int64_t callId) const;
    void releaseHandle(int64_t handle) const;
    int32_t liveHandles() const;
    Status status() const;
    void* symbol(const char* name) const;

private:
    StandInControl();
    void* m_library;
};

} // namespace pellum::test
