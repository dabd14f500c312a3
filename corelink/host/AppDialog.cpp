#include "corelink/host/AppDialog.h"

namespace pellum::corelink::host {

std::optional<bool> AppDialog::answerOf(AlertResult result)
{
    switch (result) {
    case AlertResult::confirmed:
        return true;
    case AlertResult::cancelled:
        return false;
    case AlertResult::dismissed:
        break;
    }
    return std::nullopt;
}

Future<std::optional<bool>> AppDialog::showDialog(const AlertApi& alerts, QString title, QString message,
                                                  QString confirmButtonText, QString cancelButtonText)
{
    Future<AlertResult> shown = alerts.showAlert(std::move(title), std::move(message), std::move(confirmButtonText),
                                                 std::move(cancelButtonText));
    const AlertResult result = co_await shown;
    co_return answerOf(result);
}

} // namespace pellum::corelink::host
