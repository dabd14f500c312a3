/*
 * Recognises an owner-gone failure by rethrowing the stored exception and catching it by type;
 * null gives false.
 */
#include "core/async/Guarded.h"

namespace pellum::async {

bool isOwnerGone(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const OwnerGoneError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace pellum::async
