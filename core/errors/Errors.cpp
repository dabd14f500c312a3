/*
 * Classifies a stored exception by rethrowing it and seeing which catch clause takes it, as an
 * exception_ptr offers no direct look at its type.
 */
#include "core/errors/Errors.h"

namespace pellum {

std::string errorText(const std::exception_ptr& error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so each function answers null first.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

bool isRecoverable(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        // A StateError derives from std::logic_error and so gives false, as does std::bad_alloc.
        std::rethrow_exception(error);
    } catch (const std::runtime_error&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isUnimplemented(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const UnimplementedError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace pellum
