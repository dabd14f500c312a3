/*
 * Checks how Matrix HTML and plain text become a StyledText, which is a list of styled spans plus
 * a table of links. Each table case converts one HTML string, flattens the result into runs of
 * text, flag letters and link target, and compares these one by one. A span names its link by an
 * index into the text's links, so the helpers look the target up before comparing. The remaining
 * tests cover what runs leave out: link kinds, tooltips, the classing of addresses, very deep
 * nesting and the rich text form, where a link is a number instead of an address.
 */
#include "features/chat/message_views/MatrixHtmlToSpans.h"

#include <gtest/gtest.h>

using namespace pellum::chatui;

namespace {

// The colours must differ from each other, since flagsOf recognises quote text and quote markers
// by comparing a span's colour with these values.
const MatrixHtmlToSpans::Palette kPalette{QColor(0xEE, 0xEE, 0xEE), QColor(0x55, 0x55, 0x55), QColor(0x99, 0x99, 0x99, 191)};

QString S(const char* text) { return QString::fromUtf8(text); }

// The base style is a default SpanStyle, so a flag in a case comes from the markup and plain text
// has none.
MatrixHtmlToSpans converter() { return MatrixHtmlToSpans(SpanStyle{}, kPalette); }

//! One run as the table writes it: text, style flags ("b", "i", "s", "u", "m", "q"
//! quote colour, "k" marker colour, "6" weight 600) and the link target.
struct Run
{
    QString text;
    QString flags;
    QString target;
};

// Letters are appended in the order of the checks, b 6 i s u m q k, and the cases must write them
// in that order because whole strings are compared: a quote marker is "bik", not "kib". Weights
// other than exactly 700 and 600 leave no letter.
QString flagsOf(const SpanStyle& s)
{
    QString f;
    if (s.weight == 700)
        f += u'b';
    if (s.weight == 600)
        f += u'6';
    if (s.italic)
        f += u'i';
    if (s.lineThrough)
        f += u's';
    if (s.underline)
        f += u'u';
    if (s.monospace)
        f += u'm';
    if (s.color == kPalette.quoteText)
        f += u'q';
    if (s.color == kPalette.quoteMarker)
        f += u'k';
    return f;
}

std::vector<Run> runsOf(const StyledText& text)
{
    std::vector<Run> runs;
    // A span without a link gets a null QString as its target, which compares equal to the empty
    // target written as {} in the cases.
    for (const auto& span : text.spans)
        runs.push_back({span.text, flagsOf(span.style), span.link ? text.links[*span.link].target : QString()});
    return runs;
}

struct HtmlCase
{
    // Becomes the last part of the googletest name, so it must be unique in the table and hold
    // just letters, digits and underscores.
    const char* name;
    QString html;
    std::vector<Run> runs;
};

class HtmlToSpans : public testing::TestWithParam<HtmlCase>
{
};

TEST_P(HtmlToSpans, GivesTheRuns)
{
    const auto& c = GetParam();
    const auto runs = runsOf(converter().convert(c.html));
    // The loop below indexes both lists by the size of the first, so a differing count has to stop
    // the test here.
    ASSERT_EQ(runs.size(), c.runs.size()) << converter().convert(c.html).plainText().toStdString();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].text, c.runs[i].text) << i;
        EXPECT_EQ(runs[i].flags, c.runs[i].flags) << i;
        EXPECT_EQ(runs[i].target, c.runs[i].target) << i;
    }
}


// Separators are runs of their own: adjacent paragraphs get "\n\n" between them, but a newline
// character between the tags suppresses it and leaves no run itself. Each list item ends in "\n",
// the last one included. Code and pre win over what they contain: bold and links inside them leave
// just the flag "m". A user permalink turns into weight 600 without a target, while a room
// permalink stays a link.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToSpans,
    testing::Values(
        HtmlCase{"AdjacentParagraphs", S("<p>a</p><p>b</p>"), {{S("a"), {}, {}}, {S("\n\n"), {}, {}}, {S("b"), {}, {}}}},
        HtmlCase{"NewlineBetweenParagraphsBreaksAdjacency", S("<p>a</p>\n<p>b</p>"), {{S("a"), {}, {}}, {S("b"), {}, {}}}},
        HtmlCase{"ListItems", S("<ul><li>one</li><li>two</li></ul>"),
                 {{S("• "), S("b"), {}}, {S("one"), {}, {}}, {S("\n"), {}, {}},
                  {S("• "), S("b"), {}}, {S("two"), {}, {}}, {S("\n"), {}, {}}}},
        HtmlCase{"ReplyFallbackDropped", S("<mx-reply><blockquote>old</blockquote></mx-reply>new"), {{S("new"), {}, {}}}},
        HtmlCase{"UserPermalinkIsBoldMention", S("<a href=\"https://matrix.to/#/@ann:x.org\">Ann</a>"),
                 {{S("Ann"), S("6"), {}}}},
        HtmlCase{"RoomPermalinkIsLink", S("<a href=\"https://matrix.to/#/!room:x.org\">room</a>"),
                 {{S("room"), S("u"), S("https://matrix.to/#/!room:x.org")}}},
        HtmlCase{"EmailInsideBoldIsBoldAndTappable", S("<b>mail ann@x.org</b>"),
                 {{S("mail "), S("b"), {}}, {S("ann@x.org"), S("bu"), S("mailto:ann@x.org")}}},
        HtmlCase{"LinkInsideCodeIsNotTappable", S("<code>see <a href=\"https://x.org\">https://x.org</a></code>"),
                 {{S("see https://x.org"), S("m"), {}}}},
        HtmlCase{"PreWrapsInLineBreaks", S("<pre><b>x</b> y</pre>"), {{S("\nx y\n"), S("m"), {}}}},
        HtmlCase{"Blockquote", S("<blockquote>said</blockquote>"), {{S("| "), S("bik"), {}}, {S("said"), S("iq"), {}}}},
        HtmlCase{"InlineStyles", S("<strong>a</strong><em>b</em><del>c</del><br>"),
                 {{S("a"), S("b"), {}}, {S("b"), S("i"), {}}, {S("c"), S("s"), {}}, {S("\n"), {}, {}}}},
        HtmlCase{"NamespacedParagraphs", S("<x:p>a</x:p><x:p>b</x:p>"),
                 {{S("a"), {}, {}}, {S("\n\n"), {}, {}}, {S("b"), {}, {}}}},
        // Hostile anchors: only web, mail and phone targets are tappable.
        HtmlCase{"JavascriptAnchorIsPlain", S("<a href=\"javascript:alert(1)\">click</a>"), {{S("click"), {}, {}}}},
        HtmlCase{"FileAnchorIsPlain", S("<a href=\"file:///etc/passwd\">doc</a>"), {{S("doc"), {}, {}}}},
        HtmlCase{"CustomSchemeIsPlain", S("<a href=\"smb://host/share\">share</a>"), {{S("share"), {}, {}}}},
        HtmlCase{"AnchorWithoutHrefIsPlain", S("<a>none</a>"), {{S("none"), {}, {}}}}),
    [](const testing::TestParamInfo<HtmlCase>& info) { return std::string(info.param.name); });

TEST(MatrixHtmlToSpans, LabelUnlikeTargetCarriesTheTargetAsTooltip)
{
    // Both labels look like addresses. The first differs from its target, so the tooltip shows the
    // real one; the second equals its target and needs none.
    const auto text = converter().convert(S("<a href=\"https://evil.example/x\">https://bank.example</a> "
                                             "<a href=\"https://x.org\">https://x.org</a>"));
    ASSERT_EQ(text.links.size(), 2);
    EXPECT_EQ(text.links[0].tooltip, S("https://evil.example/x"));
    EXPECT_EQ(text.links[0].kind, LinkKind::web);
    EXPECT_TRUE(text.links[1].tooltip.isEmpty());
}

TEST(MatrixHtmlToSpans, LinkifyFindsPhoneMailAndWebInPlainText)
{
    // The comma after the mail address and the final full stop stay in the text but must not end
    // up in the targets.
    const auto text = converter().linkify(S("call +1 555-123-4567 or mail a@b.org, see https://x.org."));
    ASSERT_EQ(text.links.size(), 3);
    EXPECT_EQ(text.links[0].kind, LinkKind::phone);
    EXPECT_TRUE(text.links[0].target.startsWith(S("tel:")));
    EXPECT_EQ(text.links[1].target, S("mailto:a@b.org"));
    EXPECT_EQ(text.links[2].target, S("https://x.org"));
    EXPECT_EQ(text.plainText(), S("call +1 555-123-4567 or mail a@b.org, see https://x.org."));
    // Phone and mail targets carry a scheme that the visible text lacks; that difference alone
    // must not produce a tooltip.
    for (const auto& link : text.links)
        EXPECT_TRUE(link.tooltip.isEmpty()) << link.target.toStdString();
}

TEST(MatrixHtmlToSpans, PlainTextWithoutMatchesIsOneSpan)
{
    const auto text = converter().linkify(S("just words"));
    ASSERT_EQ(text.spans.size(), 1);
    EXPECT_EQ(text.spans[0].text, S("just words"));
}

TEST(MatrixHtmlToSpans, ClassifiesTargets)
{
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("https://x.org")), LinkKind::web);
    // Schemes are matched whatever their case.
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("HTTP://x.org")), LinkKind::web);
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("mailto:a@b.org")), LinkKind::email);
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("tel:+4930")), LinkKind::phone);
    // This is a valid web address too, so the in-app check has to win over the web check.
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("https://matrix.to/#/!r:x.org")), LinkKind::inApp);
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("javascript:alert(1)")), std::nullopt);
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("file:///etc/passwd")), std::nullopt);
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("myapp://open")), std::nullopt);
    // A web scheme without a host is no target.
    EXPECT_EQ(MatrixHtmlToSpans::classify(S("https://")), std::nullopt);
    EXPECT_EQ(MatrixHtmlToSpans::classify(QString()), std::nullopt);
}

TEST(MatrixHtmlToSpans, RichTextEscapesMarkupAndNumbersLinks)
{
    // Parsing turns the entities into a literal <script> in the text, so toRichText() has to
    // escape it again.
    const auto text = converter().convert(S("&lt;script&gt; <a href=\"https://x.org/?a=1&amp;b=\">x</a>"));
    const QString rich = text.toRichText();
    EXPECT_FALSE(rich.contains(S("<script>")));
    EXPECT_TRUE(rich.contains(S("&lt;script&gt;")));
    EXPECT_TRUE(rich.contains(S("href=\"link:0\"")));
    EXPECT_FALSE(rich.contains(S("x.org/?a")));
    // linkIndex() undoes the numbering: "link:0" leads back to links[0], and an ordinary address
    // gives no index.
    EXPECT_EQ(StyledText::linkIndex(S("link:0")), 0);
    EXPECT_EQ(StyledText::linkIndex(S("https://x.org")), std::nullopt);
}

TEST(MatrixHtmlToSpans, DeepNestingIsFlattenedNotRecursedWithoutEnd)
{
    // The 5000 tags are not closed. Recursing once per level could exhaust the stack, yet the text
    // at the deepest level must still come out.
    QString html;
    for (int i = 0; i < 5000; ++i)
        html += S("<b>");
    html += S("deep");
    const auto text = converter().convert(html);
    EXPECT_EQ(text.plainText(), S("deep"));
}

} // namespace
