#pragma once

#include "core/async/Future.h"

#include <exception>

namespace pellum::corelink::calls {

//! Runs \a start and turns a synchronous failure (the core link not initialised) into a
//! failed Future, so asynchronous calls always report through their result.
template<typename T, typename F>
Future<T> guarded(F start)
{
    try {
        return start();
    } catch (...) {
        return Future<T>::failed(std::current_exception());
    }
}

} // namespace pellum::corelink::calls
