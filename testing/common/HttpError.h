#pragma once

#include <stdexcept>
#include <string>

namespace pellum::standin {

//! \brief An answer other than success: a status, the API's error code and a message,
//! which each stand-in renders in its own API's error shape.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, std::string code, const std::string& message, std::string details = {},
              std::string hint = {})
        : std::runtime_error(message), m_status(status), m_code(std::move(code)), m_details(std::move(details)),
          m_hint(std::move(hint))
    {
    }
    int status() const { return m_status; }
    const std::string& code() const { return m_code; }
    const std::string& details() const { return m_details; }
    //! What the caller may do about it; empty when there is nothing to say.
    const std::string& hint() const { return m_hint; }

private:
    int m_status;
    std::string m_code;
    std::string m_details;
    std::string m_hint;
};

} // namespace pellum::standin
