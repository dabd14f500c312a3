#pragma once

#include "core/async/Clock.h"
#include "core/ui/PendingTimer.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::assistant {

//! \brief The stack of messages attached to a sent message: which compact cards show and
//! where, the count box beyond four, and the 480 ms expand into full cards with each card's
//! fade and slide. The animation runs on the app clock, so tests move it with a FakeClock;
//! a toggle while it runs reverses it from where it is.
class VarnelAttachmentsGridState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    //! The number of attached messages.
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY countChanged)
    //! The count box's number (n − 3 from five messages on); 0 without the box.
    Q_PROPERTY(int overflow READ overflow NOTIFY countChanged)
    Q_PROPERTY(double stripWidth READ stripWidth NOTIFY countChanged)
    //! The animation's value: 0 compact, 1 expanded.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY stateChanged)
    //! The expanded view is drawn (from the start of an expand to the end of a collapse).
    Q_PROPERTY(bool showExpanded READ showExpanded NOTIFY stateChanged)
    Q_PROPERTY(double compactOpacity READ compactOpacity NOTIFY progressChanged)
    Q_PROPERTY(double expandedOpacity READ expandedOpacity NOTIFY progressChanged)

public:
    static constexpr async::Clock::Duration kDuration{480};
    static constexpr double kStep = 24;

    explicit VarnelAttachmentsGridState(QObject* parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    int shownCount() const;
    int overflow() const;
    double stripWidth() const;
    double progress() const { return m_progress; }
    bool expanded() const { return m_expanded; }
    bool showExpanded() const { return m_showExpanded; }
    double compactOpacity() const;
    double expandedOpacity() const;

    //! How far the end edge of compact card \a index lies from the strip's end.
    Q_INVOKABLE double cardEnd(int index) const;
    //! The opacity of full card \a index while the grid expands or collapses.
    Q_INVOKABLE double cardOpacity(int index) const;
    //! How far full card \a index lies below its place, in its own heights.
    Q_INVOKABLE double cardSlide(int index) const;
    //! Expands, or collapses from where the animation is.
    Q_INVOKABLE void toggle();

    //! \a t through the interval [\a begin, \a end] of the animation (0 before, 1 after).
    static double interval(double t, double begin, double end);
    //! The curves the animations ease with.
    static double easeOut(double x);
    static double easeOutCubic(double x);

signals:
    void countChanged();
    void progressChanged();
    void stateChanged();

private:
    void tick();

    int m_count = 0;
    //! The count the per-card animations were made for; cards beyond it show in place.
    int m_animatedCount = 0;
    double m_progress = 0;
    double m_target = 0;
    bool m_expanded = false;
    bool m_showExpanded = false;
    async::Clock::Duration m_lastTick{0};
    ui::PendingTimer m_timer;
};

} // namespace pellum::assistant
