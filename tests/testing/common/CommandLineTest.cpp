/*
 * Drives the command-line parser the way a main function would and checks what it sets and which
 * exit code it asks for. Each test goes through one helper, which registers a valued option and a
 * flag on a fresh parser, so no state passes between cases.
 */
#include "testing/common/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using pellum::standin::CommandLine;

struct Parsed
{
    // Empty when the program should go on running; a value is the code to exit with.
    std::optional<int> exitCode;
    int port = 0;
    bool memory = false;
};

Parsed parse(std::vector<std::string> args)
{
    Parsed parsed;
    CommandLine commandLine("stand-in", "usage: stand-in\n");
    commandLine.option("--port", [&](const std::string& v) { parsed.port = std::stoi(v); });
    commandLine.flag("--memory", [&] { parsed.memory = true; });
    // The program name takes the argv[0] place, and goes in before the pointers are taken because
    // an insertion can move the strings.
    args.insert(args.begin(), "stand-in");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    parsed.exitCode = commandLine.parse(static_cast<int>(argv.size()), argv.data());
    return parsed;
}

TEST(StandinCommandLineTest, AppliesFlagsAndValues)
{
    const Parsed parsed = parse({"--memory", "--port", "8123"});
    EXPECT_EQ(parsed.exitCode, std::nullopt);
    EXPECT_TRUE(parsed.memory);
    EXPECT_EQ(parsed.port, 8123);
}

TEST(StandinCommandLineTest, ExitCodes)
{
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{"-h"}, 0},
        {{"--port"}, 2},                // no value follows
        {{"--port", "eighty"}, 2},      // the setter throws
        {{"--colour", "blue"}, 2},      // unknown
        {{"--memory", "--bogus"}, 2},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.args);
        // Stops here on an empty result, which the next line could not dereference.
        ASSERT_TRUE(parsed.exitCode.has_value()) << c.args.front();
        EXPECT_EQ(*parsed.exitCode, c.exitCode) << c.args.front();
    }
}

TEST(StandinCommandLineTest, HelpStopsBeforeLaterArguments)
{
    const Parsed parsed = parse({"--help", "--memory"});
    EXPECT_EQ(parsed.exitCode, 0);
    EXPECT_FALSE(parsed.memory);
}

} // namespace
