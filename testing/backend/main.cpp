// pellum-backend: the local stand-in for the hosted backend.
#include "testing/backend/BackendServer.h"
#include "testing/common/CommandLine.h"
#include "testing/common/ServeUntilSignalled.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Kept by hand beside the registrations in main: an option added there does not appear in this
// text by itself.
const char* const kUsage =
    "usage: pellum-backend [--port N] [--data DIR] [--memory] [--anon-key KEY] [--jwt-secret S]\n"
    "                      [--access-ttl SECONDS] [--refresh-ttl SECONDS] [--code-interval SECONDS]\n"
    "                      [--auth-rate PER_MINUTE] [--test-endpoints]\n"
    "                      [--app-update-latest VERSION] [--app-update-min VERSION]\n"
    "                      [--model-url URL] [--ai-platform openai|openai-compat|anthropic|vertex]\n"
    "The token secret may also come from PELLUM_BACKEND_JWT_SECRET, the published\n"
    "versions from PELLUM_BACKEND_APP_UPDATE_LATEST and PELLUM_BACKEND_APP_UPDATE_MIN.\n";

} // namespace

// Settings are layered by order of assignment: the defaults of BackendOptions, then the
// environment, then the command line. With both PELLUM_BACKEND_JWT_SECRET and "--jwt-secret"
// given, the option wins because its callback runs later.
int main(int argc, char** argv)
{
    using pellum::backend::BackendOptions;
    BackendOptions options;
    // getenv answers null for an unset variable, which leaves the default alone; a variable set to
    // empty text still replaces it.
    if (const char* secret = std::getenv("PELLUM_BACKEND_JWT_SECRET"))
        options.auth.jwtSecret = secret;
    if (const char* latest = std::getenv("PELLUM_BACKEND_APP_UPDATE_LATEST"))
        options.appUpdateLatest = latest;
    if (const char* min = std::getenv("PELLUM_BACKEND_APP_UPDATE_MIN"))
        options.appUpdateMin = min;

    pellum::standin::CommandLine commandLine("pellum-backend", kUsage);
    // The callbacks write into options by reference and run during parse, not here. std::stoi and
    // std::stoll throw on text that is no number or is out of range, which parse turns into a
    // message and exit code 2.
    commandLine.option("--port", [&](const std::string& v) { options.port = std::stoi(v); });
    commandLine.option("--data", [&](const std::string& v) { options.dataDir = v; });
    commandLine.flag("--memory", [&] { options.inMemory = true; });
    commandLine.option("--anon-key", [&](const std::string& v) { options.anonKey = v; });
    commandLine.option("--jwt-secret", [&](const std::string& v) { options.auth.jwtSecret = v; });
    commandLine.option("--access-ttl", [&](const std::string& v) { options.auth.accessTtlSeconds = std::stoll(v); });
    commandLine.option("--refresh-ttl", [&](const std::string& v) { options.auth.refreshTtlSeconds = std::stoll(v); });
    commandLine.option("--code-interval",
                       [&](const std::string& v) { options.auth.codeIntervalSeconds = std::stoll(v); });
    commandLine.option("--auth-rate", [&](const std::string& v) { options.auth.requestsPerMinute = std::stoi(v); });
    commandLine.option("--app-update-latest", [&](const std::string& v) { options.appUpdateLatest = v; });
    commandLine.option("--app-update-min", [&](const std::string& v) { options.appUpdateMin = v; });
    commandLine.option("--model-url", [&](const std::string& v) { options.modelUrl = v; });
    commandLine.option("--ai-platform", [&](const std::string& v) { options.aiPlatform = v; });
    commandLine.flag("--test-endpoints", [&] { options.testEndpoints = true; });
    // Tests whether a code is present, not its value: the 0 after "--help" also ends the program
    // here.
    if (const auto exitCode = commandLine.parse(argc, argv))
        return *exitCode;

    // Declared outside the two callbacks because the first creates the server and the second stops
    // it.
    std::unique_ptr<pellum::backend::BackendServer> server;
    return pellum::standin::serveUntilSignalled(
        "pellum-backend",
        [&] {
            server = std::make_unique<pellum::backend::BackendServer>(options);
            server->start();
            // Compares the value itself, so the note also appears when that same secret was passed
            // in explicitly.
            if (options.auth.jwtSecret == pellum::backend::kDevelopmentJwtSecret)
                std::cout << "pellum-backend: using the development token secret\n";
            // std::endl flushes, so a program reading this output through a pipe gets the line at
            // once.
            std::cout << "pellum-backend: listening on " << server->url() << std::endl;
        },
        [&] { server->stop(); });
}
