#include "services/files/service/MediaKitService.h"

#include <mpv/client.h>

#include <atomic>
#include <clocale>

namespace pellum::files {

namespace {

std::atomic<int> s_setUps{0};

} // namespace

MediaKitService::MediaKitService() : Initializer("MediaKitService") {}

int MediaKitService::setUpCount()
{
    return s_setUps.load();
}

Future<void> MediaKitService::onInitialize()
{
    // The playback library refuses to create a player unless numbers are formatted the C
    // way; the toolkit may have set the user's locale at start-up.
    std::setlocale(LC_NUMERIC, "C");
    lifecycleLog(": libmpv client API " + std::to_string(MPV_CLIENT_API_VERSION >> 16) + "."
                 + std::to_string(MPV_CLIENT_API_VERSION & 0xffff));
    ++s_setUps;
    co_return;
}

} // namespace pellum::files
