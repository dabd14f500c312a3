/*
 * Formats log lines and sends them to the lcApp category at a chosen severity. Most calls pass
 * through write, which skips all work in a shipped build and maps Level to the Qt macro. The error
 * overload that takes an exception does the same steps itself, because write accepts only text as
 * detail.
 */
#include "core/config/AppLogger.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

namespace pellum::config {

namespace {

enum class Level { Debug, Info, Warning, Error };

void write(Level level, const std::string& message, const std::optional<std::string>& detail)
{
    // write is no template, so the code below must still compile in a shipped build; it is just
    // not reached.
    if constexpr (!AppLogger::enabled())
        return;
    const QString line = logging::text(message, detail);
    switch (level) {
    case Level::Debug:
        // noquote keeps QDebug from wrapping the QString in quotes and escaping its contents.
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

// Has no enabled() check, so it returns the formatted line in a shipped build too.
std::string AppLogger::formatLine(const std::string& message, const std::optional<std::string>& detail)
{
    return logging::text(message, detail).toStdString();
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
    if constexpr (!AppLogger::enabled())
        return;
    qCCritical(lcApp).noquote() << logging::text(message, error);
}

void AppLogger::error(const std::string& message, const std::string& errorText)
{
    write(Level::Error, message, errorText);
}

void AppLogger::chat(const std::string& message)
{
    // The prefix is the only mark that sets chat lines apart from other debug lines: "hi" is
    // passed on as "CHAT: hi".
    write(Level::Debug, "CHAT: " + message, std::nullopt);
}

} // namespace pellum::config
