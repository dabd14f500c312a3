#pragma once

#include "corelink/host/PermissionStatus.h"
#include "core/errors/Errors.h"

namespace pellum::permissions {

//! \brief Recording could not start: the microphone permission is \a status.
class MicrophonePermissionException : public RecoverableError
{
public:
    explicit MicrophonePermissionException(corelink::host::PermissionStatus status);
    corelink::host::PermissionStatus status() const { return m_status; }

private:
    corelink::host::PermissionStatus m_status;
};

} // namespace pellum::permissions
