/*
 * Carries out the untyped part of calls into the native core, on which the templates of the class
 * build. A request is encoded into a core buffer and dispatched; an asynchronous reply arrives on
 * a port opened for that call, a synchronous one through a callback before the call returns.
 * Stream messages are sorted into items and endings, and the returned flag tells the caller when
 * to close the stream's port.
 */
#include "corelink/runtime/NativeCallHandler.h"

#include "corelink/NativeCoreException.h"
#include "corelink/NativeCorePanic.h"
#include "corelink/runtime/CoreWireBuffer.h"
#include "corelink/runtime/PortRegistry.h"
#include "core/logging/LogCategories.h"

namespace pellum::corelink {

namespace detail {

void logListenerFailure(const std::exception_ptr& error)
{
    qCWarning(lcCoreLink) << "Native core stream listener failed:" << errorText(error).c_str();
}

} // namespace detail

void NativeCallHandler::dispatchAsync(int32_t funcId, const Encode& encode,
                                      std::function<void(std::span<const uint8_t>)> onReply)
{
    // Encoding comes before the port is opened, so if it throws, the buffer's destructor frees the
    // memory and no port is left behind.
    CoreWireBuffer buffer(m_binding);
    WireWriter writer(buffer);
    if (encode)
        encode(writer);
    // Shared because std::function requires a copyable handler. The port number is shared for
    // another reason: it is known only once open returns, after the handler has been built.
    auto reply = std::make_shared<std::function<void(std::span<const uint8_t>)>>(std::move(onReply));
    auto replyPort = std::make_shared<int64_t>(0);
    *replyPort = PortRegistry::open([reply, replyPort](std::vector<uint8_t> frame) {
        // Single use: the first message is the reply.
        PortRegistry::close(*replyPort);
        (*reply)(frame);
    });
    try {
        m_binding.dispatchAsync(funcId, *replyPort, buffer.release());
    } catch (...) {
        // When dispatching throws, no reply will arrive to close the port, so it is closed here.
        PortRegistry::close(*replyPort);
        throw;
    }
}

void NativeCallHandler::dispatchSync(int32_t funcId, const Encode& encode,
                                     const std::function<void(std::span<const uint8_t>)>& onResult)
{
    CoreWireBuffer buffer(m_binding);
    WireWriter writer(buffer);
    if (encode)
        encode(writer);
    try {
        m_binding.dispatchSync(funcId, buffer.release(), onResult);
    } catch (const RecoverableError&) {
        // The core link's own failures (core errors, panics, decoding) pass unchanged.
        throw;
    } catch (const ProgrammingError&) {
        throw;
    } catch (const std::exception& e) {
        // Other standard exceptions are wrapped with their text: one saying "bad index" gives
        // "EXECUTE_SYNC_ABORT bad index (no stack trace)".
        throw NativeCorePanic(std::string("EXECUTE_SYNC_ABORT ") + e.what() + " (no stack trace)");
    }
}

int64_t NativeCallHandler::openPort(std::function<void(std::vector<uint8_t>)> handler)
{
    return PortRegistry::open(std::move(handler));
}

void NativeCallHandler::closePort(int64_t port)
{
    PortRegistry::close(port);
}

bool NativeCallHandler::onStreamMessage(std::span<const uint8_t> frame, const std::function<void(WireReader&)>& onItem,
                                        const std::function<void(std::exception_ptr)>& onEnd)
{
    try {
        const auto reply = NativeCoreCodec::readReply(frame);
        switch (reply.kind) {
        case ReplyKind::Value: {
            WireReader r(reply.payload);
            onItem(r);
            // An item leaves the port open; the other replies end the stream and return true.
            return false;
        }
        case ReplyKind::StreamEnd:
            onEnd(nullptr);
            return true;
        case ReplyKind::Error:
        case ReplyKind::Panic:
            // Stream errors are decoded as declared core errors, whatever the call itself
            // declares.
            onEnd(NativeCoreCodec::failureOf(reply, true, frame));
            return true;
        }
    } catch (...) {
        // An undecodable item fails the stream and ends it.
        onEnd(std::current_exception());
        return true;
    }
    return false;
}

std::exception_ptr NativeCallHandler::replyFailure(std::span<const uint8_t> frame)
{
    try {
        // With an empty decoder the payload of a value reply is ignored, so only the kind of reply
        // decides between null and a failure.
        decodeFrame<void>(frame, {}, false);
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

} // namespace pellum::corelink
