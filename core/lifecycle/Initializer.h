#pragma once

#include "core/async/Future.h"
#include "core/async/SequentialLock.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace pellum::lifecycle {

//! \brief Starts an object once, however many callers ask at the same time.
//!
//! `initialize` runs `onInitialize` once; concurrent callers share its result and its
//! error; after a failure the object is uninitialised again and the next call retries.
//! Objects that also take Wipe run `onInitialize` as an operation on their lock.
//! Every lifecycle line is the object's lifecycle name followed by a text that starts
//! with ": ", written to the lifecycle logging category in every build.
class Initializer
{
public:
    virtual ~Initializer() = default;
    Initializer(const Initializer&) = delete;
    Initializer& operator=(const Initializer&) = delete;

    Future<void> initialize();
    bool isInitialized() const;

    //! "CHAT SERVICE" for a class named ChatService.
    const std::string& lifecycleName() const { return m_name; }

protected:
    //! \a className is the class's own name, as written in its declaration.
    explicit Initializer(std::string_view className);

    virtual Future<void> onInitialize() = 0;
    //! Started without being awaited after a failed start. The default does nothing.
    virtual Future<void> onInitializeError(std::exception_ptr error);
    //! The lock `onInitialize` runs on; none unless the object takes Wipe.
    virtual SequentialLock<void>* initializationLock() { return nullptr; }

    //! Writes the lifecycle name followed by \a text.
    void lifecycleLog(std::string_view text) const;

private:
    std::string m_name;
    std::optional<Completer<void>> m_initialization;
};

} // namespace pellum::lifecycle
