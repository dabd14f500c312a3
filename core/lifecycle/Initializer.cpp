/*
 * Runs an object's start-up once and lets callers that arrive meanwhile wait on the same attempt.
 * The attempt is held in m_initialization: empty means not started or failed, pending means
 * running, completed means done. A failure is logged, passed to the error hook, handed to the
 * waiters and rethrown to the first caller.
 */
#include "core/lifecycle/Initializer.h"

#include "core/async/Async.h"
#include "core/errors/SecretScrub.h"
#include "core/lifecycle/LifecycleName.h"
#include "core/logging/LogCategories.h"

namespace pellum::lifecycle {

Initializer::Initializer(std::string_view className) : m_name(::pellum::lifecycle::lifecycleName(className)) {}

Future<void> Initializer::onInitializeError(std::exception_ptr)
{
    co_return;
}

bool Initializer::isInitialized() const
{
    return m_initialization && m_initialization->isCompleted() && !m_initialization->future().hasError();
}

void Initializer::lifecycleLog(std::string_view text) const
{
    qCDebug(lcLifecycle).noquote() << QString::fromStdString(m_name + std::string(text));
}

Future<void> Initializer::initialize()
{
    if (m_initialization) {
        if (m_initialization->isCompleted()) {
            lifecycleLog(": Initialization already completed");
            co_return;
        }
        lifecycleLog(": Initialization already in progress, waiting for completion");
        co_await m_initialization->future();
        co_return;
    }

    Completer<void> completer;
    // Stored before the first wait, so a call that comes in while onInitialize is suspended finds
    // this attempt and joins it.
    m_initialization = completer;
    std::exception_ptr failure;
    try {
        // The operation is built outside the co_await expression: g++ 12 destroys
        // temporaries of a co_await inside a try block twice.
        auto* lock = initializationLock();
        Future<void> work = lock ? lock->run([this]() { return onInitialize(); }) : onInitialize();
        co_await work;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        lifecycleLog(": Initialized successfully");
        completer.complete();
        co_return;
    }

    // The error text is scrubbed before it reaches the log.
    lifecycleLog(": Failed to initialise " + scrubSecrets(QString::fromStdString(errorText(failure))).toStdString());
    try {
        async::detach(onInitializeError(failure), m_name + ": onInitializeError");
    } catch (...) {
        // A hook that throws before its first wait must not hide the original failure.
    }
    completer.completeError(failure);
    // Clearing the attempt is what allows a retry; the comparison keeps a different, newer attempt
    // from being cleared by this one.
    if (m_initialization && m_initialization->future().sameAs(completer.future()))
        m_initialization.reset();
    std::rethrow_exception(failure);
}

} // namespace pellum::lifecycle
