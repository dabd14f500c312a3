#pragma once

#include "testing/common/HttpError.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pellum::homeserver {

//! \brief A refusal in the client-server API's error shape: a status, an "errcode" and
//! an "error" text, and for rate limits the wait the client should keep.
class MatrixError : public standin::HttpError
{
public:
    MatrixError(int status, std::string errcode, const std::string& error, std::optional<std::int64_t> retryAfterMs = {})
        : HttpError(status, std::move(errcode), error), m_retryAfterMs(retryAfterMs)
    {
    }
    const std::optional<std::int64_t>& retryAfterMs() const { return m_retryAfterMs; }

private:
    std::optional<std::int64_t> m_retryAfterMs;
};

[[noreturn]] inline void forbidden(const std::string& why)
{
    throw MatrixError(403, "M_FORBIDDEN", why);
}

[[noreturn]] inline void notFound(const std::string& why)
{
    throw MatrixError(404, "M_NOT_FOUND", why);
}

[[noreturn]] inline void badJson(const std::string& why)
{
    throw MatrixError(400, "M_BAD_JSON", why);
}

[[noreturn]] inline void invalidParam(const std::string& why)
{
    throw MatrixError(400, "M_INVALID_PARAM", why);
}

} // namespace pellum::homeserver
