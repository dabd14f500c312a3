#pragma once

#include "bridge/host/HostApiClient.h"

namespace pellum::bridge::host {

//! \brief Hiding the application window.
class WindowControlApi : public HostApiClient
{
public:
    explicit WindowControlApi(HostMessenger* messenger = nullptr, QString suffix = {});

    Future<void> hideApp() const;
};

} // namespace pellum::bridge::host
