// Where the mention pop-up stands: the "@" found by laying out the text before it as the
// composer's field does, and the pop-up kept inside the overlay above the line of the "@".
#include "features/chat/composer/ComposerMentionPlacement.h"

#include <QtGui/QFontMetricsF>

#include <gtest/gtest.h>

using pellum::chatui::ComposerMentionPlacement;

namespace {

QFont placementFont()
{
    QFont font;
    font.setPixelSize(14);
    return font;
}

} // namespace

TEST(ComposerMentionPlacementTest, TheAtIsFoundInTheFieldsOwnLayout)
{
    const QFont font = placementFont();
    const QFontMetricsF metrics(font);
    const qreal lineHeight = 20;
    const qreal fieldWidth = 400;
    // Nothing before the "@": the field's corner inside its margins.
    EXPECT_EQ(ComposerMentionPlacement::atPoint(QString(), font, lineHeight, fieldWidth), QPointF(14, 8));
    // One line: the text's advance across, the first line down.
    const QPointF one = ComposerMentionPlacement::atPoint(QStringLiteral("Hello "), font, lineHeight, fieldWidth);
    EXPECT_NEAR(one.x(), 14 + metrics.horizontalAdvance(QStringLiteral("Hello ")), 1.0);
    EXPECT_EQ(one.y(), 8);
    // Words that no longer fit in width - 28 wrap: the "@" stands on the second line.
    QString words;
    while (metrics.horizontalAdvance(words + QStringLiteral("word ")) <= fieldWidth - 28)
        words += QStringLiteral("word ");
    const QPointF second = ComposerMentionPlacement::atPoint(words + QStringLiteral("more "), font, lineHeight, fieldWidth);
    EXPECT_EQ(second.y(), 8 + lineHeight);
    EXPECT_NEAR(second.x(), 14 + metrics.horizontalAdvance(QStringLiteral("more ")), 1.0);
    // A line feed starts a line; the caret after it stands at the line's start.
    EXPECT_EQ(ComposerMentionPlacement::atPoint(QStringLiteral("a\nb\n"), font, lineHeight, fieldWidth),
              QPointF(14, 8 + 2 * lineHeight));
    // A field not laid out yet places nothing.
    EXPECT_EQ(ComposerMentionPlacement::atPoint(QStringLiteral("x"), font, lineHeight, 0), QPointF());
}

TEST(ComposerMentionPlacementTest, ThePopupStaysInsideTheOverlayAboveTheAt)
{
    struct Case
    {
        const char* what;
        QPointF at;
        qreal overlayWidth;
        QPointF topLeft;
    };
    const Case cases[] = {
        {"left edge", {3, 500}, 1000, {8, 500 - 6 - 120}},
        {"middle", {400, 500}, 1000, {400, 500 - 6 - 120}},
        {"right edge", {990, 500}, 1000, {1000 - 268, 500 - 6 - 120}},
        {"second line", {400, 520}, 1000, {400, 520 - 6 - 120}},
        {"overlay narrower than the popup", {100, 500}, 200, {8, 500 - 6 - 120}},
        {"no overlay yet", {100, 500}, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ComposerMentionPlacement::popupTopLeft(c.at, c.overlayWidth, 120), c.topLeft);
    }
}
