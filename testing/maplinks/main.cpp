// pellum-maplinks: the local stand-in for the redirects of short map links.
#include "testing/common/CommandLine.h"
#include "testing/common/ServeUntilSignalled.h"
#include "testing/maplinks/MapLinkServer.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

const char* const kUsage =
    "usage: pellum-maplinks [--port N] [--ca-out FILE] [--slow-ms N]\n"
    "Answers scripted redirect chains of short map links over HTTPS on 127.0.0.1 (--port 0 picks a free port),\n"
    "under a test authority made at start, whose certificate --ca-out writes in PEM.\n";

} // namespace

int main(int argc, char** argv)
{
    pellum::maplinks_standin::MapLinkOptions options;
    std::string caOut;
    pellum::standin::CommandLine commandLine("pellum-maplinks", kUsage);
    commandLine.option("--port", [&](const std::string& v) { options.port = std::stoi(v); });
    commandLine.option("--ca-out", [&](const std::string& v) { caOut = v; });
    commandLine.option("--slow-ms", [&](const std::string& v) { options.slowAnswer = std::chrono::milliseconds(std::stoi(v)); });
    if (const auto exitCode = commandLine.parse(argc, argv))
        return *exitCode;

    // Declared outside both callbacks because the first creates the server and the second stops
    // it; it is destroyed only after serveUntilSignalled() has returned.
    std::unique_ptr<pellum::maplinks_standin::MapLinkServer> server;
    return pellum::standin::serveUntilSignalled(
        "pellum-maplinks",
        [&] {
            server = std::make_unique<pellum::maplinks_standin::MapLinkServer>(options);
            server->start();
            // caPem() is read after start(), which makes the authority. The stream closes at the
            // end of this block, so the file is flushed before the address line below is printed,
            // and a caller that waits for that line can open the certificate.
            if (!caOut.empty()) {
                std::ofstream out(caOut, std::ios::trunc);
                out << server->caPem();
                if (!out)
                    throw std::runtime_error("cannot write " + caOut);
            }
            // std::endl flushes, so a parent process reading through a pipe gets the chosen port
            // at once.
            std::cout << "pellum-maplinks: listening on https://" << server->address() << std::endl;
        },
        [&] { server->stop(); });
}
