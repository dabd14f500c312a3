#pragma once

#include "services/files/bindings/MediaCalls.h"
#include "services/files/bindings/VarnelMediaBindings.h"

#include <memory>

namespace pellum::test {

//! Calls over the program's own media library, for tests whose files the real library
//! detects and re-encodes as the program's do.
inline files::MediaCalls realMediaLibrary()
{
    return files::MediaCalls(std::make_shared<files::VarnelMediaBindings>(files::VarnelMediaBindings::defaultPath()));
}

} // namespace pellum::test
