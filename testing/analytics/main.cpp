// pellum-analytics: the local stand-in for the product-analytics batch endpoint.
#include "testing/analytics/AnalyticsServer.h"
#include "testing/common/CommandLine.h"
#include "testing/common/ServeUntilSignalled.h"

#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kUsage = "usage: pellum-analytics [--port N] [--test-endpoints]\n"
                           "Takes POST /batch/ on 127.0.0.1 (--port 0 picks a free port) and records each body.\n";

} // namespace

// Reads the options, then leaves running and stopping to serveUntilSignalled through two
// callbacks.
int main(int argc, char** argv)
{
    pellum::analytics_standin::AnalyticsOptions options;
    pellum::standin::CommandLine commandLine("pellum-analytics", kUsage);
    commandLine.option("--port", [&](const std::string& v) { options.port = std::stoi(v); });
    commandLine.flag("--test-endpoints", [&] { options.testEndpoints = true; });
    // A value here ends the run with that exit code; an empty result means go on.
    if (const auto exitCode = commandLine.parse(argc, argv))
        return *exitCode;

    // Declared outside the callbacks because both use it: the first creates it from the parsed
    // options, the second stops it.
    std::unique_ptr<pellum::analytics_standin::AnalyticsServer> server;
    return pellum::standin::serveUntilSignalled(
        "pellum-analytics",
        [&] {
            server = std::make_unique<pellum::analytics_standin::AnalyticsServer>(options);
            server->start();
            // Printed after start(), when url() holds the port really bound, which matters with
            // --port 0.
            std::cout << "pellum-analytics: listening on " << server->url() << std::endl;
        },
        [&] { server->stop(); });
}
