#pragma once

#include <QtGui/QColor>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickPaintedItem>

namespace pellum::ui {

//! \brief The audio player's waveform: rounded bars, played up to `progress`, with a thumb
//! in the bubble layout.
//!
//! Repaints when the progress, clip id, colour or layout change; new levels alone wait for
//! the next of those.
class WaveformItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<int> levels READ levels WRITE setLevels NOTIFY levelsChanged)
    Q_PROPERTY(QString clipId READ clipId WRITE setClipId NOTIFY changed)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool bubble READ bubble WRITE setBubble NOTIFY changed)
    Q_PROPERTY(int barCount READ barCount NOTIFY changed)

public:
    explicit WaveformItem(QQuickItem* parent = nullptr);

    QList<int> levels() const { return m_levels; }
    void setLevels(const QList<int>& levels);
    QString clipId() const { return m_clipId; }
    void setClipId(const QString& id);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    bool bubble() const { return m_bubble; }
    void setBubble(bool bubble);
    int barCount() const;

    //! Bar rectangles and whether each is played, as painted; for tests.
    struct Bar
    {
        QRectF rect;
        bool played;
    };
    QList<Bar> bars() const;
    Q_INVOKABLE int playedBars() const;

    void paint(QPainter* painter) override;

signals:
    void levelsChanged();
    void changed();

private:
    void changeAndRepaint();

    QList<int> m_levels;
    QString m_clipId;
    double m_progress = 0;
    QColor m_color = Qt::black;
    bool m_bubble = false;
};

//! \brief The recording level meter: one symmetric envelope of bars scaled by `amplitude`.
class LiveWaveformItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int amplitude READ amplitude WRITE setAmplitude NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit LiveWaveformItem(QQuickItem* parent = nullptr);

    int amplitude() const { return m_amplitude; }
    void setAmplitude(int amplitude);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    //! Bar heights as fractions of the item's height, as painted; for tests.
    Q_INVOKABLE QList<double> barHeights() const;
    //! The elapsed recording time as the meter shows it.
    Q_INVOKABLE QString durationText(double seconds) const;

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    int m_amplitude = 0;
    QColor m_color = Qt::black;
};

} // namespace pellum::ui
