#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varnel {

//! A failed client-server request: the homeserver's errcode (or "M_UNKNOWN"), its text and
//! the HTTP status; status 0 when no answer arrived at all.
class MatrixError : public std::runtime_error
{
public:
    MatrixError(int status, std::string errcode, const std::string& error, std::optional<int64_t> retryAfterMs = {});
    int status() const { return m_status; }
    const std::string& errcode() const { return m_errcode; }
    std::optional<int64_t> retryAfterMs() const { return m_retryAfterMs; }
    //! The access token is not (or no longer) good: signing in again is the only way on.
    bool isAuthentication() const;
    //! Worth trying again later: no answer, a server error or a rate limit.
    bool isTransient() const;

private:
    int m_status;
    std::string m_errcode;
    std::optional<int64_t> m_retryAfterMs;
};

//! The client-server API of one homeserver for one access token. Each instance keeps one
//! connection and is used from one thread at a time; `cancel` may come from any thread
//! and makes the request in flight fail at once.
class MatrixHttp
{
public:
    using Query = std::vector<std::pair<std::string, std::string>>;

    //! \a baseUrl: "scheme://host[:port][/prefix]". Throws MatrixError for another form.
    MatrixHttp(const std::string& baseUrl, std::string accessToken);
    ~MatrixHttp();
    MatrixHttp(const MatrixHttp&) = delete;
    MatrixHttp& operator=(const MatrixHttp&) = delete;

    //! The decoded JSON body of a 2xx answer; anything else throws MatrixError.
    nlohmann::json get(const std::string& path, const Query& query = {},
                       std::chrono::milliseconds readTimeout = std::chrono::seconds(30));
    //! The body of a 2xx answer, checked to be JSON but not decoded; otherwise as `get`.
    std::string getText(const std::string& path, const Query& query = {},
                        std::chrono::milliseconds readTimeout = std::chrono::seconds(30));
    nlohmann::json put(const std::string& path, const nlohmann::json& body);
    nlohmann::json post(const std::string& path, const nlohmann::json& body);
    void cancel();

    //! One path segment, percent-encoded (room ids, event ids and user ids carry '!', '$',
    //! ':' and whatever else a server put into them).
    static std::string segment(const std::string& raw);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace varnel
