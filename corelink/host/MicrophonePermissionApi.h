#pragma once

#include "corelink/host/HostApiClient.h"
#include "corelink/host/PermissionStatus.h"

namespace pellum::corelink::host {

//! \brief The host's microphone permission: its state, and asking the user for it.
class MicrophonePermissionApi : public HostApiClient
{
public:
    explicit MicrophonePermissionApi(HostMessenger& messenger, QString suffix = {});

    //! The current state, without asking the user.
    Future<PermissionStatus> getStatus() const;
    //! Asks the user where the system allows it; the state after the answer.
    Future<PermissionStatus> requestAccess() const;
};

} // namespace pellum::corelink::host
