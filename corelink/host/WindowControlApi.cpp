/*
 * Builds a HostApiClient with a fixed API name and sends its one call, hideApp, through the base
 * class, awaiting completion before finishing.
 */
#include "corelink/host/WindowControlApi.h"

namespace pellum::corelink::host {

WindowControlApi::WindowControlApi(HostMessenger& messenger, QString suffix)
    : HostApiClient(QStringLiteral("WindowControlApi"), messenger, std::move(suffix))
{
}

Future<void> WindowControlApi::hideApp() const
{
    auto calling = call(QStringLiteral("hideApp"), std::nullopt, true);
    co_await calling; // the result, if any, means nothing
}

} // namespace pellum::corelink::host
