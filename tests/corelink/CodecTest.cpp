// Golden bytes of the wire form, the value types' decoders and text forms, and the reply frame.
#include "corelink/NativeCoreException.h"
#include "corelink/NativeCorePanic.h"
#include "corelink/codec/NativeCoreCodec.h"
#include "corelink/runtime/NativeCallHandler.h"
#include "native/varnel_core/VarnelCoreAbi.h"
#include "tests/corelink/CoreLinkFixture.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using namespace corelink;
using namespace corelink::chat;

// One row of the encoding table. `write` gets a fresh buffer through encoded(), so no row sees
// bytes left by another.
struct EncodeCase
{
    const char* name;
    std::function<void(WireWriter&)> write;
    Bytes expected;
};

TEST(CodecTest, EncodesGoldenBytes)
{
    // The rows pin these layouts: lengths and counts take four bytes, lowest first; an optional is
    // a presence byte, then the value if that byte is 1; a list is its count, then its items. So
    // {"a", ""} gives 2,0,0,0, then 1,0,0,0,'a', then 0,0,0,0. A string's length counts UTF-8
    // bytes, not characters, hence 2 for the single character c3 a9. A segment is its text and two
    // optionals with no header, so "hi" alone ends in 0, 0.
    const std::vector<EncodeCase> cases = {
        {"empty string", [](WireWriter& w) { w.writeString(""); }, {0, 0, 0, 0}},
        {"ascii string", [](WireWriter& w) { w.writeString("ab"); }, {2, 0, 0, 0, 'a', 'b'}},
        {"utf-8 string", [](WireWriter& w) { w.writeString("\xc3\xa9"); }, {2, 0, 0, 0, 0xc3, 0xa9}},
        {"absent optional", [](WireWriter& w) { w.writeOptionalString(std::nullopt); }, {0}},
        {"present optional", [](WireWriter& w) { w.writeOptionalString("a"); }, {1, 1, 0, 0, 0, 'a'}},
        {"empty list", [](WireWriter& w) { w.writeStringList({}); }, {0, 0, 0, 0}},
        {"list of two", [](WireWriter& w) { w.writeStringList({"a", ""}); }, {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0}},
        {"true", [](WireWriter& w) { w.writeBool(true); }, {1}},
        {"false", [](WireWriter& w) { w.writeBool(false); }, {0}},
        {"i32 -2", [](WireWriter& w) { w.writeI32(-2); }, {0xfe, 0xff, 0xff, 0xff}},
        {"u32", [](WireWriter& w) { w.writeU32(0x01020304u); }, {4, 3, 2, 1}},
        {"i64 258", [](WireWriter& w) { w.writeI64(258); }, {2, 1, 0, 0, 0, 0, 0, 0}},
        {"i64 -1", [](WireWriter& w) { w.writeI64(-1); }, Bytes(8, 0xff)},
        {"byte list", [](WireWriter& w) { w.writeBytes(Bytes{9, 8}); }, {2, 0, 0, 0, 9, 8}},
        {"segment with text only",
         [](WireWriter& w) { NativeCoreCodec::encodeMessageSegment(w, {"hi", {}, {}}); },
         {2, 0, 0, 0, 'h', 'i', 0, 0}},
        {"mention segment",
         [](WireWriter& w) { NativeCoreCodec::encodeMessageSegment(w, {"a", "@u", {}}); },
         {1, 0, 0, 0, 'a', 1, 2, 0, 0, 0, '@', 'u', 0}},
        {"link segment in a list",
         [](WireWriter& w) { NativeCoreCodec::encodeMessageSegments(w, {{"a", {}, "h"}}); },
         {1, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 1, 1, 0, 0, 0, 'h'}},
        {"no segments", [](WireWriter& w) { NativeCoreCodec::encodeMessageSegments(w, {}); }, {0, 0, 0, 0}},
        {"absent media", [](WireWriter& w) { NativeCoreCodec::encodeOptionalMediaContent(w, std::nullopt); }, {0}},
        {"media with url only",
         [](WireWriter& w) { NativeCoreCodec::encodeOptionalMediaContent(w, MediaContent{"u", {}, {}}); },
         {1, 1, 0, 0, 0, 'u', 0, 0}},
        {"media with file json",
         [](WireWriter& w) { NativeCoreCodec::encodeOptionalMediaContent(w, MediaContent{"u", {}, "{}"}); },
         {1, 1, 0, 0, 0, 'u', 0, 1, 2, 0, 0, 0, '{', '}'}},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ(encoded(c.write), c.expected) << c.name;
}

TEST(CodecTest, DecodesEverySyncUpdateTag)
{
    // `text` is both the expected text form and the label of a failure.
    struct Case
    {
        Bytes bytes;
        SyncUpdate expected;
        std::string text;
    };
    // A four-byte tag picks the alternative and its fields follow directly. Tags 2 and 4 carry the
    // same two strings, so nothing but the tag tells an event from an incoming one. A room update
    // with a count of 0 is still a room update, with an empty list.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, SyncUpdate_Initialized{}, "SyncUpdate.initialized()"},
        {{1, 0, 0, 0, 0, 0, 0, 0}, SyncUpdate_Room({}), "SyncUpdate.room(roomIds: [])"},
        {{1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b'},
         SyncUpdate_Room({"a", "b"}),
         "SyncUpdate.room(roomIds: [a, b])"},
        {{2, 0, 0, 0, 1, 0, 0, 0, 'r', 1, 0, 0, 0, 'e'},
         SyncUpdate_Event{"r", "e"},
         "SyncUpdate.event(roomId: r, eventId: e)"},
        {{3, 0, 0, 0}, SyncUpdate_Bridges{}, "SyncUpdate.bridges()"},
        {{4, 0, 0, 0, 1, 0, 0, 0, 'r', 1, 0, 0, 0, 'e'},
         SyncUpdate_Incoming{"r", "e"},
         "SyncUpdate.incoming(roomId: r, eventId: e)"},
    };
    for (const auto& c : cases) {
        WireReader r(c.bytes);
        const auto update = NativeCoreCodec::decodeSyncUpdate(r);
        EXPECT_EQ(update, c.expected) << c.text;
        EXPECT_EQ(toString(update), c.text);
        // A decoder can give the right value and still leave bytes behind, which would then be
        // taken for the start of whatever follows.
        EXPECT_TRUE(r.atEnd()) << c.text;
    }
}

TEST(CodecTest, UnknownUnionTagsFailWithEmptyUnimplementedError)
{
    // 5 is the first number past the known tags, and four bytes of 0xff are -1 as a signed number,
    // so both ends of the range are tried.
    for (const Bytes& bytes : {Bytes{5, 0, 0, 0}, Bytes{0xff, 0xff, 0xff, 0xff}}) {
        WireReader r(bytes);
        try {
            (void)NativeCoreCodec::decodeSyncUpdate(r);
            // Without this, a decoder that returned normally would skip the catch and the test
            // would pass.
            ADD_FAILURE() << "tag accepted";
        } catch (const UnimplementedError& e) {
            EXPECT_STREQ(e.what(), "");
        }
    }
    // Tag 6, then eight zero bytes that would read as two empty strings. A decoder that took the
    // tag would find its fields, so the throw can be put down to the tag and not to input running
    // out.
    Bytes six{6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    WireReader r(six);
    EXPECT_THROW((void)NativeCoreCodec::decodeVerificationEvent(r), UnimplementedError);
}

TEST(CodecTest, DecodesVerificationEventsAndRedactsTheRecoveryKey)
{
    // Writes the tag and then the strings with no count between them, decodes the result and hands
    // back its text form. The number of strings must fit the tag: three for tag 3, two for the
    // others used here.
    auto event = [](int32_t tag, std::vector<std::string> fields) {
        auto bytes = encoded([&](WireWriter& w) {
            w.writeI32(tag);
            for (const auto& f : fields)
                w.writeString(f);
        });
        WireReader r(bytes);
        return crypto::toString(NativeCoreCodec::decodeVerificationEvent(r));
    };
    EXPECT_EQ(event(0, {"@u", "f"}), "VerificationEvent.requestReceived(userId: @u, flowId: f)");
    EXPECT_EQ(event(1, {"@u", "f"}), "VerificationEvent.readyForEmojis(userId: @u, flowId: f)");
    EXPECT_EQ(event(2, {"@u", "f"}), "VerificationEvent.confirmed(userId: @u, flowId: f)");
    EXPECT_EQ(event(3, {"@u", "f", "m.user"}), "VerificationEvent.cancelled(userId: @u, flowId: f, reason: m.user)");
    EXPECT_EQ(event(4, {"@u", "f"}), "VerificationEvent.done(userId: @u, flowId: f)");
    // Tag 5 has the same shape as the two-string events, but its second string is a key, which the
    // text form must replace with a placeholder.
    const auto bootstrapped = event(5, {"@u", "EsTc 1234 secret"});
    EXPECT_EQ(bootstrapped, "VerificationEvent.crossSigningBootstrapped(userId: @u, recoveryKey: <redacted>)");
    // Still guards the key if the wording expected above is ever changed.
    EXPECT_EQ(bootstrapped.find("secret"), std::string::npos);
}

TEST(CodecTest, RejectsMalformedInput)
{
    // The first five rows have a correct length and a body that is not valid UTF-8: 0x28 lies
    // outside the continuation range 0x80 to 0xbf, c0 80 spells U+0000 in two bytes, ed a0 80
    // would be U+D800, f4 90 80 80 would be U+110000, and e2 opens a sequence of three bytes. The
    // last three fail on the length itself: 9 with one byte left, -1, and two bytes where four are
    // needed.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"invalid continuation", {2, 0, 0, 0, 0xc3, 0x28}},
        {"overlong nul", {2, 0, 0, 0, 0xc0, 0x80}},
        {"surrogate", {3, 0, 0, 0, 0xed, 0xa0, 0x80}},
        {"beyond U+10FFFF", {4, 0, 0, 0, 0xf4, 0x90, 0x80, 0x80}},
        {"truncated sequence", {1, 0, 0, 0, 0xe2}},
        {"length past the end", {9, 0, 0, 0, 'a'}},
        {"negative length", {0xff, 0xff, 0xff, 0xff}},
        {"short length", {1, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        WireReader r(bytes);
        EXPECT_THROW((void)r.readString(), FormatError) << name;
    }
    // The writer gives only 0 and 1; the reader accepts more than the writer produces.
    Bytes two{2};
    EXPECT_TRUE(WireReader(two).readBool()) << "any non-zero byte is true";
}

TEST(CodecTest, ValueEqualityAndHashes)
{
    EXPECT_EQ(SyncUpdate(SyncUpdate_Room({"a", "b"})), SyncUpdate(SyncUpdate_Room({"a", "b"})));
    // The order of the room ids is part of the value.
    EXPECT_NE(SyncUpdate(SyncUpdate_Room({"a", "b"})), SyncUpdate(SyncUpdate_Room({"b", "a"})));
    // Equal fields do not make equal updates: the alternative held counts too.
    EXPECT_NE(SyncUpdate(SyncUpdate_Event{"r", "e"}), SyncUpdate(SyncUpdate_Incoming{"r", "e"}));
    EXPECT_EQ(hashValue(SyncUpdate_Room({"a"})), hashValue(SyncUpdate_Room({"a"})));
    // The hash has to take in the type as well as the strings, or these two would collide.
    EXPECT_NE(hashValue(SyncUpdate_Event{"r", "e"}), hashValue(SyncUpdate_Incoming{"r", "e"}));
    EXPECT_EQ((MessageSegment{"t", "@u", {}}).hash(), (MessageSegment{"t", "@u", {}}).hash());
    EXPECT_NE((MediaContent{"u", {}, {}}), (MediaContent{"u", "{}", {}}));
}

TEST(CodecTest, ReplyFrameKinds)
{
    using Handler = NativeCallHandler;
    const auto text = [](const char* s) { return encoded([&](WireWriter& w) { w.writeString(s); }); };
    // Takes the payload by value, so the kind byte can be put in front without touching the
    // caller's bytes.
    auto frame = [](uint8_t kind, Bytes payload) {
        payload.insert(payload.begin(), kind);
        return payload;
    };
    const Handler::Decode<std::string> readText = [](WireReader& r) { return r.readString(); };

    // Kind 0 is success: what follows the first byte goes to the decoder. The last argument says
    // whether the call declares an error of its own, which decides how kind 1 is read.
    EXPECT_EQ(Handler::decodeFrame<std::string>(frame(0, text("ok")), readText, true), "ok");
    try {
        (void)Handler::decodeFrame<std::string>(errorReply("no room"), readText, true);
        ADD_FAILURE();
    } catch (const NativeCoreException& e) {
        EXPECT_EQ(e.message(), "no room");
        EXPECT_STREQ(e.what(), "NativeCoreException(no room)");
    }
    try {
        // The same kind of frame, but the call declares no error, so it counts as a malformed
        // reply. The dump shows the whole frame: 1 for the kind, four bytes for error kind 0, four
        // for the length 1, and 120 for 'x'.
        Handler::decodeFrame<void>(errorReply("x"), {}, false);
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("declares no error: [1, 0, 0, 0, 0, 1, 0, 0, 0, 120]"), std::string::npos)
            << e.what();
    }
    try {
        // Kind 3 holds just a string; unlike kind 1 it has no error kind before the message.
        Handler::decodeFrame<void>(frame(3, text("abort")), {}, true);
        ADD_FAILURE();
    } catch (const NativeCorePanic& e) {
        EXPECT_EQ(e.message(), "abort");
        EXPECT_STREQ(e.what(), "NativeCorePanic(abort)");
    }
    try {
        // An unknown kind is refused by its first byte, so no payload is needed.
        Handler::decodeFrame<void>(Bytes{7}, {}, true);
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Unsupported message (action=7)");
    }
}

TEST(CodecTest, ErrorCodeIsReadOnlyFromTheFramesKind)
{
    struct Case
    {
        int32_t kind;
        const char* message;
        NativeCoreErrorCode code;
    };
    // Several messages contradict their kind on purpose, so a code taken from the text would give
    // a different answer.
    const Case cases[] = {
        {VC_ERROR_KIND_CRYPTO_STORE_OTHER_USER, "crypto_store_other_user: store of @a:x",
         NativeCoreErrorCode::CryptoStoreOtherUser},
        {VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE, "device ABC", NativeCoreErrorCode::CryptoStoreOtherDevice},
        {VC_ERROR_KIND_EXISTING_BACKUP_FOUND, "", NativeCoreErrorCode::ExistingBackupFound},
        {VC_ERROR_KIND_CROSS_SIGNING_RESET_UNSUPPORTED, "no reset", NativeCoreErrorCode::CrossSigningResetUnsupported},
        // A message that opens with a code word is no code of its own.
        {VC_ERROR_KIND_OTHER, "crypto_store_other_user: x", NativeCoreErrorCode::Unknown},
        {VC_ERROR_KIND_OTHER, "EXISTING_BACKUP_FOUND: x", NativeCoreErrorCode::Unknown},
        // A kind of a newer core reads as one the program only reports.
        {99, "CROSS_SIGNING_RESET_UNSUPPORTED: x", NativeCoreErrorCode::Unknown},
        {-1, "", NativeCoreErrorCode::Unknown},
    };
    for (const auto& c : cases) {
        // The path of a failed reply: readReply takes the frame apart, failureOf makes an
        // exception of it, and codeOf reads the code without the caller having to throw.
        const auto failure
            = NativeCoreCodec::failureOf(NativeCoreCodec::readReply(errorReply(c.message, c.kind)), true, {});
        EXPECT_EQ(NativeCoreException::codeOf(failure), c.code) << c.kind << " " << c.message;
        try {
            // The message must come through unchanged, with neither the kind nor a code word
            // added; an empty one stays empty.
            std::rethrow_exception(failure);
        } catch (const NativeCoreException& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Only the core's own exception carries a code. Another type gives Unknown even if its text
    // opens with a code word, and so does a null pointer.
    EXPECT_EQ(NativeCoreException::codeOf(std::make_exception_ptr(RecoverableError("crypto_store_other_user: x"))),
              NativeCoreErrorCode::Unknown);
    EXPECT_EQ(NativeCoreException::codeOf(nullptr), NativeCoreErrorCode::Unknown);
    EXPECT_TRUE(isRecoverable(std::make_exception_ptr(NativeCoreException("x"))));
}

} // namespace
} // namespace pellum::test
