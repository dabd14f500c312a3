#pragma once

#include "bridge/host/HostApiClient.h"
#include "bridge/host/PermissionStatus.h"

namespace pellum::bridge::host {

//! \brief The host's native alert.
class AlertApi : public HostApiClient
{
public:
    explicit AlertApi(HostMessenger* messenger = nullptr, QString suffix = {});

    //! Shows the alert and completes with the user's choice; waits as long as it takes.
    Future<AlertResult> showAlert(QString title, QString message, QString confirmText, QString cancelText) const;
};

} // namespace pellum::bridge::host
