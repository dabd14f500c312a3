// pellum-homeserver: the local Matrix homeserver stand-in.
#include "testing/common/TokenSigner.h"
#include "testing/homeserver/HomeserverServer.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void usage()
{
    std::cout << "usage: pellum-homeserver [--port N] (--data DIR | --memory) [--server-name NAME]\n"
                 "                         [--backend-jwt-secret S] [--max-upload-bytes N] [--logins-per-minute N]\n"
                 "                         [--test-endpoints]\n"
                 "The backend's token secret may also come from PELLUM_BACKEND_JWT_SECRET; without\n"
                 "either, the backend's development secret is used.\n";
}

using pellum::standin::kDevelopmentJwtSecret;

} // namespace

int main(int argc, char** argv)
{
    using pellum::homeserver::HomeserverOptions;
    HomeserverOptions options;
    options.backendJwtSecret = kDevelopmentJwtSecret;
    if (const char* secret = std::getenv("PELLUM_BACKEND_JWT_SECRET"))
        options.backendJwtSecret = secret;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "pellum-homeserver: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (arg == "--port")
                options.port = std::stoi(value());
            else if (arg == "--data")
                options.dataDir = value();
            else if (arg == "--memory")
                options.inMemory = true;
            else if (arg == "--server-name")
                options.serverName = value();
            else if (arg == "--backend-jwt-secret")
                options.backendJwtSecret = value();
            else if (arg == "--max-upload-bytes")
                options.maxUploadBytes = std::stoll(value());
            else if (arg == "--logins-per-minute")
                options.loginsPerMinute = std::stoi(value());
            else if (arg == "--test-endpoints")
                options.testEndpoints = true;
            else if (arg == "--help" || arg == "-h") {
                usage();
                return 0;
            } else {
                std::cerr << "pellum-homeserver: unknown option " << arg << "\n";
                usage();
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "pellum-homeserver: bad value for " << arg << "\n";
            return 2;
        }
    }

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        pellum::homeserver::HomeserverServer server(options);
        server.start();
        if (options.backendJwtSecret == kDevelopmentJwtSecret)
            std::cout << "pellum-homeserver: using the backend's development token secret\n";
        std::cout << "pellum-homeserver: " << options.serverName << " listening on " << server.url() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        std::cout << "pellum-homeserver: stopping" << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "pellum-homeserver: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
