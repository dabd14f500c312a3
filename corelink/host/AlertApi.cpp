#include "corelink/host/AlertApi.h"

namespace pellum::corelink::host {

AlertApi::AlertApi(HostMessenger& messenger, QString suffix)
    : HostApiClient(QStringLiteral("AlertApi"), messenger, std::move(suffix))
{
}

// The client may be gone once the reply arrives: nothing of it is touched after co_await.
Future<AlertResult> AlertApi::showAlert(QString title, QString message, QString confirmText, QString cancelText) const
{
    // The fifth element is reserved for the host; this program always sends false.
    HostValue request(HostList{std::move(title), std::move(message), std::move(confirmText), std::move(cancelText), false});
    auto calling = call(QStringLiteral("showAlert"), std::move(request), false);
    const std::optional<HostValue> result = co_await calling;
    co_return requireAlertResult(result);
}

} // namespace pellum::corelink::host
