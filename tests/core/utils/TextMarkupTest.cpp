#include "core/utils/FileSize.h"
#include "core/utils/HtmlEscape.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace pellum::utils;

TEST(FileSize, FormatsFileSizes)
{
    const std::vector<std::pair<std::int64_t, const char*>> cases{
        {0, "0 B"},          {512, "512 B"},          {1023, "1023 B"},     {-5, "-5 B"},
        {1024, "1.0 KB"},    {1536, "1.5 KB"},        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
        {1073741824, "1.0 GB"}, {5368709120, "5.0 GB"}};
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(formatFileSize(bytes), QString::fromLatin1(expected)) << bytes;
}

TEST(HtmlEscape, EscapesTextAndAttributes)
{
    const QString raw = QStringLiteral("a & b <c> \"d\" 'e' /f");
    EXPECT_EQ(escapeMarkupText(raw), QStringLiteral("a &amp; b &lt;c&gt; \"d\" 'e' /f"));
    EXPECT_EQ(escapeMarkupAttribute(raw), QStringLiteral("a &amp; b &lt;c&gt; &quot;d&quot; 'e' /f"));
    // An entity already written is escaped again: the text is data, never markup.
    EXPECT_EQ(escapeMarkupText(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
    EXPECT_EQ(escapeMarkupAttribute(QString()), QString());
}
