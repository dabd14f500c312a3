#pragma once

//! \file
//! Module `init`: start, stop and version of the native core. Each call fails with the
//! core link's StateError before NativeCore::init has completed, sending nothing.

#include "core/async/Future.h"

#include <string>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::corelink::init {

//! Synchronous: the core opens both files with connections of its own.
void init(NativeCore& core, const std::string& appDbPath, const std::string& matrixDbPath);
Future<void> shutdown(NativeCore& core);
std::string version(NativeCore& core);

} // namespace pellum::corelink::init
