#pragma once

// Keeps C++ exceptions on our side of the C interface: every entry point runs its body
// through guarded() and answers a fixed value instead of unwinding into the caller.

#include <new>
#include <utility>

#include "native/varnel_media/VarnelMediaAbi.h"

namespace varnel_media {

template <typename Result, typename Body>
Result guarded(Result onFailure, Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return onFailure;
    }
}

// int32_t entry points: an allocation failure reads as -12, anything else as -1.
template <typename Body>
int32_t guardedCode(Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        return VM_NO_MEMORY;
    } catch (...) {
        return VM_ERROR;
    }
}

} // namespace varnel_media
