// The excerpt of a search result: the window around the first match, the merged matches
// and letters whose lower case is longer than they are.
#include "features/search/HighlightedExcerpt.h"

#include <gtest/gtest.h>

#include <vector>

namespace pellum::test {
namespace highlighted_excerpt_test {

using search::ExcerptSpan;
using search::highlightedExcerpt;

const QString kDots(QChar(0x2026));

ExcerptSpan plain(const QString& text)
{
    return {text, false};
}

ExcerptSpan bold(const QString& text)
{
    return {text, true};
}

std::string shown(const std::vector<ExcerptSpan>& spans)
{
    std::string out;
    for (const ExcerptSpan& span : spans)
        out += (span.highlighted ? "[" + span.text.toStdString() + "]" : span.text.toStdString()) + "|";
    return out;
}

TEST(HighlightedExcerptTest, MatchesWindowsAndMerges)
{
    // 200 characters whose only match, "needle", starts at 40.
    const QString longText = QString(40, 'a') + "needle" + QString(154, 'b');
    struct Case
    {
        const char* name;
        QString text;
        QString query;
        std::vector<ExcerptSpan> spans;
    };
    const std::vector<Case> cases{
        {"first match at 40 of 200", longText, "needle",
         {plain(kDots), plain(QString(15, 'a')), bold("needle"), plain(QString(69, 'b')), plain(kDots)}},
        {"two words within the first 15, each wherever it occurs", "the red fox saw a red hen", " red   HEN ",
         {plain("the "), bold("red"), plain(" fox saw a "), bold("red"), plain(" "), bold("hen")}},
        {"a word that is a prefix of another merges with it", "say hello there", "hell hello",
         {plain("say "), bold("hello"), plain(" there")}},
        {"touching matches are one range", "abcdef", "abc def", {bold("abcdef")}},
        {"no word occurs", "nothing here", "absent", {plain("nothing here")}},
        {"a blank query", "nothing here", "   ", {plain("nothing here")}},
        {"a letter whose lower case is longer shifts nothing", QString::fromUtf8("İstanbul İzmir"), "STANBUL zmir",
         {plain(QString::fromUtf8("İ")), bold("stanbul"), plain(QString::fromUtf8(" İ")), bold("zmir")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highlightedExcerpt(c.text, c.query), c.spans) << c.name << ": " << shown(highlightedExcerpt(c.text, c.query));

    // The window of the long text covers its characters 25 to 115.
    QString inside;
    for (const ExcerptSpan& span : highlightedExcerpt(longText, "needle"))
        if (span.text != kDots)
            inside += span.text;
    EXPECT_EQ(inside, longText.mid(25, 90));
}

TEST(HighlightedExcerptTest, TheWindowNeverSplitsAPairOfSurrogates)
{
    // Emoji fill the text before the match so that 15 code units back lands inside one.
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QString::fromUtf8("😀");
    text += "xy" + QString("key");
    const std::vector<ExcerptSpan> spans = highlightedExcerpt(text, "key");
    ASSERT_GE(spans.size(), 2u);
    EXPECT_EQ(spans.front().text, kDots);
    EXPECT_FALSE(spans[1].text.front().isLowSurrogate()) << shown(spans);
    EXPECT_EQ(spans.back(), bold("key"));
}

TEST(HighlightedExcerptTest, RichTextEscapesAndBoldsTheMatches)
{
    EXPECT_EQ(search::highlightedExcerptHtml("a <b> & b", "b"), "a &lt;<b>b</b>&gt; &amp; <b>b</b>");
}

} // namespace highlighted_excerpt_test
} // namespace pellum::test
