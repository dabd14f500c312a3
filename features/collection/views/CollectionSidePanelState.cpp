/*
 * Keeps a resizable panel's width in step with a PanelWidth shared with its host. Static functions
 * do the arithmetic, while CollectionSidePanelState holds m_current, the limited width a drag
 * works on, and follows the shared value except during a drag. A drag runs as dragStarted,
 * dragMoved for each update, then dragEnded; moves outside a drag are ignored.
 */
#include "features/collection/views/CollectionSidePanelState.h"

#include <algorithm>

namespace pellum::collection {

void PanelWidth::setValue(qreal value)
{
    // qFuzzyCompare is relative and does not work against 0, the initial width, hence the 1 added
    // to both sides.
    if (qFuzzyCompare(m_value + 1, value + 1))
        return;
    m_value = value;
    emit valueChanged();
}

qreal SidePanelWidth::clamp(qreal width, qreal minWidth, qreal maxWidth)
{
    // std::clamp needs its lower limit not to exceed the upper one. With a minimum of 300 and a
    // maximum of 200 the lower limit becomes 200, and so does the result.
    return std::clamp(width, std::min(minWidth, maxWidth), maxWidth);
}

bool SidePanelWidth::expanded(std::optional<qreal> fixedWidth, qreal width, qreal maxWidth)
{
    return fixedWidth.value_or(width) >= kSnap * maxWidth;
}

SidePanelWidth::Step SidePanelWidth::drag(qreal width, qreal movement, bool rightToLeft, qreal minWidth,
                                          qreal maxWidth)
{
    const qreal change = rightToLeft ? movement : -movement;
    const qreal next = clamp(width + change, minWidth, maxWidth);
    // With a maxWidth of 1000, a next width of 960 is past 950 and becomes 1000 with nothing
    // reported; 900 stays 900 and is reported.
    if (next >= kSnap * maxWidth)
        return {maxWidth, std::nullopt};
    return {next, next};
}

CollectionSidePanelState::CollectionSidePanelState(QObject* parent) : QObject(parent)
{
    // A rebuild with other limits keeps the width inside them (unless a drag runs).
    connect(this, &CollectionSidePanelState::inputsChanged, this, [this] {
        // Starts again from the shared width because limit() changes only m_current: a shared 800
        // cut to 600 by a smaller maximum comes back as 800 when the maximum grows.
        if (!m_dragging && m_width)
            m_current = m_width->value();
        limit();
        emit changed();
    });
}

void CollectionSidePanelState::setWidth(PanelWidth* width)
{
    if (m_width == width)
        return;
    disconnect(m_listening);
    m_width = width;
    if (m_width)
        m_listening = connect(m_width, &PanelWidth::valueChanged, this, [this] {
            followShared();
            emit changed();
        });
    followShared();
    emit inputsChanged();
}

void CollectionSidePanelState::followShared()
{
    // dragMoved sets the shared width itself, and that change comes back here; the dragging test
    // leaves m_current to the drag.
    if (!m_dragging && m_width && m_width->value() != m_current) {
        m_current = m_width->value();
        limit();
    }
}

void CollectionSidePanelState::limit()
{
    m_current = SidePanelWidth::clamp(m_current, m_minWidth, m_maxWidth);
}

std::optional<qreal> CollectionSidePanelState::fixed() const
{
    return m_fixedWidth >= 0 ? std::optional(m_fixedWidth) : std::nullopt;
}

qreal CollectionSidePanelState::shownWidth() const
{
    if (const std::optional<qreal> f = fixed())
        return *f;
    if (m_dragging || !m_width)
        return m_current;
    return SidePanelWidth::clamp(m_width->value(), m_minWidth, m_maxWidth);
}

bool CollectionSidePanelState::expanded() const
{
    return SidePanelWidth::expanded(fixed(), m_current, m_maxWidth);
}

bool CollectionSidePanelState::handleVisible() const
{
    // The handle stays through a drag that has reached full width, so the same drag can go on; it
    // hides after dragEnded if the panel is still expanded.
    return m_dragging || (m_resizable && !expanded());
}

void CollectionSidePanelState::dragStarted()
{
    m_dragging = true;
    emit changed();
}

void CollectionSidePanelState::dragMoved(qreal movement)
{
    if (!m_dragging)
        return;
    const SidePanelWidth::Step step =
        SidePanelWidth::drag(m_current, movement, m_rightToLeft, m_minWidth, m_maxWidth);
    emit widthDragged(step.reported ? QVariant(*step.reported) : QVariant());
    // Set before the shared width, whose signal makes this object emit changed() at once; readers
    // of shownWidth must then find the new value.
    m_current = step.width;
    if (m_width)
        m_width->setValue(step.width);
    emit changed();
}

void CollectionSidePanelState::dragEnded()
{
    if (!m_dragging)
        return;
    m_dragging = false;
    emit changed();
}

} // namespace pellum::collection
