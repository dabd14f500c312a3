// pellum-model: the local stand-in for the model providers' streaming APIs.
#include "testing/common/CommandLine.h"
#include "testing/common/ServeUntilSignalled.h"
#include "testing/model/ModelServer.h"

#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kUsage =
    "usage: pellum-model [--port N] [--api-key K] [--no-demo] [--demo-pace-ms MS] [--test-endpoints]\n"
    "Serves .../chat/completions, .../messages and .../models/<model>:streamGenerateContent\n"
    "under any prefix on 127.0.0.1 (--port 0 picks a free port). The key may also come\n"
    "from PELLUM_MODEL_API_KEY.\n";

} // namespace

// Settings build up in order: the defaults in ModelOptions, then the environment, then the command
// line. The server is made from the result in the first callback and stopped in the second.
int main(int argc, char** argv)
{
    pellum::model::ModelOptions options;
    // Read before the command line is parsed, so a key given with --api-key replaces this one. An
    // unset variable leaves the default untouched.
    if (const char* key = std::getenv("PELLUM_MODEL_API_KEY"))
        options.apiKey = key;
    pellum::standin::CommandLine commandLine("pellum-model", kUsage);
    commandLine.option("--port", [&](const std::string& v) { options.port = std::stoi(v); });
    commandLine.option("--api-key", [&](const std::string& v) { options.apiKey = v; });
    commandLine.flag("--no-demo", [&] { options.demo = false; });
    commandLine.option("--demo-pace-ms", [&](const std::string& v) { options.demoPaceMs = std::stoi(v); });
    commandLine.flag("--test-endpoints", [&] { options.testEndpoints = true; });
    // The handlers above write into options by reference, so its values are final only after this
    // call. A returned code ends the program before a server exists.
    if (const auto exitCode = commandLine.parse(argc, argv))
        return *exitCode;

    // Declared outside both callbacks because they share it: the start callback fills it and the
    // stop callback uses it. It is null until then.
    std::unique_ptr<pellum::model::ModelServer> server;
    return pellum::standin::serveUntilSignalled(
        "pellum-model",
        [&] {
            server = std::make_unique<pellum::model::ModelServer>(options);
            server->start();
            // The key itself is never printed.
            std::cout << "pellum-model: " << (options.apiKey.empty() ? "no API key required" : "an API key is required")
                      << (options.demo ? ", demo model on" : ", demo model off") << std::endl;
            // Printed after start(), since with --port 0 the port is picked rather than given.
            // std::endl flushes, so a program reading this output through a pipe gets the line at
            // once.
            std::cout << "pellum-model: listening on " << server->url() << std::endl;
        },
        [&] { server->stop(); });
}
