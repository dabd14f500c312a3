#pragma once

#include <exception>
#include <optional>
#include <string>

namespace pellum::config {

//! \brief The older log call, kept for the assistant's analytics log, whose lines may carry
//! prompt content; everything else logs through its area's logging category
//! (LogCategories.h).
//!
//! Each line is the message, " - " and the detail when there is one. Development builds
//! write the lines to the "app" logging category; the shipped build (PELLUM_SHIPPED)
//! builds nothing and writes nothing.
class AppLogger
{
public:
    static void log(const std::string& message);
    static void warn(const std::string& message) { log(message); }
    static void debug(const std::string& message);
    static void warning(const std::string& message);
    static void info(const std::string& message, const std::optional<std::string>& suffix = std::nullopt);
    static void error(const std::string& message, const std::exception_ptr& error = nullptr);
    static void error(const std::string& message, const std::string& errorText);
    static void chat(const std::string& message);

    //! The line as it is written: message, then " - " and the detail when there is one.
    static std::string formatLine(const std::string& message, const std::optional<std::string>& detail);

    //! False in the shipped build.
    static constexpr bool enabled()
    {
#ifdef PELLUM_SHIPPED
        return false;
#else
        return true;
#endif
    }
};

} // namespace pellum::config
