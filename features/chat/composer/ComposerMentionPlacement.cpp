#include "features/chat/composer/ComposerMentionPlacement.h"

#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <algorithm>

namespace pellum::chatui {

QPointF ComposerMentionPlacement::atPoint(const QString& before, const QFont& font, qreal lineHeight, qreal fieldWidth)
{
    const qreal width = fieldWidth - 2 * kMarginX;
    if (width <= 0)
        return {};
    // The field breaks its text into paragraphs at line feeds and wraps each at word
    // boundaries, anywhere when a word is longer than the line; every line has the same height.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QStringList paragraphs = before.split(QLatin1Char('\n'));
    int lines = 0;
    qreal x = 0;
    for (const QString& paragraph : paragraphs) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        int inParagraph = 0;
        QTextLine last;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, (lines + inParagraph) * lineHeight));
            last = line;
            ++inParagraph;
        }
        layout.endLayout();
        // An empty paragraph still takes a line, with the caret at its start.
        x = last.isValid() ? last.cursorToX(int(paragraph.size())) : 0;
        lines += std::max(inParagraph, 1);
    }
    return {x + kMarginX, (lines - 1) * lineHeight + kMarginY};
}

QPointF ComposerMentionPlacement::popupTopLeft(QPointF at, qreal overlayWidth, qreal popupHeight)
{
    if (overlayWidth <= 0)
        return {};
    const qreal x = std::clamp(at.x(), kEdge, std::max(kEdge, overlayWidth - kPopupWidth - kEdge));
    return {x, at.y() - kGap - popupHeight};
}

} // namespace pellum::chatui
