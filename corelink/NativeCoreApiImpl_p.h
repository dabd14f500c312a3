#pragma once

//! What the sources of NativeCoreApiImpl share: the function ids, whether a call declares
//! core errors, and the readers of plain answers.

#include "corelink/NativeCoreFunctionId.h"
#include "corelink/codec/WireReader.h"

#include <string>

namespace pellum::corelink::api_impl {

using Id = NativeCoreFunctionId;

//! The last argument of callAsync and callSync: the call declares core errors, or not.
constexpr bool kCoreErrors = true;
constexpr bool kNoCoreErrors = false;

inline std::string readString(WireReader& r)
{
    return r.readString();
}

inline bool readBool(WireReader& r)
{
    return r.readBool();
}

} // namespace pellum::corelink::api_impl
