#include "core/ui/VideoPlayer.h"

#include "core/async/Clock.h"

#include <QtCore/QCoreApplication>

namespace pellum::ui {

void disposeLater(std::unique_ptr<VideoPlayer> player)
{
    using namespace std::chrono_literals;
    if (!player)
        return;
    // The task may never run: an application that ends first destroys it with the events it
    // never delivered, holding the lock a deleteLater would post through. Then the player
    // goes at once; no event loop is left to delete it later.
    std::shared_ptr<VideoPlayer> held(player.release(), [](VideoPlayer* p) {
        if (QCoreApplication::closingDown())
            delete p;
        else
            p->deleteLater();
    });
    async::Clock::schedule(0ms, [held] {
        try {
            Future<void> done = held->dispose();
            done.onComplete([held] {});
        } catch (...) {
        }
    });
}

} // namespace pellum::ui
