/*
 * Turns a width into a row of bars, a clip's levels or its id into one height per bar, and seconds
 * into text. It keeps no state. The count from barCountForWidth goes to geometryForWidth with the
 * same width, and to levelsFor or liveEnvelope for the heights.
 */
#include "core/ui/WaveformMath.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace pellum::ui {

int WaveformMath::barCountForWidth(double width)
{
    if (width <= 0)
        return 0;
    // n bars 2 wide with gaps of 2 take 4n - 2 pixels, hence the + 2: a width of 158 just fits 40.
    const int most = int(std::floor((width + 2) / 4));
    if (most <= 0)
        return 0;
    if (most < 40)
        return std::max(1, most);
    // Width 200 gives 29 by sevens and is raised to 40. Since most is at least 40 here, the bounds
    // reach std::clamp in order, as it requires.
    return std::clamp(int(std::lround(width / 7)), 40, most);
}

WaveformMath::Geometry WaveformMath::geometryForWidth(int bars, double width)
{
    if (bars <= 1)
        return {2, 2};
    const double gap = (width - 2.0 * bars) / (bars - 1);
    if (gap < 2)
        return {std::clamp(width / bars - 2, 2.0, 4.0), 2};
    if (gap <= 5)
        return {2, gap};
    // Gaps stop at 5 and the spare width goes to the bars: 50 bars in 350 pixels get (350 - 245) /
    // 50 = 2.1 each.
    return {std::clamp((width - 5.0 * (bars - 1)) / bars, 2.0, 4.0), 5};
}

QList<int> WaveformMath::resample(const QList<int>& levels, int bars)
{
    const qsizetype count = levels.size();
    if (count == bars)
        return levels;
    QList<int> out;
    out.reserve(bars);
    if (count < bars) {
        // Stretching repeats levels: 2 levels over 4 bars read indexes 0, 0, 1, 1. The list must
        // not be empty here, which levelsFor ensures.
        for (int i = 0; i < bars; ++i)
            out.append(levels[qsizetype(std::floor(double(i) * double(count) / bars))]);
        return out;
    }
    const double ratio = double(count) / bars;
    for (int i = 0; i < bars; ++i) {
        const auto from = qsizetype(std::floor(i * ratio));
        const auto to = std::min(count, qsizetype(std::floor((i + 1) * ratio)));
        if (to <= from) {
            out.append(0);
            continue;
        }
        double sum = 0;
        for (qsizetype k = from; k < to; ++k)
            sum += levels[k];
        out.append(int(std::lround(sum / double(to - from))));
    }
    return out;
}

qint64 WaveformMath::hashSeed(const QString& text)
{
    quint64 h = 0; // unsigned arithmetic wraps exactly as the signed 64-bit form is meant to
    for (const QChar c : text)
        h = h * 31u + c.unicode();
    const auto signedH = qint64(h);
    return signedH < 0 ? qint64(0 - h) : signedH;
}

QList<int> WaveformMath::generated(const QString& id, int bars)
{
    // The C++ standard fixes this engine's sequence but not how uniform_int_distribution maps it,
    // so taking the remainder keeps an id's picture the same across standard libraries.
    std::mt19937_64 generator(quint64(hashSeed(id)));
    QList<int> out;
    out.reserve(bars);
    for (int i = 0; i < bars; ++i)
        out.append(int(generator() % 101));
    return out;
}

QList<int> WaveformMath::levelsFor(const QList<int>& waveform, const QString& id, int bars)
{
    if (bars <= 0)
        return {};
    return waveform.isEmpty() ? generated(id, bars) : resample(waveform, bars);
}

double WaveformMath::ratioAt(double x, double width, bool bubble)
{
    const double inset = bubble ? 6 : 0;
    const double usable = width - 2 * inset;
    if (usable <= 0)
        return 0;
    // The inverse of the thumb placement in WaveformItem::paint(): in a bubble 212 wide, x = 56
    // gives 50 / 200 = 0.25.
    return std::clamp((x - inset) / usable, 0.0, 1.0);
}

QString WaveformMath::formatTime(double seconds, bool hasLength)
{
    if (!hasLength)
        return QStringLiteral("--");
    const auto s = qint64(std::max(0.0, std::trunc(seconds)));
    // Minutes run on past an hour: 3700 seconds read 61:40, where formatDuration gives 1:01:40.
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString WaveformMath::formatDuration(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    const qint64 h = s / 3600;
    const qint64 m = (s / 60) % 60;
    const qint64 r = s % 60;
    if (h == 0)
        return QStringLiteral("%1:%2").arg(m).arg(r, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(r, 2, 10, QLatin1Char('0'));
}

QList<double> WaveformMath::liveEnvelope(int bars, double level)
{
    QList<double> out;
    const int half = bars / 2;
    for (int i = 0; i < bars; ++i) {
        // A single bar has no ends to fall towards: it shows the plain level.
        const double d = half == 0 ? 0.0 : std::abs(double(i - half)) / half;
        // The curve peaks at the middle bar: five bars at level 1 give 0, 0.75, 1, 0.75, 0.
        out.append(std::clamp((1 - d * d) * level, 0.0, 1.0));
    }
    return out;
}

} // namespace pellum::ui
