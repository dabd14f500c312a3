/*
 * Pins down the texts and fallbacks that the configuration helpers produce: user-facing error
 * messages, the inference mode read from a setting, printed enumeration names and log lines. Most
 * checks are tables or direct calls on static functions; the logger is also run for real against a
 * LogCapture.
 */
#include "core/config/AppConfig.h"
#include "core/config/AppLogger.h"
#include "core/config/ErrorHandler.h"
#include "core/errors/Errors.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::config;

TEST(ErrorHandler, StripsExceptionMarkerOnlyFromOrdinaryErrors)
{
    // Stripping trims the text and removes repeated markers, so "  Exception:Exception: twice "
    // becomes "twice". StateError and ArgumentError keep their text exactly, padding included.
    const struct
    {
        std::exception_ptr error;
        std::string expected;
    } cases[] = {
        {std::make_exception_ptr(BackendError("Exception: Invite expired")), "Invite expired"},
        {std::make_exception_ptr(FormatError("  Exception:Exception: twice ")), "twice"},
        {std::make_exception_ptr(std::runtime_error("Exception: library")), "library"},
        {std::make_exception_ptr(StateError("Exception: left alone")), "Exception: left alone"},
        {std::make_exception_ptr(ArgumentError(" padded ")), " padded "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorHandler::getErrorMessage(c.error), c.expected);
}

TEST(AppConfig, InferenceModeFallsBackToRouting)
{
    // Names match in full and with their case: "Local" and "rooting" are unknown and give routing,
    // as the empty setting does.
    const std::pair<const char*, InferenceMode> cases[] = {
        {"routing", InferenceMode::routing}, {"live", InferenceMode::live},   {"cloud", InferenceMode::cloud},
        {"local", InferenceMode::local},     {"", InferenceMode::routing},    {"Local", InferenceMode::routing},
        {"rooting", InferenceMode::routing},
    };
    for (const auto& [setting, mode] : cases)
        EXPECT_EQ(AppConfig::inferenceModeFor(setting), mode) << setting;
    // Takes no argument, so this holds only while the setting in force for the test run resolves
    // to routing.
    EXPECT_EQ(AppConfig::inferenceMode(), InferenceMode::routing);
}

TEST(AppConfig, EnumerationsPrintWithTheirTypeName)
{
    EXPECT_EQ(toString(InferenceMode::cloud), "InferenceMode.cloud");
    EXPECT_EQ(toString(ApiStatus::loading), "ApiStatus.loading");
}

TEST(AppLogger, LinesAreMessageDashDetail)
{
    EXPECT_EQ(AppLogger::formatLine("APP SERVICE: Loaded", std::nullopt), "APP SERVICE: Loaded");
    EXPECT_EQ(AppLogger::formatLine("APP SERVICE: Failed", "timeout"), "APP SERVICE: Failed - timeout");

    // Must exist before the calls below, whose lines it collects. An exception passed as the
    // detail is logged by its message, and chat() puts "CHAT: " in front.
    test::LogCapture logs;
    AppLogger::info("USERS REPO: pulled", "3 rows");
    AppLogger::error("USERS REPO: failed", std::make_exception_ptr(FormatError("bad json")));
    AppLogger::chat("sync started");
    EXPECT_TRUE(AppLogger::enabled());
    EXPECT_TRUE(logs.contains("USERS REPO: pulled - 3 rows"));
    EXPECT_TRUE(logs.contains("USERS REPO: failed - bad json"));
    EXPECT_TRUE(logs.contains("CHAT: sync started"));
}
