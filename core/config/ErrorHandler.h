#pragma once

#include <exception>
#include <string>

namespace pellum::config {

//! \brief Turns an error into a short text for the user.
class ErrorHandler
{
public:
    //! For an ordinary (recoverable) error: its text with every "Exception:" removed and
    //! trimmed. For any other error: its text unchanged.
    static std::string getErrorMessage(const std::exception_ptr& error);
};

} // namespace pellum::config
