#pragma once

#include <exception>
#include <functional>
#include <string>

namespace pellum {

//! \brief Where captured errors go: the error-tracking service installs its handler at
//! start-up. Until then, and in tests without one, a capture does nothing.
class ErrorReporting
{
public:
    using Handler = std::function<void(const std::exception_ptr& error, const std::string& stackTrace)>;

    //! Hands \a error to the installed handler. Never throws.
    static void captureException(const std::exception_ptr& error, const std::string& stackTrace = {});
    static void setHandler(Handler handler);
};

} // namespace pellum
