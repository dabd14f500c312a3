/*
 * Lets the native core run callbacks of the program. Registering stores a callback under a fresh
 * object id and returns a core handle for it; later port messages name that handle, to run the
 * callback or to release it. The outcome of a run, value or error, is encoded into a core buffer
 * and delivered under the call id of the message.
 */
#include "corelink/runtime/CallbackPortManager.h"

#include "corelink/codec/NativeCoreCodec.h"
#include "corelink/runtime/CoreWireBuffer.h"
#include "corelink/runtime/NativeBinding.h"
#include "corelink/runtime/PortRegistry.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"

#include <typeinfo>

#include <cxxabi.h>

namespace pellum::corelink {

namespace {

std::string typeName(const std::exception_ptr& error)
{
    // Rethrowing is the way to reach the object behind an exception_ptr; catching by reference
    // keeps its dynamic type for typeid.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
        std::string out = status == 0 && name ? name : typeid(e).name();
        // The demangler allocates the name with malloc, so it is released with free; on failure it
        // is null, which free accepts.
        std::free(name);
        return out;
    } catch (...) {
        return "unknown exception";
    }
}

//! C++ exceptions carry no stack trace; the thrown type is the most we can say about origin.
std::string failureText(const std::exception_ptr& error)
{
    return errorText(error) + "\n\nthrown as " + typeName(error);
}

} // namespace

CallbackPortManager::CallbackPortManager(const NativeBinding& binding) : m_binding(binding)
{
    m_port = PortRegistry::open([this](std::vector<uint8_t> message) {
        // A message that fails is logged and dropped here, and the port stays open for the next
        // one.
        try {
            handleMessage(message);
        } catch (...) {
            qCWarning(lcCoreLink) << "Native core callback message failed:" << errorText(std::current_exception()).c_str();
        }
    });
}

CallbackPortManager::~CallbackPortManager()
{
    PortRegistry::close(m_port);
}

int64_t CallbackPortManager::registerCallback(Callback callback)
{
    // Ids count up from 1 and are not reused, so a released id cannot lead to a newer callback.
    const auto objectId = m_nextObjectId++;
    const auto handle = m_binding.newHandle(m_port, objectId);
    m_callbacks.emplace(objectId, std::move(callback));
    return handle;
}

void CallbackPortManager::handleMessage(std::span<const uint8_t> message)
{
    WireReader r(message);
    if (r.remaining() < 4)
        throw StateError("Pattern matching error");
    const auto kind = r.readI32();
    if (kind != 0 && kind != 1)
        throw UnimplementedError("Unsupported message: " + NativeCoreCodec::byteListText(message));
    // Counted after the kind: 16 bytes are handle and call id, 8 the handle alone. A whole invoke
    // message thus has at least 20 bytes, a release message 12.
    if (r.remaining() < (kind == 1 ? 16u : 8u))
        throw StateError("Pattern matching error");
    const auto handle = r.readI64();
    if (kind == 0) {
        // The object id is read through the handle, so this must come before the handle is
        // dropped.
        m_callbacks.erase(m_binding.handleObject(handle));
        m_binding.dropHandle(handle);
        return;
    }
    const auto callId = r.readI64();
    const auto rest = r.rest();
    invoke(handle, callId, {rest.begin(), rest.end()});
}

void CallbackPortManager::invoke(int64_t handle, int64_t callId, std::vector<uint8_t> inputs)
{
    auto it = m_callbacks.find(m_binding.handleObject(handle));
    if (it == m_callbacks.end())
        throw StateError("Native core invoked a released callback handle " + std::to_string(handle));
    Future<std::vector<uint8_t>> result;
    try {
        result = it->second(std::move(inputs));
    } catch (...) {
        // A callback that throws at once becomes a failed future, so both kinds of failure are
        // reported to the core by the same path below.
        result = Future<std::vector<uint8_t>>::failed(std::current_exception());
    }
    // The manager lives as long as the core link, which lives until the process ends.
    result.onComplete([this, callId, result] {
        CoreWireBuffer buffer(m_binding);
        WireWriter w(buffer);
        if (result.hasError()) {
            w.writeU8(1);
            w.writeString(failureText(result.error()));
        } else {
            w.writeU8(0);
            w.writeRaw(result.result());
        }
        m_binding.deliverCallbackOutput(callId, buffer.release());
    });
}

} // namespace pellum::corelink
