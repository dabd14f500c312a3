#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

namespace pellum::ui {

//! \brief The arithmetic of the audio waveforms: how many bars fit, how wide they are, what
//! levels they show, where a tap seeks and how times read.
class WaveformMath
{
public:
    struct Geometry
    {
        double barWidth;
        double gap;
    };

    //! Bars for a usable width: about one per 7 pixels, at least 40 when they fit.
    static int barCountForWidth(double width);
    static Geometry geometryForWidth(int bars, double width);
    //! \a levels stretched or averaged to \a bars values.
    static QList<int> resample(const QList<int>& levels, int bars);
    static qint64 hashSeed(const QString& text);
    //! Levels 0..100 that are always the same for one id and bar count.
    static QList<int> generated(const QString& id, int bars);
    //! The clip's own levels when it has any, else generated ones.
    static QList<int> levelsFor(const QList<int>& waveform, const QString& id, int bars);
    //! The fraction 0..1 of the clip at \a x; the bubble layout leaves 6 at each side.
    static double ratioAt(double x, double width, bool bubble);
    //! The player's time text: "--" without a length, else m:ss.
    static QString formatTime(double seconds, bool hasLength);
    //! The recording time: m:ss below an hour, else h:mm:ss.
    static QString formatDuration(qint64 seconds);
    //! The live meter's symmetric envelope at \a level (0..1).
    static QList<double> liveEnvelope(int bars, double level);
};

} // namespace pellum::ui
