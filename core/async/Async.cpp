#include "core/async/Async.h"

#include "core/async/Clock.h"
#include "core/async/Guarded.h"
#include "core/errors/SecretScrub.h"
#include "core/logging/LogCategories.h"


namespace pellum::async {

Future<void> delay(std::chrono::milliseconds duration)
{
    auto completer = std::make_shared<Completer<void>>();
    Clock::schedule(duration, [completer]() { completer->complete(); });
    return completer->future();
}

void logDetachedFailure(const std::string& what, const std::exception_ptr& error)
{
    if (isOwnerGone(error))
        return; // ended with its owner: nothing failed
    // A failure's text may carry a request's address or a token: the log gets it scrubbed.
    qCWarning(lcAsync).noquote() << QString::fromStdString(what) << "failed:"
                                 << scrubSecrets(QString::fromStdString(errorText(error)));
}

Future<void> whenAll(std::vector<Future<void>> futures)
{
    std::exception_ptr firstError;
    for (auto& f : futures) {
        try {
            co_await f;
        } catch (...) {
            if (!firstError)
                firstError = std::current_exception();
        }
    }
    if (firstError)
        std::rethrow_exception(firstError);
}

} // namespace pellum::async
