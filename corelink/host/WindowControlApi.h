#pragma once

#include "corelink/host/HostApiClient.h"

namespace pellum::corelink::host {

//! \brief Hiding the application window.
class WindowControlApi : public HostApiClient
{
public:
    explicit WindowControlApi(HostMessenger& messenger, QString suffix = {});

    Future<void> hideApp() const;
};

} // namespace pellum::corelink::host
