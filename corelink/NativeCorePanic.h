#pragma once

#include "core/errors/Errors.h"

#include <string>

namespace pellum::corelink {

//! \brief The native core failed without an error value (an abort inside the core).
//!
//! Text form "NativeCorePanic(" + message + ")". Ordinary, not a programming error of
//! ours: the program cannot prevent it and screens show it like any core failure.
class NativeCorePanic : public RecoverableError
{
public:
    explicit NativeCorePanic(std::string message)
        : RecoverableError("NativeCorePanic(" + message + ")"), m_message(std::move(message))
    {
    }

    const std::string& message() const { return m_message; }

private:
    std::string m_message;
};

} // namespace pellum::corelink
