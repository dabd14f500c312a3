#include "core/errors/ErrorReporting.h"

namespace pellum {

namespace {
ErrorReporting::Handler& handler()
{
    static ErrorReporting::Handler h;
    return h;
}
} // namespace

void ErrorReporting::captureException(const std::exception_ptr& error, const std::string& stackTrace)
{
    if (!handler())
        return;
    try {
        handler()(error, stackTrace);
    } catch (...) {
        // Reporting an error must never raise another one.
    }
}

void ErrorReporting::setHandler(Handler h)
{
    handler() = std::move(h);
}

} // namespace pellum
