#pragma once

#include "core/async/Future.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pellum::corelink {

class NativeBinding;
class NativeCoreApi;
class NativeCoreApiImpl;

//! \brief The entry point of the native core: loads the library once, checks that it
//! speaks the program's interface, and from then on holds the call interface.
//!
//! There is no way back to uninitialised: the core's own shutdown call stops its work
//! but leaves the core link ready for the next start. A failed `init` leaves nothing behind.
//! The program's composition root builds the one the program uses and hands it to what
//! calls the core; tests build their own. UI thread only.
class NativeCore
{
public:
    //! The interface revision the program was built from; the library must report it.
    static const uint32_t kInterfaceHash;

    struct LoadOptions
    {
        //! Open exactly this file instead of searching (tests).
        std::optional<std::string> libraryPath;
    };

    NativeCore();
    ~NativeCore();
    NativeCore(const NativeCore&) = delete;
    NativeCore& operator=(const NativeCore&) = delete;

    //! Loads and checks the library. Fails with StateError when already initialised or
    //! when the interface hashes differ, with ArgumentError when an essential entry
    //! point is missing, and with the loader's error when the file cannot be opened.
    Future<void> init(LoadOptions options = {});

    bool isInitialized() const { return m_state != nullptr; }
    //! The call interface; StateError before `init` has completed.
    NativeCoreApi& api() const;
    //! Same, for call groups that need the handler or the callback port.
    NativeCoreApiImpl& impl() const;
    //! How the library was opened ("by open(<path>)..."); empty before `init`.
    std::string debugDescription() const;

private:
    struct State;
    void load(const LoadOptions& options);

    std::unique_ptr<State> m_state;
};

} // namespace pellum::corelink
