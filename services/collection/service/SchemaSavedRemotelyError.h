#pragma once

#include <stdexcept>

namespace pellum::collection {

//! \brief A schema change the backend took while this device's copy could not be
//! written: the change is saved, and the local copy is behind until it is read again.
class SchemaSavedRemotelyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace pellum::collection
