#pragma once

#include "features/chat/presentation/ChatUsage.h"

#include <QtCore/QPointF>
#include <QtQuick/QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace pellum::chat {

//! \brief Counts presses on its children that match a habit of other messaging apps: a
//! long press or a right click (long-press mode), or a short tap (short-tap mode).
//!
//! It only watches: every pointer event goes on to the children unchanged. A press counts
//! when it ends within 18 logical pixels of where it began; it is long from 500 ms on.
class HabitProbe : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(WhatsAppHabitProbe)
    //! "chatLongPress" or "chatHeaderTap".
    Q_PROPERTY(QString event READ eventName WRITE setEventName NOTIFY eventChanged)
    Q_PROPERTY(bool longPress READ longPress WRITE setLongPress NOTIFY longPressChanged)

public:
    static constexpr std::uint64_t kLongPressMs = 500;
    static constexpr double kTolerance = 18;

    //! One that QML makes, which counts to the usage its engine was given.
    explicit HabitProbe(QQuickItem* parent = nullptr);
    //! Counts to \a usage, which outlives it.
    explicit HabitProbe(ChatUsage& usage, QQuickItem* parent = nullptr);

    QString eventName() const { return toString(m_event); }
    void setEventName(const QString& name);
    ChatUsageCount event() const { return m_event; }
    void setEvent(ChatUsageCount event) { m_event = event; }
    bool longPress() const { return m_longPress; }
    void setLongPress(bool longPress);

    //! A press at \a position at \a timeMs (milliseconds of the event clock).
    void pointerDown(QPointF position, std::uint64_t timeMs, bool secondaryButton);
    void pointerUp(QPointF position, std::uint64_t timeMs);
    void pointerCancel();

signals:
    void eventChanged();
    void longPressChanged();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

private:
    struct Press
    {
        QPointF position;
        std::uint64_t timeMs;
    };

    void countEvent();

    ChatUsage* m_usage = nullptr;
    ChatUsageCount m_event = ChatUsageCount::chatLongPress;
    bool m_longPress = true;
    std::optional<Press> m_down;
};

} // namespace pellum::chat
