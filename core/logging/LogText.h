#pragma once

//! \file
//! The one text of a log line written through a logging category (LogCategories.h).

#include <QtCore/QString>

#include <exception>
#include <optional>
#include <string>

namespace pellum::logging {

//! \brief The line for \a message: the message, then " - " and \a detail when there is one.
//!
//! Written with `.noquote()`, so the line reads exactly as given:
//! `qCWarning(lcChatService).noquote() << logging::text("CHAT SERVICE: Sync stream failed", error);`
QString text(const std::string& message, const std::optional<std::string>& detail = std::nullopt);
//! As above, the detail being the text of \a error (errorText); none for a null \a error.
QString text(const std::string& message, const std::exception_ptr& error);

} // namespace pellum::logging
