#pragma once

#include <QtCore/QPointF>

namespace pellum::chatui {

//! \brief The maths of dragging a message row sideways to reply: claiming or rejecting the
//! drag, the eased and resisted offset, the one reply per drag and the spring back.
//!
//! Offsets grow towards the end side of the text direction; translation() gives the
//! on-screen shift (to the left in right-to-left text).
class SwipeToReplyGesture
{
public:
    static constexpr double kSlop = 12;
    static constexpr double kTrigger = 56;
    static constexpr double kMaxOffset = 72;
    static constexpr double kTravel = 110;
    static constexpr double kResistance = 14;
    static constexpr double kResistanceHalf = 60;

    //! What an update asks of the row.
    struct Update
    {
        bool claimedNow = false; //!< the drag was just claimed: selection-click haptic
        bool replyNow = false;   //!< the reply fires: medium-impact haptic and onReply
    };

    explicit SwipeToReplyGesture(bool rightToLeft = false) : m_sign(rightToLeft ? -1 : 1) {}

    void setRightToLeft(bool rightToLeft) { m_sign = rightToLeft ? -1 : 1; }
    //! A new drag: the spring stops where it is and the flags clear.
    void start(QPointF global);
    Update update(QPointF global);
    //! End or cancel: clears the flags; true when the row must spring back.
    bool end();
    //! One step of the spring back \a seconds after it started from \a from; true while
    //! the row still moves.
    bool springTo(double seconds, double from);

    double offset() const { return m_offset; }
    double translation() const { return m_offset * m_sign; }
    bool claimed() const { return m_claimed; }
    bool rejected() const { return m_rejected; }
    bool triggered() const { return m_triggered; }

    //! The offset for a claimed drag \a dx (along the text direction) from its start.
    static double offsetFor(double dx);
    //! The ease-out cubic curve (control points (0.215, 0.61) and (0.355, 1.0)) at \a t.
    static double easeOutCubic(double t);
    //! The spring (mass 1, stiffness 500, damping 20) from \a from at rest, \a t seconds on.
    static double springPosition(double from, double t);

private:
    QPointF m_start;
    double m_offset = 0;
    int m_sign = 1;
    bool m_claimed = false;
    bool m_rejected = false;
    bool m_triggered = false;
};

} // namespace pellum::chatui
