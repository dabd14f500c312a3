#pragma once

#include "corelink/host/AlertApi.h"

#include <optional>

namespace pellum::corelink::host {

//! \brief Yes-or-no questions in the operating system's own alert window.
//!
//! The in-app confirmation card is the QML singleton of the same name in Pellum.Ui; this is
//! its native counterpart for callers that ask from C++.
class AppDialog
{
public:
    //! Completes with true (confirmed), false (cancelled) or nothing (closed without a
    //! choice). A failure of the host channel reaches the caller unchanged.
    static Future<std::optional<bool>> showDialog(const AlertApi& alerts, QString title, QString message,
                                                  QString confirmButtonText, QString cancelButtonText);

    static std::optional<bool> answerOf(AlertResult result);
};

} // namespace pellum::corelink::host
