/*
 * Opens the native library, compares interface hashes, hands the library its post function and
 * only then builds the call interface. The loaded state belongs to one NativeCore object, while
 * the shutdown hook is shared by the whole process.
 */
#include "corelink/NativeCore.h"

#include "corelink/NativeCoreApiImpl.h"
#include "corelink/runtime/LibraryLocator.h"
#include "corelink/runtime/NativeBinding.h"
#include "corelink/runtime/PortRegistry.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "native/varnel_core/VarnelCoreAbi.h"

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace pellum::corelink {

const uint32_t NativeCore::kInterfaceHash = VC_INTERFACE_HASH;

// Members are destroyed in reverse order, so the api goes before the binding it was built on. Keep
// the binding first.
struct NativeCore::State
{
    std::unique_ptr<NativeBinding> binding;
    std::unique_ptr<NativeCoreApiImpl> api;
};

namespace {

vc_shutdown_fn s_runtimeShutdown = nullptr;

// The pointer is cleared before the call, so a second run does nothing.
void runRuntimeShutdown()
{
    if (auto fn = s_runtimeShutdown) {
        s_runtimeShutdown = nullptr;
        fn();
    }
}

// Pads to eight digits, so 0x1a2b reads 0x00001a2b: ten characters and the terminator, within the
// buffer of 16.
std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

//! Looks up an entry point without which nothing works; a miss names how the library
//! was opened, since the usual cause is a wrong or foreign file.
template<typename F>
F essentialEntry(const NativeBinding& binding, const char* name)
{
    try {
        return binding.entry<F>(name);
    } catch (const ArgumentError& e) {
        throw ArgumentError(std::string(e.what()) + "\nThe native core library may not have been loaded correctly. "
                            + "It was opened " + binding.description() + " (no stack trace)");
    }
}

} // namespace

NativeCore::NativeCore() = default;
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares that type.
NativeCore::~NativeCore() = default;

// Not a coroutine: loading is finished when this returns, and exceptions from load come back as a
// failed future.
Future<void> NativeCore::init(LoadOptions options)
{
    if (m_state)
        return Future<void>::failed(std::make_exception_ptr(
            StateError("The native core link must not be initialized twice: NativeCore::init was called again.")));
    try {
        load(options);
    } catch (...) {
        return Future<void>::failed(std::current_exception());
    }
    return Future<void>::ready();
}

void NativeCore::load(const LoadOptions& options)
{
    LibraryLocator::Choice choice;
    if (options.libraryPath)
        choice = {*options.libraryPath, "by open(" + *options.libraryPath + ") (given by the caller)"};
    else
        choice = LibraryLocator::locate();
    auto binding = NativeBinding::open(choice.path, choice.description);

    // The hash is compared before the other entry points are used, since their signatures can be
    // relied on only when both sides share one interface.
    const auto libraryHash = essentialEntry<vc_content_hash_t>(*binding, "vc_content_hash")();
    if (libraryHash != kInterfaceHash)
        throw StateError("Content hash on the program side (" + hex(kInterfaceHash)
                         + ") differs from the one on the native core side (" + hex(libraryHash)
                         + "): the program and the library come from different versions of the interface.");

    essentialEntry<vc_store_post_fn_t>(*binding, "vc_store_post_fn")(&PortRegistry::post);
    binding->entry<vc_init_runtime_access_t>("vc_init_runtime_access")(nullptr);
    if (!s_runtimeShutdown) {
        // Once per process: the core's threads must stop before the runtime goes away.
        s_runtimeShutdown = binding->entry<vc_shutdown_callback_t>("vc_shutdown_callback")();
        // A Qt post routine runs while the application object is being destroyed; without such an
        // object, process exit is the remaining hook.
        if (QCoreApplication::instance())
            qAddPostRoutine(runRuntimeShutdown);
        else
            std::atexit(runRuntimeShutdown);
    }

    auto state = std::make_unique<State>();
    // The api is built before the move empties the local pointer. Moving the unique_ptr leaves the
    // binding at its address, so references to it stay valid.
    state->api = std::make_unique<NativeCoreApiImpl>(*binding);
    state->binding = std::move(binding);
    qCInfo(lcCoreLink) << "Native core loaded" << state->binding->description().c_str();
    // Assigned last, so an exception in any earlier step leaves m_state null and init may be tried
    // again.
    m_state = std::move(state);
}

NativeCoreApi& NativeCore::api() const
{
    return impl();
}

NativeCoreApiImpl& NativeCore::impl() const
{
    if (!m_state)
        throw StateError("The native core link has not been initialized. Await NativeCore::init() before making "
                         "calls into the native core.");
    return *m_state->api;
}

std::string NativeCore::debugDescription() const
{
    return m_state ? m_state->binding->description() : std::string();
}

} // namespace pellum::corelink
