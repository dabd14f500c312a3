#include "features/chat/message_views/MessageRowHover.h"

#include <chrono>

namespace pellum::chatui {

void MessageRowHover::pointerOver(bool scrolling)
{
    if (m_hovered || scrolling || m_timer.isPending())
        return;
    // The timer dies with this object, so a row that went away is never marked.
    m_timer.start(std::chrono::milliseconds(kDelayMs), [this] { setHovered(true); });
}

void MessageRowHover::pointerExit()
{
    m_timer.cancel();
    setHovered(false);
}

void MessageRowHover::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    emit hoveredChanged();
}

} // namespace pellum::chatui
