/*
 * Pins the byte layout of host channel messages in both directions. Encoder output is compared
 * with literal byte arrays, handwritten bytes are fed to the decoder, and malformed input has to
 * end in FormatError. A message starts with a type byte, followed by its payload; sizes and nested
 * values follow the same scheme inside lists. The size cases run one parameterised body over the
 * limits where the size field grows.
 */
#include "corelink/host/HostChannelCodec.h"
#include "core/errors/Errors.h"

#include <gtest/gtest.h>

namespace pellum::corelink::host {
namespace {

// Taking ints lets callers write bytes above 127 without a narrowing error; the cast keeps the low
// eight bits, so 254 is stored as 0xfe.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(HostChannelCodecTest, IntegerOneIsWrittenAsSixtyFourBits)
{
    // Type 4 is followed by eight bytes, lowest first, so 1 becomes 1 and seven zeros, and -2
    // becomes 0xfe and seven 0xff.
    EXPECT_EQ(HostChannelCodec::encode(HostValue(1)), bytes({4, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(HostChannelCodec::encode(HostValue(qint64(-2))), bytes({4, 0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
}

TEST(HostChannelCodecTest, ThirtyTwoBitIntegersAreRead)
{
    // The four-byte form compares equal to the same number, although the encoder writes a plain
    // int in the eight-byte form.
    EXPECT_EQ(HostChannelCodec::decode(bytes({3, 7, 0, 0, 0})), HostValue(7));
}

struct SizeCase
{
    quint32 size;
    QByteArray prefix;
};

class SizeTable : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(SizeTable, TextAndListSizesUseTheEscapes)
{
    const SizeCase& c = GetParam();
    const QString text(qsizetype(c.size), u'a');
    const QByteArray message = HostChannelCodec::encode(text);
    EXPECT_EQ(message.left(1 + c.prefix.size()), char(7) + c.prefix);
    // The letter a takes one byte in the message, so the character count and the byte count agree
    // here.
    EXPECT_EQ(message.size(), 1 + c.prefix.size() + qsizetype(c.size));
    EXPECT_EQ(HostChannelCodec::decode(message), HostValue(text));

    const HostList list(c.size, HostValue(true));
    const QByteArray listMessage = HostChannelCodec::encode(list);
    EXPECT_EQ(listMessage.left(1 + c.prefix.size()), char(12) + c.prefix);
    EXPECT_EQ(HostChannelCodec::decode(listMessage), HostValue(list));
}

// Up to 253 the size is one byte. 254 announces two more bytes and 255 four more, lowest first:
// 65536 is 255, 0, 0, 1, 0.
INSTANTIATE_TEST_SUITE_P(Sizes, SizeTable,
                         ::testing::Values(SizeCase{253, bytes({253})}, SizeCase{254, bytes({254, 254, 0})},
                                           SizeCase{65535, bytes({254, 0xff, 0xff})},
                                           SizeCase{65536, bytes({255, 0, 0, 1, 0})}),
                         [](const auto& info) { return "size" + std::to_string(info.param.size); });

TEST(HostChannelCodecTest, EnumerationsCarryTheirIndex)
{
    EXPECT_EQ(HostChannelCodec::encode(PermissionStatus::limited), bytes({129, 4, 4, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(HostChannelCodec::encode(AlertResult::cancelled), bytes({130, 4, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(HostChannelCodec::decode(bytes({129, 3, 2, 0, 0, 0})), HostValue(PermissionStatus::blocked));
    EXPECT_EQ(HostChannelCodec::decode(bytes({130, 4, 2, 0, 0, 0, 0, 0, 0, 0})), HostValue(AlertResult::dismissed));
    EXPECT_TRUE(HostChannelCodec::decode(bytes({129, 0})).isNull());
    // The index must lie within the enumeration and be an integer: 5 and 3 are refused, and so is
    // a text payload.
    EXPECT_THROW(HostChannelCodec::decode(bytes({129, 4, 5, 0, 0, 0, 0, 0, 0, 0})), FormatError);
    EXPECT_THROW(HostChannelCodec::decode(bytes({130, 4, 3, 0, 0, 0, 0, 0, 0, 0})), FormatError);
    EXPECT_THROW(HostChannelCodec::decode(bytes({129, 7, 1, 'x'})), FormatError);
}

TEST(HostChannelCodecTest, CorruptMessagesFail)
{
    EXPECT_THROW(HostChannelCodec::decode(QByteArray()), FormatError);
    EXPECT_THROW(HostChannelCodec::decode(bytes({0, 0})), FormatError) << "bytes after the value";
    EXPECT_THROW(HostChannelCodec::decode(bytes({7, 5, 'a'})), FormatError) << "text cut short";
    EXPECT_THROW(HostChannelCodec::decode(bytes({12, 255, 0xff, 0xff, 0xff, 0xff})), FormatError);
    EXPECT_THROW(HostChannelCodec::decode(bytes({99})), FormatError);
    QByteArray deep;
    // Two bytes open a list of one element, so this nests 100000 lists; the decoder must refuse
    // the depth before recursion exhausts the stack.
    for (int i = 0; i < 100000; ++i)
        deep += bytes({12, 1});
    EXPECT_THROW(HostChannelCodec::decode(deep), FormatError);
}

TEST(HostChannelCodecTest, StandardValuesRoundTripWithAlignment)
{
    const HostValue value(HostList{
        nullptr, true, false, 2.5, QStringLiteral("h\u00e9llo"), QByteArray("\x01\x02", 2),
        std::vector<qint32>{1, -1}, std::vector<qint64>{1LL << 40}, std::vector<float>{0.5f},
        std::vector<double>{1.0, -3.25},
        HostMap{{QStringLiteral("k"), 1}, {2, HostList{QStringLiteral("v")}}}});
    const QByteArray message = HostChannelCodec::encode(value);
    EXPECT_EQ(HostChannelCodec::decode(message), value);
    // [12, 11, 0, 1, 2, 6, pad.. to 8, double]
    EXPECT_EQ(message.mid(5, 3), bytes({6, 0, 0}));
    EXPECT_THROW(HostChannelCodec::decode(message.left(message.size() - 1)), FormatError);
}

} // namespace
} // namespace pellum::corelink::host
