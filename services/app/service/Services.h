#pragma once

#include "core/async/Future.h"

namespace pellum::app {

//! \brief A stateless holder of small program-wide answers.
class Services
{
public:
    //! Whether the chat client is part of this build: always yes.
    static Future<bool> isIntegratedChatEnabled() { return Future<bool>::ready(true); }
};

} // namespace pellum::app
