#pragma once

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pellum::homeserver {

//! A reply a test asked for in place of the real one.
struct ScriptedReply
{
    std::string method;
    //! Exact path, or with `prefix` any path that starts with it.
    std::string path;
    bool prefix = false;
    //! 0 answers normally (after the delay).
    int status = 0;
    std::string body;
    std::string contentType = "application/json";
    int delayMs = 0;
    //! Held until the scripts are cleared; `delayMs`, when given, still ends the hold.
    bool hold = false;
    //! Sends the head and then closes the connection without the promised body.
    bool drop = false;
    //! With status 0: the real answer, sent in chunks without a Content-Length.
    bool chunked = false;
    //! With status 0 and 0 or more: the real answer's head promising its whole body, then
    //! only this many bytes of it before the connection closes.
    int cutAfter = -1;
    //! How many requests it answers; -1 until cleared.
    int remaining = 1;
};

//! \brief What a test controls through /_test/: scripted replies per endpoint and the log
//! of requests (method, path, query, headers, body), kept in memory only.
class TestControl
{
public:
    void script(ScriptedReply reply);
    void clearScripts();
    //! The first scripted reply for this request, used up by one.
    std::optional<ScriptedReply> take(const std::string& method, const std::string& path);
    //! Waits out \a reply's delay, or its hold until the scripts are cleared.
    void waitOut(const ScriptedReply& reply);

    void record(nlohmann::ordered_json entry);
    nlohmann::ordered_json requests() const;
    void clearRequests();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cleared;
    //! Counts the clearings, so that a hold knows its own has come.
    uint64_t m_clearings = 0;
    std::vector<ScriptedReply> m_scripts;
    std::deque<nlohmann::ordered_json> m_requests;
};

} // namespace pellum::homeserver
