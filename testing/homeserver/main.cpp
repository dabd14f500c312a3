// pellum-homeserver: the local Matrix homeserver stand-in.
#include "testing/common/CommandLine.h"
#include "testing/common/TokenSigner.h"
#include "testing/common/ServeUntilSignalled.h"
#include "testing/homeserver/HomeserverServer.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Nothing ties this text to the options registered in main, so an option added, renamed or dropped
// there has to be changed here by hand.
const char* const kUsage =
    "usage: pellum-homeserver [--port N] (--data DIR | --memory) [--server-name NAME]\n"
    "                         [--backend-jwt-secret S] [--max-upload-bytes N] [--logins-per-minute N]\n"
    "                         [--no-bridge] [--bridge-import-batch N] [--bridge-import-pace-ms N]\n"
    "                         [--bridge-contacts N] [--bridge-chats N] [--test-endpoints]\n"
    "The backend's token secret may also come from PELLUM_BACKEND_JWT_SECRET; without\n"
    "either, the backend's development secret is used.\n";

using pellum::standin::kDevelopmentJwtSecret;

} // namespace

// Fills the options, lets the command line override them, then hands a start and a stop callback
// to serveUntilSignalled, whose result is the exit code.
int main(int argc, char** argv)
{
    using pellum::homeserver::HomeserverOptions;
    // Declared before the command line and the callbacks because their lambdas use it by
    // reference.
    HomeserverOptions options;
    // The secret has three sources, the later winning: this development default, then the
    // environment variable, then --backend-jwt-secret.
    options.backendJwtSecret = kDevelopmentJwtSecret;
    if (const char* secret = std::getenv("PELLUM_BACKEND_JWT_SECRET"))
        options.backendJwtSecret = secret;

    pellum::standin::CommandLine commandLine("pellum-homeserver", kUsage);
    commandLine.option("--port", [&](const std::string& v) { options.port = std::stoi(v); });
    commandLine.option("--data", [&](const std::string& v) { options.dataDir = v; });
    commandLine.flag("--memory", [&] { options.inMemory = true; });
    commandLine.option("--server-name", [&](const std::string& v) { options.serverName = v; });
    commandLine.option("--backend-jwt-secret", [&](const std::string& v) { options.backendJwtSecret = v; });
    commandLine.option("--max-upload-bytes", [&](const std::string& v) { options.maxUploadBytes = std::stoll(v); });
    commandLine.option("--logins-per-minute", [&](const std::string& v) { options.loginsPerMinute = std::stoi(v); });
    commandLine.flag("--no-bridge", [&] { options.bridge = false; });
    commandLine.option("--bridge-import-batch",
                       [&](const std::string& v) { options.bridgeImportBatch = std::stoul(v); });
    commandLine.option("--bridge-import-pace-ms",
                       [&](const std::string& v) { options.bridgeImportPaceMs = std::stoi(v); });
    commandLine.option("--bridge-contacts", [&](const std::string& v) { options.bridgeContacts = std::stoul(v); });
    commandLine.option("--bridge-chats", [&](const std::string& v) { options.bridgeChats = std::stoul(v); });
    commandLine.flag("--test-endpoints", [&] { options.testEndpoints = true; });
    // A value here means the program ends now with that code; an empty result means go on to
    // serve.
    if (const auto exitCode = commandLine.parse(argc, argv))
        return *exitCode;

    // Empty until the start callback fills it; it lives out here so that the stop callback reaches
    // the same server.
    std::unique_ptr<pellum::homeserver::HomeserverServer> server;
    return pellum::standin::serveUntilSignalled(
        "pellum-homeserver",
        [&] {
            server = std::make_unique<pellum::homeserver::HomeserverServer>(options);
            server->start();
            // The value is compared, not its source, so the notice also appears when the
            // development secret was passed explicitly.
            if (options.backendJwtSecret == kDevelopmentJwtSecret)
                std::cout << "pellum-homeserver: using the backend's development token secret\n";
            // Printed after start() has returned and flushed by std::endl, so that a script
            // reading the output through a pipe sees the address at once.
            std::cout << "pellum-homeserver: " << options.serverName << " listening on " << server->url() << std::endl;
        },
        [&] { server->stop(); });
}
