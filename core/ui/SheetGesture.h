#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>

#include <map>
#include <optional>
#include <vector>

namespace pellum::ui {

//! \brief What the gesture needs of the sheet it sizes.
class SheetExtent
{
public:
    virtual ~SheetExtent() = default;
    virtual bool isAttached() const = 0;
    //! Current size as a fraction of the sheet's height.
    virtual qreal size() const = 0;
    virtual void jumpTo(qreal size) = 0;
    virtual void animateTo(qreal size, int durationMs) = 0;
    //! The sheet closes itself (called once at most).
    virtual void dismiss() = 0;
};

//! \brief The scrolling list inside the sheet's content, when there is exactly one.
class SheetInnerList
{
public:
    virtual ~SheetInnerList() = default;
    virtual bool hasSinglePosition() const = 0;
    virtual qreal offset() const = 0;
    virtual qreal minOffset() const = 0;
    virtual qreal maxOffset() const = 0;
    virtual void setOffset(qreal offset) = 0;
    //! While locked the list must not scroll by itself (the content drives the sheet).
    virtual void setLocked(bool locked) = 0;
};

struct SheetSettings
{
    qreal minSize = 0.25;
    qreal maxSize = 1.0;
    bool snap = false;
    QList<qreal> snapSizes;
    bool closeOnMinExtent = false;
};

//! \brief Where a released sheet goes: a stop, and whether it closes instead.
struct SheetSnap
{
    qreal target = 0;
    int durationMs = 0;
    bool close = false;
    bool animate = false;
    bool suppressCloseAtMin = false;

    //! Decides the release at \a size with vertical velocity \a velocity (px/s, positive
    //! downwards) after \a accumulatedDrag pixels of dragging.
    static SheetSnap decide(const SheetSettings& settings, qreal size, qreal velocity, qreal accumulatedDrag);
};

//! \brief Pointer handling of a draggable bottom sheet: drags of the handle or the content
//! resize it, the content hands the drag over to its list once the sheet is fully open,
//! and a release settles on a stop. Positions are in pixels, times in milliseconds.
class SheetGesture
{
public:
    enum class Area { Handle, Content };

    SheetGesture(SheetExtent& extent, SheetInnerList* list);

    void setSettings(const SheetSettings& settings) { m_settings = settings; }
    const SheetSettings& settings() const { return m_settings; }
    void setInnerList(SheetInnerList* list) { m_list = list; }
    void setAvailableHeight(qreal height) { m_availableHeight = height; }

    void pointerDown(int id, QPointF position, qint64 timeMs, Area area);
    //! True when the sheet used the move (the content must not scroll by it).
    bool pointerMove(int id, QPointF position, qint64 timeMs, Area area);
    void pointerUp(int id, QPointF position, qint64 timeMs, Area area);
    void pointerCancel(int id, Area area);
    //! Every size change of the sheet while it is shown.
    void sizeChanged(qreal size);

    bool isDragging() const { return m_dragging; }
    bool isInnerLocked() const { return m_innerLocked; }
    bool isDismissed() const { return m_dismissed; }
    std::optional<int> activePointer() const { return m_active; }
    qreal accumulatedDrag() const { return m_accumulated; }

private:
    struct Sample
    {
        qint64 timeMs;
        qreal y;
    };
    struct Tracker
    {
        QPointF last;
        std::vector<Sample> samples;
        qreal velocity() const;
        void add(qint64 timeMs, QPointF position);
    };

    bool moveSheetBy(qreal dy);
    void setInnerLocked(bool locked);
    void snapWith(qreal velocity);
    void close();
    bool moveContent(qreal dy);

    SheetExtent& m_extent;
    SheetInnerList* m_list;
    SheetSettings m_settings;
    std::map<int, Tracker> m_trackers;
    std::optional<int> m_active;
    bool m_dragging = false;
    bool m_innerLocked = false;
    bool m_dismissed = false;
    bool m_expandedByGesture = false;
    bool m_suppressCloseAtMin = false;
    qreal m_accumulated = 0;
    qreal m_availableHeight = 0;
    qreal m_gestureHeight = 0;
};

} // namespace pellum::ui
