#include "core/config/AppLogger.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

namespace pellum::config {

namespace {

enum class Level { Debug, Info, Warning, Error };

void write(Level level, const std::string& message, const std::optional<std::string>& detail)
{
    if constexpr (!AppLogger::enabled())
        return;
    const QString line = QString::fromStdString(AppLogger::formatLine(message, detail));
    switch (level) {
    case Level::Debug:
        qCDebug(lcApp).noquote() << line;
        break;
    case Level::Info:
        qCInfo(lcApp).noquote() << line;
        break;
    case Level::Warning:
        qCWarning(lcApp).noquote() << line;
        break;
    case Level::Error:
        qCCritical(lcApp).noquote() << line;
        break;
    }
}

} // namespace

std::string AppLogger::formatLine(const std::string& message, const std::optional<std::string>& detail)
{
    if (!detail)
        return message;
    return message + " - " + *detail;
}

void AppLogger::log(const std::string& message)
{
    write(Level::Info, message, std::nullopt);
}

void AppLogger::debug(const std::string& message)
{
    write(Level::Debug, message, std::nullopt);
}

void AppLogger::warning(const std::string& message)
{
    write(Level::Warning, message, std::nullopt);
}

void AppLogger::info(const std::string& message, const std::optional<std::string>& suffix)
{
    write(Level::Info, message, suffix);
}

void AppLogger::error(const std::string& message, const std::exception_ptr& error)
{
    write(Level::Error, message, error ? std::optional<std::string>(errorText(error)) : std::nullopt);
}

void AppLogger::error(const std::string& message, const std::string& errorText)
{
    write(Level::Error, message, errorText);
}

void AppLogger::chat(const std::string& message)
{
    write(Level::Debug, "CHAT: " + message, std::nullopt);
}

} // namespace pellum::config
