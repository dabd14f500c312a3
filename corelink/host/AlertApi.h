#pragma once

#include "corelink/host/HostApiClient.h"
#include "corelink/host/PermissionStatus.h"

namespace pellum::corelink::host {

//! \brief The host's native alert.
class AlertApi : public HostApiClient
{
public:
    explicit AlertApi(HostMessenger& messenger, QString suffix = {});

    //! Shows the alert and completes with the user's choice; waits as long as it takes.
    Future<AlertResult> showAlert(QString title, QString message, QString confirmText, QString cancelText) const;
};

} // namespace pellum::corelink::host
