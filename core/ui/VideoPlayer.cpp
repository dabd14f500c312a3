#include "core/ui/VideoPlayer.h"

#include "core/async/Clock.h"

namespace pellum::ui {

void disposeLater(std::unique_ptr<VideoPlayer> player)
{
    using namespace std::chrono_literals;
    if (!player)
        return;
    std::shared_ptr<VideoPlayer> held(player.release(), [](VideoPlayer* p) { p->deleteLater(); });
    async::Clock::schedule(0ms, [held] {
        try {
            Future<void> done = held->dispose();
            done.onComplete([held] {});
        } catch (...) {
        }
    });
}

} // namespace pellum::ui
