/*
 * Feeds small HTML texts to the preview parser and checks which title, description and image it
 * settles on. The cases cover precedence between competing tags, fallbacks when a tag is absent or
 * blank, broken UTF-8, and input nested too deeply to be parsed in full.
 */
#include "core/net/PreviewHtml.h"

#include <gtest/gtest.h>

namespace pellum::net {
namespace {

PageMetadata parse(const char* html)
{
    return parsePreviewHtml(QByteArray(html));
}

TEST(PreviewHtmlTest, FirstValueInDocumentOrderWinsAcrossTwins)
{
    const auto meta = parse(R"(<html><head>
        <meta name="description" content="  plain first  ">
        <meta property="og:description" content="og second">
        <meta property="OG:TITLE" content="Og Title">
        <meta name="title" content="plain title">
        <title>Element title</title>
        <meta property="og:image" content="/a.png">
        <meta property="og:image" content="/b.png">
        <meta property="og:image:width" content="abc">
        <meta property="og:image:width" content="640">
        <meta property="og:image:height" content="480">
        </head><body><img src="/c.png"></body></html>)");
    EXPECT_EQ(meta.title, QStringLiteral("Og Title"));
    EXPECT_EQ(meta.description, QStringLiteral("plain first"));
    EXPECT_EQ(meta.imageAddress, QStringLiteral("/a.png"));
    EXPECT_TRUE(meta.declaredImage);
    // "abc" is not a number, so it does not use up the field and the later 640 is taken.
    EXPECT_EQ(meta.imageWidth, 640);
    EXPECT_EQ(meta.imageHeight, 480);
}

TEST(PreviewHtmlTest, EmptyContentIsIgnoredAndNameFallsBackFromProperty)
{
    // Content of spaces alone counts as empty, so the search moves on to the tag that carries
    // og:title in its name attribute.
    const auto meta = parse(R"(<meta property="og:title" content="   "><meta name="og:title" content="Named">)");
    EXPECT_EQ(meta.title, QStringLiteral("Named"));
    EXPECT_FALSE(meta.description.has_value());
}

TEST(PreviewHtmlTest, TitleElementAndImageFallbacks)
{
    auto meta = parse("<title>  Hello  </title><body><img alt=x><img src=second.png></body>");
    EXPECT_EQ(meta.title, QStringLiteral("Hello"));
    EXPECT_FALSE(meta.imageAddress.has_value()) << "the first img has no src";
    EXPECT_FALSE(meta.declaredImage);

    // The rel value is matched by word and without regard to case: "Shortcut ICON" counts as an
    // icon, while the stylesheet link before it is passed over.
    meta = parse(R"(<link rel="stylesheet" href="s.css"><link rel="Shortcut ICON" href="/fav.png">)");
    EXPECT_EQ(meta.imageAddress, QStringLiteral("/fav.png"));
    EXPECT_FALSE(meta.title.has_value());
}

TEST(PreviewHtmlTest, MalformedUtf8IsReplaced)
{
    // \xC3 opens a two-byte sequence that the space breaks off, and \xFF is not valid anywhere in
    // UTF-8.
    const auto meta = parsePreviewHtml(QByteArray("<title>caf\xC3 \xFF ok</title>"));
    ASSERT_TRUE(meta.title.has_value());
    EXPECT_TRUE(meta.title->contains(QChar(0xFFFD)));
    EXPECT_TRUE(meta.title->endsWith(QStringLiteral("ok")));
}

TEST(PreviewHtmlTest, MarkupPastTheNestingBoundIsCut)
{
    // Two megabytes of open tags; the parser would spend minutes on them.
    QByteArray html = "<title>deep</title><!-- <div><div> --><script>if (a<b && c<d) {}</script>";
    // These blocks are balanced, and br and img have no end tag. If either counted as an open
    // level, or the tags inside the comment above did, the depth would grow and the description
    // below could be lost.
    for (int i = 0; i < 100; ++i)
        html += "<div><br><img src=x.png/></div>";
    html += R"(<meta name="description" content="shallow">)";
    while (html.size() < 2 * 1024 * 1024)
        html += "<div>";
    html += R"(<meta property="og:image" content="/bottom.png">)";
    const auto meta = parsePreviewHtml(html);
    EXPECT_EQ(meta.title, QStringLiteral("deep"));
    EXPECT_EQ(meta.description, QStringLiteral("shallow"));
    EXPECT_EQ(meta.imageAddress, QStringLiteral("x.png/")) << "the image past the bound is not seen";
    // An og:image would take precedence over the img elements, so false here confirms that the tag
    // at the bottom was cut off.
    EXPECT_FALSE(meta.declaredImage);
}

} // namespace
} // namespace pellum::net
