#pragma once

#include "corelink/codec/NativeCoreCodec.h"
#include "corelink/runtime/NativeBinding.h"
#include "corelink/runtime/NativeStream.h"
#include "core/async/Future.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace pellum::corelink {

//! \brief Runs calls into the native core: encodes the request into the core's buffer,
//! dispatches it by function id and turns the reply frame into a value or an error.
//!
//! Asynchronous calls get a reply port of their own, so replies never mix; streams get a
//! port that stays open until the core ends the stream or the listener cancels.
class NativeCallHandler
{
public:
    using Encode = std::function<void(WireWriter&)>;
    template<typename T>
    using Decode = std::function<T(WireReader&)>;

    explicit NativeCallHandler(const NativeBinding& binding) : m_binding(binding) {}

    //! \a decode may be empty for T = void. \a coreErrors: the call declares core errors.
    template<typename T>
    Future<T> callAsync(int32_t funcId, const Encode& encode, Decode<T> decode, bool coreErrors)
    {
        auto completer = std::make_shared<Completer<T>>();
        try {
            dispatchAsync(funcId, encode, [completer, decode = std::move(decode), coreErrors](std::span<const uint8_t> frame) {
                try {
                    if constexpr (std::is_void_v<T>) {
                        decodeFrame<T>(frame, decode, coreErrors);
                        completer->complete();
                    } else {
                        completer->complete(decodeFrame<T>(frame, decode, coreErrors));
                    }
                } catch (...) {
                    completer->completeError(std::current_exception());
                }
            });
        } catch (...) {
            return Future<T>::failed(std::current_exception());
        }
        return completer->future();
    }

    template<typename T>
    T callSync(int32_t funcId, const Encode& encode, const Decode<T>& decode, bool coreErrors)
    {
        if constexpr (std::is_void_v<T>) {
            dispatchSync(funcId, encode, [&](std::span<const uint8_t> frame) { decodeFrame<T>(frame, decode, coreErrors); });
        } else {
            std::optional<T> value;
            dispatchSync(funcId, encode,
                         [&](std::span<const uint8_t> frame) { value.emplace(decodeFrame<T>(frame, decode, coreErrors)); });
            return std::move(*value);
        }
    }

    //! Opens a stream port, writes its number (as decimal text) through \a encode and
    //! dispatches without waiting; the stream comes back at once. Stream errors are
    //! NativeCoreException / NativeCorePanic; a failed reply to the call itself also
    //! fails the stream, so that a listener is never left waiting for nothing.
    template<typename T>
    NativeStream<T> callStream(int32_t funcId, const std::function<void(WireWriter&, const std::string& sink)>& encode,
                               Decode<T> decodeItem)
    {
        auto port = std::make_shared<int64_t>(0);
        auto [stream, controller] = NativeStream<T>::create([port] { closePort(*port); });
        auto sink = std::make_shared<typename NativeStream<T>::Controller>(controller);
        *port = openPort([sink, port, decodeItem = std::move(decodeItem)](std::vector<uint8_t> frame) {
            if (onStreamMessage(frame, [&](WireReader& r) { sink->add(decodeItem(r)); }, [&](std::exception_ptr e) {
                    if (e)
                        sink->addError(e);
                    else
                        sink->close();
                }))
                closePort(*port);
        });
        const auto sinkText = std::to_string(*port);
        try {
            dispatchAsync(funcId, [&](WireWriter& w) { encode(w, sinkText); }, [sink, port](std::span<const uint8_t> frame) {
                if (auto failure = replyFailure(frame)) {
                    closePort(*port);
                    sink->addError(failure);
                }
            });
        } catch (...) {
            closePort(*port);
            throw;
        }
        return stream;
    }

    //! Decodes a reply or synchronous result frame; throws its failure.
    template<typename T>
    static T decodeFrame(std::span<const uint8_t> frame, const Decode<T>& decode, bool coreErrors)
    {
        const auto reply = NativeCoreCodec::readReply(frame);
        if (reply.kind == ReplyKind::Value) {
            WireReader r(reply.payload);
            if constexpr (std::is_void_v<T>) {
                if (decode)
                    decode(r);
                return;
            } else {
                return decode(r);
            }
        }
        if (reply.kind == ReplyKind::StreamEnd)
            throw FormatError("Unsupported message (action=2) for a call that is not a stream");
        std::rethrow_exception(NativeCoreCodec::failureOf(reply, coreErrors, frame));
    }

    const NativeBinding& binding() const { return m_binding; }

private:
    void dispatchAsync(int32_t funcId, const Encode& encode, std::function<void(std::span<const uint8_t>)> onReply);
    void dispatchSync(int32_t funcId, const Encode& encode, const std::function<void(std::span<const uint8_t>)>& onResult);

    static int64_t openPort(std::function<void(std::vector<uint8_t>)> handler);
    static void closePort(int64_t port);
    //! Handles one stream message; true when the stream is over and its port must close.
    static bool onStreamMessage(std::span<const uint8_t> frame, const std::function<void(WireReader&)>& onItem,
                                const std::function<void(std::exception_ptr)>& onEnd);
    //! The failure of a call reply, or null for a value reply.
    static std::exception_ptr replyFailure(std::span<const uint8_t> frame);

    const NativeBinding& m_binding;
};

} // namespace pellum::corelink
