#pragma once

#include <stdexcept>
#include <string>

namespace pellum::backend {

//! \brief An answer other than success, in the API's own error shape.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, std::string code, const std::string& message, std::string details = {})
        : std::runtime_error(message), m_status(status), m_code(std::move(code)), m_details(std::move(details))
    {
    }
    int status() const { return m_status; }
    const std::string& code() const { return m_code; }
    const std::string& details() const { return m_details; }

private:
    int m_status;
    std::string m_code;
    std::string m_details;
};

//! Who is asking: the user of a valid access token, or nobody.
struct Caller
{
    std::string userId;
    //! The verified e-mail address of the authentication account, lower case.
    std::string email;
    bool signedIn() const { return !userId.empty(); }
};

} // namespace pellum::backend
