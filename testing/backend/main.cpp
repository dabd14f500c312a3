// pellum-backend: the local stand-in for the hosted backend.
#include "testing/backend/BackendServer.h"
#include "testing/common/ServeUntilSignalled.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

void usage()
{
    std::cout << "usage: pellum-backend [--port N] [--data DIR] [--memory] [--anon-key KEY] [--jwt-secret S]\n"
                 "                      [--access-ttl SECONDS] [--refresh-ttl SECONDS] [--code-interval SECONDS]\n"
                 "                      [--auth-rate PER_MINUTE] [--test-endpoints]\n"
                 "                      [--app-update-latest VERSION] [--app-update-min VERSION]\n"
                 "The token secret may also come from PELLUM_BACKEND_JWT_SECRET, the published\n"
                 "versions from PELLUM_BACKEND_APP_UPDATE_LATEST and PELLUM_BACKEND_APP_UPDATE_MIN.\n";
}

} // namespace

int main(int argc, char** argv)
{
    using pellum::backend::BackendOptions;
    BackendOptions options;
    if (const char* secret = std::getenv("PELLUM_BACKEND_JWT_SECRET"))
        options.auth.jwtSecret = secret;
    if (const char* latest = std::getenv("PELLUM_BACKEND_APP_UPDATE_LATEST"))
        options.appUpdateLatest = latest;
    if (const char* min = std::getenv("PELLUM_BACKEND_APP_UPDATE_MIN"))
        options.appUpdateMin = min;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "pellum-backend: " << arg << " needs a value\n";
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
            else if (arg == "--anon-key")
                options.anonKey = value();
            else if (arg == "--jwt-secret")
                options.auth.jwtSecret = value();
            else if (arg == "--access-ttl")
                options.auth.accessTtlSeconds = std::stoll(value());
            else if (arg == "--refresh-ttl")
                options.auth.refreshTtlSeconds = std::stoll(value());
            else if (arg == "--code-interval")
                options.auth.codeIntervalSeconds = std::stoll(value());
            else if (arg == "--auth-rate")
                options.auth.requestsPerMinute = std::stoi(value());
            else if (arg == "--app-update-latest")
                options.appUpdateLatest = value();
            else if (arg == "--app-update-min")
                options.appUpdateMin = value();
            else if (arg == "--test-endpoints")
                options.testEndpoints = true;
            else if (arg == "--help" || arg == "-h") {
                usage();
                return 0;
            } else {
                std::cerr << "pellum-backend: unknown option " << arg << "\n";
                usage();
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "pellum-backend: bad value for " << arg << "\n";
            return 2;
        }
    }

    std::unique_ptr<pellum::backend::BackendServer> server;
    return pellum::standin::serveUntilSignalled(
        "pellum-backend",
        [&] {
            server = std::make_unique<pellum::backend::BackendServer>(options);
            server->start();
            if (options.auth.jwtSecret == pellum::backend::kDevelopmentJwtSecret)
                std::cout << "pellum-backend: using the development token secret\n";
            std::cout << "pellum-backend: listening on " << server->url() << std::endl;
        },
        [&] { server->stop(); });
}
