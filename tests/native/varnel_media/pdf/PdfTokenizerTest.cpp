// Token forms of content streams, as the interpreter reads them.
#include "native/varnel_media/pdf/ContentTokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using varnel::pdf::ContentTokenizer;
using namespace std::string_literals;

struct Tokens
{
    std::vector<std::string> tokens;
    bool stoppedEarly = false; // the reader failed before the input was used up
};

// Collects tokens until next() returns false. That happens at the end of the input and on a
// malformed token alike, so a stop shows only in what is missing from the list.
Tokens tokenize(const std::string& input)
{
    ContentTokenizer tokenizer(reinterpret_cast<const unsigned char*>(input.data()), input.size());
    Tokens result;
    // The one buffer is reused for every token, so each is copied into a string, up to its NUL,
    // before the next call overwrites it.
    char token[ContentTokenizer::kTokenSize];
    while (tokenizer.next(token))
        result.tokens.emplace_back(token);
    return result;
}

struct TokenCase
{
    const char* name;
    std::string input;
    std::vector<std::string> expected;
};

class TokenForms : public testing::TestWithParam<TokenCase>
{
};

TEST_P(TokenForms, ReadAsTheInterpreterExpects)
{
    EXPECT_EQ(tokenize(GetParam().input).tokens, GetParam().expected);
}

// The longest literal that fits: "(" plus 254 bytes plus the NUL fill the 256-byte buffer. One
// more byte is a stop case below.
const std::string kLong254(254, 'a');

// Strings keep their opening mark and lose the closing one, so "(" or "<" tells the reader which
// kind follows. A literal with a NUL inside is handed over as hex, because the token itself ends
// at a NUL: A, 0, B become <410042. An inline image shrinks to its final EI, and the "(EI)" within
// its data does not end it. Inputs holding NUL bytes need the s suffix or an explicit length (38
// here), or they would be cut short.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenForms,
    testing::Values(
        TokenCase{"numbers_operators_names", "12 -3.5 /F1 Tf true BT", {"12", "-3.5", "/F1", "Tf", "true", "BT"}},
        TokenCase{"name_hex_escape", "/A#20B x", {"/A B", "x"}},
        TokenCase{"literal_with_escapes", "(a\\(b\\)\\\\c\\n\\101) Tj", {"(a(b)\\c\nA", "Tj"}},
        TokenCase{"literal_nested_parens", "(x(y)z)", {"(x(y)z"}},
        TokenCase{"literal_line_continuation", "(ab\\\ncd)", {"(abcd"}},
        TokenCase{"literal_holding_nul_as_hex", "(A\\000B)", {"<410042"}},
        TokenCase{"utf16_be_literal_as_utf8", "(\xFE\xFF\x00H\x00\xE9)"s, {"(H\xC3\xA9"}},
        TokenCase{"utf16_le_literal_as_utf8", "(\xFF\xFEH\x00)"s, {"(H"}},
        TokenCase{"hex_without_white_space", "<48 65\n6C6c 6F>", {"<48656C6c6F"}},
        TokenCase{"empty_hex_is_empty_literal", "<> Tj", {"(", "Tj"}},
        TokenCase{"delimiters", "[<<>>]{}", {"[", "<<", ">>", "]", "{", "}"}},
        TokenCase{"comments_skipped", "1 % comment ( not a string\n2", {"1", "2"}},
        TokenCase{"inline_image_is_one_unit",
                  std::string("q BI /W 2 /H 1 /F /AHx ID \x00\xFF(EI)x EI Q", 38),
                  {"q", "EI", "Q"}},
        TokenCase{"literal_of_254_bytes_fits", "(" + kLong254 + ")", {"(" + kLong254}}),
    [](const testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.name); });

struct StopCase
{
    const char* name;
    std::string input;
    // The token after the faulty one must not turn up, so the reader may not skip ahead and carry
    // on.
    std::vector<std::string> before; // tokens read before the stop
};

class TokenStops : public testing::TestWithParam<StopCase>
{
};

TEST_P(TokenStops, EndTheStreamWithWhatCameBefore)
{
    EXPECT_EQ(tokenize(GetParam().input).tokens, GetParam().before);
}

// The sizes are each just past the buffer. An operator of 256 bytes lacks room for its NUL. The
// literal with a NUL has 128 bytes, which as hex need 1 + 256 + 1 = 258.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenStops,
    testing::Values(StopCase{"literal_of_255_bytes", "1 (" + kLong254 + "a) 2", {"1"}},
                    StopCase{"operator_of_256_bytes", "1 " + std::string(256, 'x') + " 2", {"1"}},
                    StopCase{"hex_with_a_non_hex_digit", "1 <4G> 2", {"1"}},
                    StopCase{"hex_with_too_much_white_space", "1 <4" + std::string(2049, ' ') + "1> 2", {"1"}},
                    StopCase{"unterminated_literal", "1 (abc", {"1"}},
                    StopCase{"nul_literal_too_long_as_hex", "1 (" + std::string(127, 'a') + "\\000) 2", {"1"}},
                    StopCase{"inline_image_without_end", "1 BI /W 1 ID abc", {"1"}}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

TEST(TokenForms, NulLiteralAtTheHexLimitStillFits)
{
    // "<" and two digits per byte must fit the 256-byte buffer with its NUL.
    const Tokens t = tokenize("(" + std::string(126, 'a') + "\\000)");
    // 126 letters and the NUL are 127 bytes: "<" and 254 digits make 255, and the terminator fills
    // the buffer.
    ASSERT_EQ(t.tokens.size(), 1u);
    EXPECT_EQ(t.tokens[0].size(), 1u + 2 * 127);
}

} // namespace
