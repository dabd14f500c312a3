// The size-capped text buffer behind every PDF result.
#include "native/varnel_media/pdf/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using varnel::pdf::appendJsonEscaped;
using varnel::pdf::TextBuffer;

TEST(PdfTextBuffer, GrowsToTwiceItsCapacityPlusTheAppend)
{
    // Capacity counts the byte for the ending NUL: three characters fit into 4, and the fourth
    // does not.
    TextBuffer text(4);
    ASSERT_TRUE(text.ok());
    EXPECT_TRUE(text.append("abc"));
    EXPECT_EQ(text.capacity(), 4u);
    EXPECT_TRUE(text.append("d"));
    // Growth is twice the old capacity, plus the one byte appended, plus one: 10.
    EXPECT_EQ(text.capacity(), 2u * 4 + 1 + 1);
    EXPECT_EQ(text.view(), "abcd");
}

TEST(PdfTextBuffer, AnAppendPastTheLimitIsDroppedWholeAndLaterOnesThatFitAreMade)
{
    TextBuffer text(16);
    const std::string big(TextBuffer::kLimit - 3, 'x');
    ASSERT_TRUE(text.append(big));
    // Three bytes are still free, so four are refused as a whole and the length does not move. The
    // next three fill the buffer to exactly kLimit.
    EXPECT_FALSE(text.append("1234"));
    EXPECT_EQ(text.length(), big.size());
    EXPECT_TRUE(text.append("123"));
    EXPECT_EQ(text.length(), TextBuffer::kLimit);
    EXPECT_FALSE(text.appendChar('z'));
    // The block now belongs to the caller and goes back through std::free. The NUL at index kLimit
    // shows that the limit counts text bytes only.
    char* released = text.release();
    EXPECT_EQ(released[TextBuffer::kLimit], '\0');
    std::free(released);
}

TEST(PdfTextBuffer, AppendKeepingLeavesRoomForWhatMustFollow)
{
    TextBuffer text(16);
    ASSERT_TRUE(text.append(std::string(TextBuffer::kLimit - 10, 'x')));
    // Ten bytes are free. Nine plus the two kept back would need 11, while eight plus two is
    // exactly 10, so the closing braces still fit.
    EXPECT_FALSE(text.appendKeeping("123456789", 2));
    EXPECT_TRUE(text.appendKeeping("12345678", 2));
    EXPECT_TRUE(text.append("}}"));
}

TEST(PdfTextBuffer, EscapesLikeTheFamilysJson)
{
    std::string out;
    appendJsonEscaped(out, std::string("a\\b\"c\td\ne\rf\x01g\x1F\xC3\xA9", 16));
    EXPECT_EQ(out, "a\\\\b\\\"c\\td\\ne\\rf\\u0001g\\u001f\xC3\xA9");
}

TEST(PdfTextBuffer, InvalidUtf8BecomesReplacementCharacters)
{
    using varnel::pdf::validUtf8;
    EXPECT_EQ(validUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(validUtf8("caf\xE9"), "caf\xEF\xBF\xBD");
    // A sequence cut off before its last byte gives one replacement character per byte, not one
    // for the whole sequence.
    EXPECT_EQ(validUtf8("cut \xE4\xB8"), "cut \xEF\xBF\xBD\xEF\xBF\xBD");
    // An overlong form (C0 AF) and an encoded surrogate (ED A0 80) are refused as well, again byte
    // by byte: two marks, then three.
    EXPECT_EQ(validUtf8("\xC0\xAF \xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
