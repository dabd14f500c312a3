/*
 * Joins a message and an optional detail into one log line; the exception overload turns its error
 * into that detail and calls the string overload.
 */
#include "core/logging/LogText.h"

#include "core/errors/Errors.h"

namespace pellum::logging {

QString text(const std::string& message, const std::optional<std::string>& detail)
{
    if (!detail)
        return QString::fromStdString(message);
    return QString::fromStdString(message + " - " + *detail);
}

QString text(const std::string& message, const std::exception_ptr& error)
{
    return text(message, error ? std::optional<std::string>(errorText(error)) : std::nullopt);
}

} // namespace pellum::logging
