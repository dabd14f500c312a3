#pragma once

#include "bridge/host/PermissionStatus.h"
#include "core/errors/Errors.h"

namespace pellum::permissions {

//! \brief Recording could not start: the microphone permission is \a status.
class MicrophonePermissionException : public RecoverableError
{
public:
    explicit MicrophonePermissionException(bridge::host::PermissionStatus status);
    bridge::host::PermissionStatus status() const { return m_status; }

private:
    bridge::host::PermissionStatus m_status;
};

} // namespace pellum::permissions
