#pragma once

#include "native/varnel_core/RowWriter.h"
#include "native/varnel_core/SyncBackend.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace varnel {

class MatrixHttp;

//! Sync against a homeserver's client-server API: /sync long polls from the position
//! stored in matrix.sqlite, each response written in one transaction before it is
//! announced and its position stored only after that.
class MatrixSyncBackend : public SyncBackend
{
public:
    struct Options
    {
        std::chrono::milliseconds pollTimeout{30000};
        int timelineLimit = 50;
        //! Transient failures in a row before the stream fails and the program takes over.
        int maxFailures = 5;
        std::chrono::milliseconds firstBackoff{1000};
        std::chrono::milliseconds maxBackoff{30000};
        //! Gets the to-device events of each response once the response is written.
        std::function<void(const nlohmann::json&)> onToDevice;
    };

    MatrixSyncBackend(Connections db, Options options);
    void run(const SyncParams& params, SyncSink& sink) override;
    //! Cancels the request in flight, so that a stop does not wait for the long poll.
    void wake() override;

private:
    enum class Outcome { Ok, Retry, Fail };
    std::optional<std::string> checkAccount(const SyncParams& params, MatrixHttp& http, SyncSink& sink,
                                            bool& stored);
    //! A failed request: fails the stream, or waits before the next attempt.
    Outcome failed(const std::exception& error, int& failures, SyncSink& sink);

    Connections m_db;
    Options m_options;
    std::mutex m_mutex;
    MatrixHttp* m_http = nullptr;
    std::atomic<bool> m_woken{false};
};

//! The stored power levels of a room (their JSON text), read on the core's own connection.
std::optional<std::string> storedPowerLevels(sqlite3* app, const std::string& roomId);

} // namespace varnel
