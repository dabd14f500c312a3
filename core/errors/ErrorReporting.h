#pragma once

#include <exception>
#include <functional>
#include <string>

namespace pellum {

//! \brief Where captured errors go: the error-tracking service installs its handler at
//! start-up. Until then, and in tests without one, a capture does nothing.
//!
//! This is the program's one process-wide seam on purpose, like Qt's message handler: an
//! error is captured from every layer, core included (a wipe step, a message bar's error, a
//! contact read at the native edge), often from code with no owner that could be given a
//! reporter, and only the error-tracking service installs a handler. Tests that look at captures install their
//! own and remove it when they end.
class ErrorReporting
{
public:
    using Handler = std::function<void(const std::exception_ptr& error, const std::string& stackTrace)>;

    //! Hands \a error to the installed handler. Never throws.
    static void captureException(const std::exception_ptr& error, const std::string& stackTrace = {});
    static void setHandler(Handler handler);
};

} // namespace pellum
