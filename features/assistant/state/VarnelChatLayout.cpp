/*
 * Computes the assistant screen's geometry from the sizes, form and direction it is given and from
 * one glide value. Setters store an input and emit changed() only when it differs; nothing derived
 * is cached, so each getter works from the current inputs. setConversation() starts a timed glide
 * that tick() advances linearly, jump() skips it, and t() eases the progress for the getters that
 * move with it.
 */
#include "features/assistant/state/VarnelChatLayout.h"

#include <QtCore/QEasingCurve>

#include <algorithm>

namespace pellum::assistant {

namespace varnel_chat_layout_local {

constexpr async::Clock::Duration kFrame{16};

} // namespace varnel_chat_layout_local

VarnelChatLayout::VarnelChatLayout(QObject* parent) : QObject(parent) {}

void VarnelChatLayout::set(double& field, double value)
{
    if (field == value)
        return;
    field = value;
    emit changed();
}

void VarnelChatLayout::setMode(const QString& mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit changed();
}

void VarnelChatLayout::setWidth(double width) { set(m_width, std::max(0.0, width)); }
void VarnelChatLayout::setHeight(double height) { set(m_height, std::max(0.0, height)); }
void VarnelChatLayout::setBottomInset(double inset) { set(m_bottomInset, std::max(0.0, inset)); }
// Measured sizes are not clamped, since inputBoxAt() takes zero or less as not measured yet.
void VarnelChatLayout::setMeasuredWidth(double width) { set(m_measuredWidth, width); }
void VarnelChatLayout::setMeasuredHeight(double height) { set(m_measuredHeight, height); }

void VarnelChatLayout::setNarrowShell(bool narrow)
{
    if (m_narrowShell == narrow)
        return;
    m_narrowShell = narrow;
    emit changed();
}

void VarnelChatLayout::setRightToLeft(bool rtl)
{
    if (m_rightToLeft == rtl)
        return;
    m_rightToLeft = rtl;
    emit changed();
}

void VarnelChatLayout::setConversation(bool conversation)
{
    const double target = conversation ? 1 : 0;
    if (target == m_target)
        return;
    m_target = target;
    // Only the target has changed here; changed() follows from tick() once the progress moves.
    emit targetChanged();
    m_lastTick = async::Clock::now();
    if (!m_timer.isPending())
        m_timer.start(varnel_chat_layout_local::kFrame, [this] { tick(); });
}

void VarnelChatLayout::jump(bool conversation)
{
    // Cancelled first, so a tick from a glide under way does not fire after the jump.
    m_timer.cancel();
    const double target = conversation ? 1 : 0;
    const bool turned = target != m_target;
    m_target = target;
    m_progress = target;
    if (turned)
        emit targetChanged();
    emit changed();
}

void VarnelChatLayout::tick()
{
    const async::Clock::Duration now = async::Clock::now();
    // Steps follow elapsed time, not frames: a glide turned back at progress 0.4 needs 0.4 * 600 =
    // 240 ms to return.
    const double step = double((now - m_lastTick).count()) / double(kGlide.count());
    m_lastTick = now;
    m_progress = m_target > m_progress ? std::min(m_target, m_progress + step) : std::max(m_target, m_progress - step);
    emit changed();
    if (m_progress != m_target)
        m_timer.start(varnel_chat_layout_local::kFrame, [this] { tick(); });
}

double VarnelChatLayout::t() const
{
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    // The ends skip the curve, so positions at rest use exactly 0 or 1.
    if (m_progress <= 0 || m_progress >= 1)
        return m_progress <= 0 ? 0 : 1;
    return curve.valueForProgress(m_progress);
}

double VarnelChatLayout::inputAreaWidth() const
{
    return std::min(m_width, kMaxWidth);
}

// On a 1000 by 800 screen without inset or measured size, the box is 724 - 48 = 676 wide and 56
// high, at x 162. Its top is 424 at t 0 and 800 - 12 - 56 = 732 at t 1, so t 0.5 puts it at 578.
QRectF VarnelChatLayout::inputBoxAt(QSizeF size, double bottomInset, QSizeF measured, double t)
{
    const double w = measured.width() > 0 ? measured.width() : std::min(size.width(), kMaxWidth) - 2 * kSide;
    const double h = measured.height() > 0 ? measured.height() : 56;
    const double welcome = (size.height() - bottomInset) / 2 + 24;
    const double bottom = size.height() - bottomInset - 12 - h;
    return QRectF((size.width() - w) / 2, welcome + (bottom - welcome) * t, w, h);
}

QRectF VarnelChatLayout::inputBox() const
{
    return inputBoxAt(QSizeF(m_width, m_height), m_bottomInset, QSizeF(m_measuredWidth, m_measuredHeight), t());
}

QPointF VarnelChatLayout::cornerCutout() const
{
    const bool shellControl = m_mode == QLatin1String("sidebar") || (m_mode == QLatin1String("fullscreen") && m_narrowShell);
    if (!shellControl)
        return QPointF(-1, -1);
    // The centre is 24 from the top and from the leading side, which is the right one in
    // right-to-left text.
    return QPointF(m_rightToLeft ? m_width - 24 : 24, 24);
}

double VarnelChatLayout::topInset() const
{
    return hasHeader() ? kHeader : 0;
}

double VarnelChatLayout::bottomReserve() const
{
    // Uses only the box's height, so the reserve stays the same through the glide: 56 + 24 = 80
    // for an unmeasured box without inset.
    return inputBox().height() + 24 + m_bottomInset;
}

double VarnelChatLayout::transcriptTop() const
{
    return (1 - t()) * m_height / 2;
}

double VarnelChatLayout::welcomeBottom() const
{
    // At t 0 this leaves 48 between the welcome and the input box's top: with height 800 and no
    // inset, 376 against 424. The glide then lifts the welcome by 120.
    const double fromBottom = (m_height - m_bottomInset) / 2 + 24 + m_bottomInset;
    return m_height - fromBottom - 120 * t();
}

QRectF VarnelChatLayout::fillCardArea() const
{
    constexpr double kSideGap = 16;
    constexpr double kAboveWelcome = 40;
    const double top = topInset();
    // On a short screen the bottom stops at the top inset, so the height is never negative. At 800
    // high, with the header and no inset, the area runs from 48 to 376 - 40 = 336 at t 0.
    const double bottom = std::max(top, welcomeBottom() - kAboveWelcome);
    return QRectF(kSideGap, top, std::max(0.0, m_width - 2 * kSideGap), bottom - top);
}

QString VarnelChatLayout::surface() const
{
    if (m_mode == QLatin1String("sidebar"))
        return QStringLiteral("sidebar");
    if (m_mode == QLatin1String("sheet"))
        return QStringLiteral("sheet");
    // Fullscreen, and a mode not named above, count as a tab.
    return QStringLiteral("tab");
}

} // namespace pellum::assistant
