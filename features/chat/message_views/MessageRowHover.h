#pragma once

#include "core/ui/PendingTimer.h"

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::chatui {

//! \brief Whether a message row shows its hover strip: after the pointer rests on the row
//! for 60 ms, never while the timeline scrolls, and gone as soon as the pointer leaves.
class MessageRowHover : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)

public:
    static constexpr int kDelayMs = 60;

    explicit MessageRowHover(QObject* parent = nullptr) : QObject(parent) {}

    bool hovered() const { return m_hovered; }
    bool pending() const { return m_timer.isPending(); }

    //! The pointer entered or moved over the row; \a scrolling: the timeline is moving.
    Q_INVOKABLE void pointerOver(bool scrolling);
    Q_INVOKABLE void pointerExit();

signals:
    void hoveredChanged();

private:
    void setHovered(bool hovered);

    ui::PendingTimer m_timer;
    bool m_hovered = false;
};

} // namespace pellum::chatui
