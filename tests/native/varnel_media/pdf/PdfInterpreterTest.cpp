// The content-stream interpreter: words and lines, string decoding, geometry, code maps.
#include "native/varnel_media/pdf/ContentInterpreter.h"
#include "native/varnel_media/pdf/FontTable.h"
#include "native/varnel_media/pdf/GraphicsRecord.h"
#include "native/varnel_media/pdf/TextBuffer.h"
#include "tests/native/varnel_media/pdf/PdfFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace varnel::pdf;
using pellum::test::toUnicodeCMap;

// Runs short content streams through the interpreter and compares the text, shapes and labels that
// come out; number reading, code maps and font tables are tested directly, without a stream. Text
// cases go through interpret, which uses a new TextBuffer for each call and returns what it holds.
// Geometry tests also hand in a GraphicsRecord and read it after the run. Tables of cases drive
// the text and number tests, while limits and recorded shapes have tests of their own.
std::string interpret(const std::string& content, const FontTable& fonts = FontTable(),
                      GraphicsRecord* record = nullptr)
{
    TextBuffer text(64);
    interpretContentStream(reinterpret_cast<const unsigned char*>(content.data()), content.size(), text, fonts,
                           record);
    return std::string(text.view());
}

// A table with F1 (no map) and F2 (a map of "A" to "Z" only, so that the map is not empty).
std::unique_ptr<FontTable> twoFonts()
{
    auto fonts = std::make_unique<FontTable>();
    // F1 is known but has an empty map, so its strings take the path without a map, while the
    // single entry of F2 is enough to switch to the mapped one.
    fonts->add("F1");
    const std::string cmap = toUnicodeCMap({"<41> <005A>"}, {});
    fonts->add("F2")->map.parseToUnicode(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    return fonts;
}

struct TextCase
{
    // Becomes the test's name through the lambda at the end of the table, so it must be unique and
    // use only letters, digits and underscores.
    const char* name;
    std::string content;
    // Compared byte by byte and not always valid UTF-8: the literal byte E9 stays E9 under F1, but
    // becomes C3 A9 under F2.
    std::string expected;
};

class InterpreterText : public testing::TestWithParam<TextCase>
{
};

TEST_P(InterpreterText, GivesTheText)
{
    // A new table for each case, so no case depends on the fonts of another.
    const auto fonts = twoFonts();
    EXPECT_EQ(interpret(GetParam().content, *fonts), GetParam().expected);
}

// By the names of the two gap cases, (Hello) at 12 units counts as 23.4 wide: a move of 60 leaves
// 36.6 and gives a space, a move of 25 leaves 1.6 and gives none. In TJ an adjustment of -100
// already gives a space, -50 does not. With a map, the length of a hex string picks the code size:
// <4141> is the one code 4141, unmapped and so kept as U+4141, while the three bytes of <414141>
// are each mapped from A to Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterpreterText,
    testing::Values(
        TextCase{"td_first_move_breaks_nothing_into_an_empty_buffer",
                 "BT /F1 12 Tf 100 700 Td (Hello) Tj 0 -14 Td (World) Tj ET", "Hello\nWorld"},
        TextCase{"tm_gap_of_36_6_is_a_space",
                 "BT /F1 12 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 160 700 Tm (World) Tj ET", "Hello World"},
        TextCase{"tm_gap_of_1_6_is_no_space",
                 "BT /F1 12 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 125 700 Tm (World) Tj ET", "HelloWorld"},
        TextCase{"tm_move_of_exactly_one_unit_is_no_separator",
                 "BT /F1 12 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 200 701 Tm (World) Tj ET", "HelloWorld"},
        TextCase{"tm_move_down_is_a_line", "BT 1 0 0 1 100 700 Tm (A) Tj 1 0 0 1 100 680 Tm (B) Tj ET", "A\nB"},
        TextCase{"tj_small_kerning_joins", "BT [(Hel) -50 (lo)] TJ ET", "Hello"},
        TextCase{"tj_large_kerning_spaces", "BT [(Hello) -250 (World)] TJ ET", "Hello World"},
        TextCase{"tj_kerning_of_exactly_100_spaces", "BT [(Hello) -100 (World)] TJ ET", "Hello World"},
        TextCase{"t_star_breaks_the_line", "BT (A) Tj T* (B) Tj ET", "A\nB"},
        TextCase{"td_after_t_star_adds_no_space", "BT (A) Tj T* 30 0 Td (B) Tj ET", "A\nB"},
        TextCase{"quote_shows_after_its_break", "BT (A) Tj (B) ' ET", "A\nB"},
        TextCase{"double_quote_shows_after_its_break", "BT (A) Tj 1 2 (B) \" ET", "A\nB"},
        TextCase{"hex_utf16_with_bom", "BT /F1 12 Tf <FEFF00480069> Tj ET", "Hi"},
        TextCase{"hex_utf16_without_bom", "BT /F1 12 Tf <00480069> Tj ET", "Hi"},
        TextCase{"hex_latin1", "BT /F1 12 Tf <48656C6C6F> Tj ET", "Hello"},
        TextCase{"hex_latin1_high_byte_as_utf8", "BT <E9> Tj ET", "\xC3\xA9"},
        TextCase{"hex_lone_digit_is_a_high_half", "BT <4> Tj ET", "@"},
        TextCase{"hex_bom_without_a_unit_gives_nothing", "BT <FEFF> Tj ET", ""},
        TextCase{"hex_surrogate_pair_joined", "BT <FEFFD83DDE00> Tj ET", "\xF0\x9F\x98\x80"},
        TextCase{"mapped_hex_even_is_two_byte_codes", "BT /F2 12 Tf <4141> Tj ET", "\xE4\x85\x81"},
        TextCase{"mapped_hex_odd_is_one_byte_codes", "BT /F2 12 Tf <414141> Tj ET", "ZZZ"},
        TextCase{"mapped_hex_carriage_return_is_line_feed", "BT /F2 12 Tf <0D> Tj ET", "\n"},
        TextCase{"literal_high_byte_without_map_copied", "BT /F1 12 Tf (\xE9) Tj ET", "\xE9"},
        TextCase{"literal_high_byte_with_map_as_utf8", "BT /F2 12 Tf (\xE9) Tj ET", "\xC3\xA9"},
        TextCase{"literal_mapped_byte", "BT /F2 12 Tf (AB) Tj ET", "ZB"},
        TextCase{"unknown_font_has_no_map", "BT /F2 12 Tf /F9 12 Tf (A) Tj ET", "A"},
        TextCase{"strings_outside_show_wait_for_the_next_show", "BT (X) (Y) Tj ET", "XY"},
        TextCase{"positioning_drops_waiting_strings", "BT (X) 0 0 Td (Y) Tj ET", "Y"},
        TextCase{"leading_space_piece_dropped_at_the_buffer_start", "BT [( A)] TJ ET", ""},
        TextCase{"leading_space_piece_kept_after_a_word", "BT (X) Tj [( A)] TJ ET", "X A"},
        TextCase{"bt_does_not_reset_the_buffer_state", "BT (A) Tj ET BT (B) Tj ET", "AB"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Each piece is one letter, so the length of the result counts the pieces shown: of 70, the last
// six are dropped and the first 64 still appear.
TEST(InterpreterText, ShowsWaitingPiecesOnlyUpToSixtyFour)
{
    std::string content = "BT [";
    for (int i = 0; i < 70; ++i)
        content += "(a)";
    content += "] TJ ET";
    EXPECT_EQ(interpret(content), std::string(64, 'a'));
}

struct NumberCase
{
    const char* text;
    double value;
};

class PdfNumbers : public testing::TestWithParam<NumberCase>
{
};

TEST_P(PdfNumbers, ReadByTheGrammar)
{
    // Input without a usable number gives 0, so a caller cannot tell it from a real zero.
    EXPECT_DOUBLE_EQ(parsePdfNumber(GetParam().text), GetParam().value);
}

// A comma counts as the decimal point, and reading stops at the first character that does not fit:
// "1e3" is 1 because exponents are not read, and "42x" is 42. One sign is accepted, so "--1" finds
// no digit after the first and gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, PdfNumbers,
                         testing::Values(NumberCase{"-12.5", -12.5}, NumberCase{"3,25", 3.25}, NumberCase{"7.", 7},
                                         NumberCase{".5", 0.5}, NumberCase{"1e3", 1}, NumberCase{"", 0},
                                         NumberCase{" \t+42x", 42}, NumberCase{"-", 0}, NumberCase{"--1", 0}));

class InterpreterGeometry : public testing::Test
{
protected:
    // The text result is dropped; only the record matters here. The reference points into the
    // fixture, so it is valid until the test ends.
    GraphicsRecord& run(const std::string& content)
    {
        interpret(content, FontTable(), m_record.get());
        return *m_record;
    }
    // New for each test, and each test calls run once, so the counts belong to that one stream.
    std::unique_ptr<GraphicsRecord> m_record = std::make_unique<GraphicsRecord>();
};

TEST_F(InterpreterGeometry, RectanglePaintedByFillIsFilledWithTheFillColour)
{
    // Fill is red and stroke is blue, so taking the wrong one of the two shows in r and b. The
    // next test changes only the painting operator.
    const GraphicsRecord& r = run("1 0 0 rg 0 0 1 RG 10 20 100 50 re f");
    ASSERT_EQ(r.rectCount, 1);
    EXPECT_EQ(r.rects[0].x, 10);
    EXPECT_EQ(r.rects[0].y, 20);
    EXPECT_EQ(r.rects[0].w, 100);
    EXPECT_EQ(r.rects[0].h, 50);
    EXPECT_EQ(r.rects[0].filled, 1);
    EXPECT_EQ(r.rects[0].colour.r, 1);
    EXPECT_EQ(r.rects[0].colour.b, 0);
}

TEST_F(InterpreterGeometry, RectanglePaintedByStrokeIsStrokedWithTheStrokeColour)
{
    const GraphicsRecord& r = run("1 0 0 rg 0 0 1 RG 10 20 100 50 re S");
    ASSERT_EQ(r.rectCount, 1);
    EXPECT_EQ(r.rects[0].filled, 0);
    EXPECT_EQ(r.rects[0].colour.b, 1);
    EXPECT_EQ(r.rects[0].colour.r, 0);
}

TEST_F(InterpreterGeometry, ClippingRectangleIsNotRecorded)
{
    // n ends the path without painting it. The colour operator after it checks that the rectangle
    // does not turn up later.
    EXPECT_EQ(run("10 20 100 50 re W n 0 g").rectCount, 0);
}

TEST_F(InterpreterGeometry, ClosedFourCornerPathIsARectangle)
{
    // No re operator here: the rectangle is recognised from its corners, and its size comes from
    // their differences, 100 - 0 and 50 - 0.
    const GraphicsRecord& r = run("0.5 g 0 0 m 100 0 l 100 50 l 0 50 l h f");
    ASSERT_EQ(r.rectCount, 1);
    EXPECT_EQ(r.rects[0].w, 100);
    EXPECT_EQ(r.rects[0].h, 50);
    EXPECT_EQ(r.rects[0].colour.g, 0.5);
}

TEST_F(InterpreterGeometry, PathWithAMovedCornerIsNoRectangle)
{
    // One corner is at 101 instead of 100, so a difference of a single unit is already too much
    // for a rectangle.
    EXPECT_EQ(run("0 0 m 100 0 l 101 50 l 0 50 l h f").rectCount, 0);
}

TEST_F(InterpreterGeometry, StrokedLineIsStoredWithTheStrokeColour)
{
    const GraphicsRecord& r = run("0 1 0 RG 0 0 m 50 80 l S");
    ASSERT_EQ(r.pathCount, 1);
    EXPECT_EQ(r.paths[0].pointCount, 2);
    EXPECT_EQ(r.paths[0].stroked, 1);
    EXPECT_EQ(r.paths[0].colour.g, 1);
    EXPECT_EQ(r.paths[0].points[1].x, 50);
    EXPECT_EQ(r.paths[0].points[1].y, 80);
}

TEST_F(InterpreterGeometry, TwoSubpathsBeforeOneStrokeStoreTheFirstUnstroked)
{
    // Only the subpath still open when S arrives gets the stroked flag. Code that reads the record
    // cannot take 0 to mean that no stroke followed.
    const GraphicsRecord& r = run("0 0 m 50 80 l 10 10 m 60 90 l S");
    ASSERT_EQ(r.pathCount, 2);
    EXPECT_EQ(r.paths[0].stroked, 0);
    EXPECT_EQ(r.paths[1].stroked, 1);
}

TEST_F(InterpreterGeometry, CurvesStoreOnlyTheirEndPoints)
{
    // c ends at 5 6 and v at 9 10; with the start point that makes three points. The control
    // points are not kept, so a curve looks like straight segments in the record.
    const GraphicsRecord& r = run("0 0 m 1 2 3 4 5 6 c 7 8 9 10 v S");
    ASSERT_EQ(r.pathCount, 1);
    ASSERT_EQ(r.paths[0].pointCount, 3);
    EXPECT_EQ(r.paths[0].points[1].x, 5);
    EXPECT_EQ(r.paths[0].points[2].y, 10);
}

TEST_F(InterpreterGeometry, FullTablesDropTheRest)
{
    std::string content;
    // Each rectangle is painted at once, giving 520 separate entries for a table that takes 512.
    for (int i = 0; i < 520; ++i)
        content += "0 0 10 10 re f ";
    content += "0 0 m";
    // The start point and 1100 lines make 1101 points, 77 more than a path holds. The path is
    // still stored, with its first 1024.
    for (int i = 0; i < 1100; ++i)
        content += " " + std::to_string(i) + " 1 l";
    content += " S";
    const GraphicsRecord& r = run(content);
    EXPECT_EQ(r.rectCount, 512);
    ASSERT_EQ(r.pathCount, 1);
    EXPECT_EQ(r.paths[0].pointCount, 1024);
}

TEST_F(InterpreterGeometry, LabelsAreRecordedAtTheirAnchor)
{
    // Td moves are relative to the start of the line, so the second label lies at 700 - 20 = 680.
    // The -300 in its TJ array is a wide enough gap to put a space between Q and 1.
    const GraphicsRecord& r = run("BT /F1 10 Tf 72 700 Td (Revenue) Tj 0 -20 Td [(Q) -300 (1)] TJ ET");
    ASSERT_EQ(r.labelCount, 2);
    EXPECT_STREQ(r.labels[0].text, "Revenue");
    EXPECT_EQ(r.labels[0].x, 72);
    EXPECT_EQ(r.labels[0].y, 700);
    EXPECT_STREQ(r.labels[1].text, "Q 1");
    EXPECT_EQ(r.labels[1].y, 680);
}

TEST(CodeMaps, BfcharAndBfrangePairsMap)
{
    // A range with one destination counts upwards from it: 12 is two past 10, so it maps to 0061 +
    // 2 = 0063.
    const std::string cmap = toUnicodeCMap({"<01> <0048>", "<02> <0069>"}, {"<10> <12> <0061>", "<20> <21> [<0041> <0042>]"});
    CodeMap map;
    map.parseToUnicode(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    EXPECT_EQ(map.lookup(0x01), 0x48);
    EXPECT_EQ(map.lookup(0x02), 0x69);
    EXPECT_EQ(map.lookup(0x10), 0x61);
    EXPECT_EQ(map.lookup(0x12), 0x63);
    EXPECT_FALSE(map.lookup(0x13).has_value());
    EXPECT_EQ(map.lookup(0x20), 0x41); // array destinations map code by code
    EXPECT_EQ(map.lookup(0x21), 0x42);
    EXPECT_FALSE(map.lookup(0x22).has_value());
}

TEST(CodeMaps, ArrayDestinationStopsAtTheRangeEnd)
{
    // The first array has one entry more than its range has codes. The range after it checks that
    // the surplus entry neither maps code 03 nor upsets the reading of what follows.
    const std::string cmap = toUnicodeCMap({}, {"<01> <02> [<0041> <0042> <0043>]", "<05> <06> <0061>"});
    CodeMap map;
    map.parseToUnicode(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    EXPECT_EQ(map.lookup(0x02), 0x42);
    EXPECT_FALSE(map.lookup(0x03).has_value());
    EXPECT_EQ(map.lookup(0x06), 0x62);
}

TEST(CodeMaps, FirstPairOfACodeWinsAndZeroMeansUnmapped)
{
    // The zero pair still takes code 05, so the later <0041> is ignored and lookup finds nothing.
    const std::string cmap = toUnicodeCMap({"<05> <0000>", "<05> <0041>", "<06> <0042>", "<06> <0043>"}, {});
    CodeMap map;
    map.parseToUnicode(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    EXPECT_FALSE(map.lookup(0x05).has_value());
    EXPECT_EQ(map.lookup(0x06), 0x42);
}

TEST(CodeMaps, ValuesKeepTheirLowSixteenBits)
{
    // 00660069 holds two UTF-16 units and only the last, 0069, is kept; 0001D400 likewise becomes
    // D400.
    const std::string cmap = toUnicodeCMap({"<0001> <00660069>"}, {"<0010> <0010> <0001D400>"});
    CodeMap map;
    map.parseToUnicode(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    EXPECT_EQ(map.lookup(0x01), 0x69);
    EXPECT_EQ(map.lookup(0x10), 0xD400);
}

TEST(CodeMaps, FullRangeMapsEveryCode)
{
    // The range ends at the highest 16-bit code, where a 16-bit loop counter would wrap to 0 and
    // never finish.
    const std::string cmap = toUnicodeCMap({}, {"<0000> <FFFF> <0000>"});
    CodeMap map;
    map.parseToUnicode(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    // size counts code 0 too, although its value is zero and lookup reports it as unmapped. It can
    // therefore be larger than the number of codes that lookup finds.
    EXPECT_EQ(map.size(), 65536u);
    EXPECT_FALSE(map.lookup(0).has_value());
    EXPECT_EQ(map.lookup(0x4E2D), 0x4E2D);
    EXPECT_EQ(map.lookup(0xFFFF), 0xFFFF);
}

TEST(CodeMaps, DescendingRangeGivesNothing)
{
    // The range starts above its end; it must be ignored, not swapped or counted through a wrap.
    const std::string cmap = toUnicodeCMap({}, {"<20> <10> <0041>"});
    CodeMap map;
    map.parseToUnicode(reinterpret_cast<const unsigned char*>(cmap.data()), cmap.size());
    EXPECT_TRUE(map.empty());
}

TEST(FontTables, HoldThirtyTwoFontsAndCutLongNames)
{
    FontTable fonts;
    for (int i = 0; i < 32; ++i)
        ASSERT_NE(fonts.add("F" + std::to_string(i)), nullptr);
    // A full table answers with null, so the result of add has to be checked before use when the
    // number of fonts is not known.
    EXPECT_EQ(fonts.add("F32"), nullptr);
    FontTable named;
    named.add(std::string(70, 'n'));
    EXPECT_NE(named.find(std::string(63, 'n')), nullptr);
    // Names are cut to 63 characters when added, but find does not cut the name it is given, so
    // the full 70 characters no longer match.
    EXPECT_EQ(named.find(std::string(70, 'n')), nullptr);
}

} // namespace
