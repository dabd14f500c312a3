// Program callbacks that the core invokes through handles on the callback port.
#include "corelink/NativeCoreApiImpl.h"
#include "corelink/codec/WireReader.h"
#include "corelink/runtime/CallbackPortManager.h"
#include "tests/corelink/CoreLinkFixture.h"

namespace pellum::test {
namespace {

using namespace corelink;

class CallbackTest : public StandInTest
{
protected:
    CallbackPortManager& callbacks() const { return core->impl().callbacks(); }

    Bytes invokeAndWait(int64_t handle, const Bytes& inputs) const
    {
        const auto callId = control.invokeCallback(handle, inputs);
        EXPECT_GT(callId, 0);
        std::optional<Bytes> output;
        EXPECT_TRUE(spinUntil([&] { return (output = control.callbackOutput(callId)).has_value(); }));
        return output.value_or(Bytes{});
    }
};

TEST_F(CallbackTest, DeliversTheResultWithKindZero)
{
    Bytes received;
    const auto handle = callbacks().registerCallback([&received](Bytes inputs) {
        received = inputs;
        return Future<Bytes>::ready(Bytes{0, 0x2a});
    });
    EXPECT_EQ(invokeAndWait(handle, {7, 7}), (Bytes{0, 0, 0x2a}));
    EXPECT_EQ(received, (Bytes{7, 7}));
}

TEST_F(CallbackTest, AThrowingCallbackDeliversKindOneWithTheErrorText)
{
    const auto handle = callbacks().registerCallback([](Bytes) -> Future<Bytes> {
        throw std::runtime_error("contacts unavailable");
    });
    const auto failing = callbacks().registerCallback(
        [](Bytes) { return Future<Bytes>::failed(std::make_exception_ptr(FormatError("bad card"))); });
    for (const auto& [h, text] : {std::pair{handle, std::string("contacts unavailable")}, {failing, "bad card"}}) {
        const auto output = invokeAndWait(h, {});
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(output[0], 1);
        WireReader r(std::span<const uint8_t>(output).subspan(1));
        const auto message = r.readString();
        EXPECT_EQ(message.rfind(text + "\n\n", 0), 0u) << message;
        EXPECT_TRUE(r.atEnd());
    }
}

TEST_F(CallbackTest, TheCoreReleasesHandles)
{
    const auto handle = callbacks().registerCallback([](Bytes) { return Future<Bytes>::ready({}); });
    EXPECT_EQ(callbacks().liveCallbacks(), 1u);
    EXPECT_EQ(control.liveHandles(), 1);
    control.releaseHandle(handle);
    ASSERT_TRUE(spinUntil([&] { return callbacks().liveCallbacks() == 0; }));
    EXPECT_EQ(control.liveHandles(), 0);
}

TEST_F(CallbackTest, MalformedPortMessagesAreRefused)
{
    const Bytes unknownKind{9, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    try {
        callbacks().handleMessage(unknownKind);
        ADD_FAILURE();
    } catch (const UnimplementedError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Unsupported message: [9, 0, 0, 0", 0), 0u) << e.what();
    }
    for (const Bytes& shortMessage : {Bytes{1, 0}, Bytes{1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, Bytes{0, 0, 0, 0}})
        EXPECT_THROW(callbacks().handleMessage(shortMessage), StateError);
}

} // namespace
} // namespace pellum::test
