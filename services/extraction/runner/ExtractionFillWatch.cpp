/*
 * Follows the queue's current fill through one state object shared by the two listeners and the
 * returned stop function. When the current fill changes, the listener moves to the new one; when
 * the followed fill ends, it is let go first and then handed to the callback.
 */
#include "services/extraction/runner/ExtractionFillWatch.h"

#include <memory>

namespace pellum::extraction {

std::function<void()> watchFinishedFills(ExtractionFillQueue& queue, std::function<void(const ExtractionFillPtr&)> onFinished)
{
    struct Watch
    {
        std::function<void(const ExtractionFillPtr&)> onFinished;
        bool on = true;
        //! The fill followed now and the id of its listener.
        ExtractionFillPtr fill;
        int fillListener = 0;

        void stopFollowing()
        {
            // The member is emptied before unlisten runs, so a second call finds nothing to do.
            if (fill)
                std::exchange(fill, nullptr)->unlisten(fillListener);
        }
    };
    auto watch = std::make_shared<Watch>();
    watch->onFinished = std::move(onFinished);
    auto follow = [watch](const ExtractionFillPtr& fill) {
        if (!watch->on || !fill || fill == watch->fill || fill->finished())
            return;
        watch->stopFollowing();
        watch->fill = fill;
        watch->fillListener = fill->listen([watch, seen = std::weak_ptr<ExtractionFill>(fill)] {
            const ExtractionFillPtr ended = seen.lock();
            if (!watch->on || !ended || ended != watch->fill || !ended->finished())
                return;
            // Letting go first means a later signal from this fill fails the check above, so it is
            // told once; ended keeps it alive for the callback.
            watch->stopFollowing();
            watch->onFinished(ended);
        });
    };
    // The current fill when the watch begins is followed too, unless it has already ended.
    follow(queue.current().value());
    const int currentListener = queue.current().listen(follow);
    return [watch, &queue, currentListener] {
        if (!watch->on)
            return;
        watch->on = false;
        queue.current().unlisten(currentListener);
        watch->stopFollowing();
    };
}

} // namespace pellum::extraction
