#pragma once

#include "core/async/Future.h"

namespace pellum::lifecycle {

//! \brief Brings an object's data up to date with the backend; true when it worked.
class Syncable
{
public:
    virtual ~Syncable() = default;
    virtual Future<bool> sync() = 0;
};

} // namespace pellum::lifecycle
