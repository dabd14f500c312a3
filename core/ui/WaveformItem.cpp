/*
 * Draws two rounded-bar meters, one for a clip and one for a live recording, with counts, spacing
 * and levels from WaveformMath. For the clip, bars() works out the rectangles anew on each call,
 * and paint() and playedBars() both read its result, so they agree on which bars are played. The
 * live meter keeps one clamped amplitude and rebuilds its envelope from it at every paint.
 */
#include "core/ui/WaveformItem.h"

#include "core/ui/WaveformMath.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace pellum::ui {

namespace {

// Exact silence is drawn at 5% of the height so that its bar stays visible: 2 pixels in an item 40
// high.
double barHeight(double level, double height)
{
    return height * (level == 0 ? 0.05 : level);
}

} // namespace

WaveformItem::WaveformItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void WaveformItem::setLevels(const QList<int>& levels)
{
    if (levels == m_levels)
        return;
    m_levels = levels;
    emit levelsChanged();
}

void WaveformItem::setClipId(const QString& id)
{
    if (id == m_clipId)
        return;
    m_clipId = id;
    changeAndRepaint();
}

void WaveformItem::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    changeAndRepaint();
}

void WaveformItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    changeAndRepaint();
}

void WaveformItem::setBubble(bool bubble)
{
    if (bubble == m_bubble)
        return;
    m_bubble = bubble;
    changeAndRepaint();
}

void WaveformItem::changeAndRepaint()
{
    emit changed();
    update();
}

int WaveformItem::barCount() const
{
    // The bubble layout gives up 6 pixels at each end. This 12 must stay twice the inset in
    // bars(), or the reported count and the painted one differ.
    return WaveformMath::barCountForWidth(width() - (m_bubble ? 12 : 0));
}

QList<WaveformItem::Bar> WaveformItem::bars() const
{
    const double w = width();
    const double h = height();
    QList<Bar> out;
    if (w <= 0 || h <= 0)
        return out;
    const double inset = m_bubble ? 6 : 0;
    const double usable = w - 2 * inset;
    const int n = WaveformMath::barCountForWidth(usable);
    if (n == 0)
        return out;
    // levelsFor returns exactly n values for a positive n, so levels[i] below stays in range.
    const QList<int> levels = WaveformMath::levelsFor(m_levels, m_clipId, n);
    const auto geometry = WaveformMath::geometryForWidth(n, usable);
    double x = inset;
    for (int i = 0; i < n; ++i) {
        const double barH = barHeight(levels[i] / 100.0, h);
        // A bar is played once progress reaches its right-hand share: with 40 bars and progress
        // 0.5, bar 19 gives 20/40 and is played, bar 20 gives 21/40 and is not.
        out.append({QRectF(x, (h - barH) / 2, geometry.barWidth, barH), double(i + 1) / n <= m_progress});
        x += geometry.barWidth + geometry.gap;
    }
    return out;
}

int WaveformItem::playedBars() const
{
    const auto all = bars();
    return int(std::count_if(all.begin(), all.end(), [](const Bar& bar) { return bar.played; }));
}

void WaveformItem::paint(QPainter* painter)
{
    const auto all = bars();
    if (all.isEmpty())
        return;
    QColor unplayed = m_color;
    unplayed.setAlphaF(0.3f);
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Bar& bar : all) {
        painter->setBrush(bar.played ? m_color : unplayed);
        painter->drawRoundedRect(bar.rect, 1, 1);
    }
    if (m_bubble) {
        // The thumb is drawn last to lie over the bars. Progress is clamped because a value beyond
        // 0..1 would carry the thumb, whose radius equals the inset, out of the item. At width 212
        // and progress 0.25 its centre is at 6 + 200 * 0.25 = 56.
        const double usable = width() - 12;
        const QPointF centre(6 + usable * std::clamp(m_progress, 0.0, 1.0), height() / 2);
        painter->setBrush(m_color);
        painter->drawEllipse(centre, 6, 6);
    }
}

LiveWaveformItem::LiveWaveformItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void LiveWaveformItem::setAmplitude(int amplitude)
{
    // Only the clamped level is drawn, so readings beyond the ends repaint nothing.
    const int clamped = std::clamp(amplitude, 0, 100);
    if (clamped == m_amplitude)
        return;
    m_amplitude = clamped;
    emit changed();
    update();
}

void LiveWaveformItem::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
    update();
}

// Applies the same 5% floor as barHeight(), but as a fraction, so a silent meter lists 0.05 for
// every bar.
QList<double> LiveWaveformItem::barHeights() const
{
    QList<double> out;
    const int n = WaveformMath::barCountForWidth(width());
    if (height() <= 0)
        return out;
    for (const double level : WaveformMath::liveEnvelope(n, m_amplitude / 100.0))
        out.append(level == 0 ? 0.05 : level);
    return out;
}

QString LiveWaveformItem::durationText(double seconds) const
{
    return WaveformMath::formatDuration(qint64(seconds));
}

void LiveWaveformItem::paint(QPainter* painter)
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return;
    const int n = WaveformMath::barCountForWidth(w);
    if (n == 0)
        return;
    // Amplitude changes the heights only; count and spacing depend on the width, so bars do not
    // shift sideways as the level moves.
    const auto geometry = WaveformMath::geometryForWidth(n, w);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->setRenderHint(QPainter::Antialiasing);
    double x = 0;
    for (const double level : WaveformMath::liveEnvelope(n, m_amplitude / 100.0)) {
        const double barH = barHeight(level, h);
        painter->drawRoundedRect(QRectF(x, (h - barH) / 2, geometry.barWidth, barH), 1, 1);
        x += geometry.barWidth + geometry.gap;
    }
}

} // namespace pellum::ui
