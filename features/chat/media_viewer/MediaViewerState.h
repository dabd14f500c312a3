#pragma once

#include "services/chat/models/ChatEvent.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QVariantMap>
#include <QtGui/QMatrix4x4>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::chatui {

//! What the viewer reads of the chat window it was opened from, and tells the program.
struct MediaViewerPorts
{
    //! The chat window's timeline, flattened to its events; none without a chat window.
    std::function<std::optional<std::vector<chat::ChatEvent>>()> timeline;
    //! Closes the viewer.
    std::function<void()> close;
    //! The current item changed or was removed: prepare its video.
    std::function<void(std::optional<chat::ChatEvent> current)> prepareVideo;
    //! Counts one "mediaViewed".
    std::function<void()> mediaViewed;
    //! What the message views know of an event's media (its content URI, file name, size,
    //! local file); read from the attachment itself when none is given, then without a
    //! local file.
    std::function<QVariantMap(const chat::ChatEvent& event)> describe;
};

//! \brief The media viewer's items, paging, keys, image zoom and close gesture.
//!
//! The item list only ever shrinks: messages that disappear from the chat window's
//! timeline leave it, new ones are never added. Page animations are driven by the view,
//! which reports their end; requests that arrive meanwhile are dropped.
class MediaViewerState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool hasMultiple READ hasMultiple NOTIFY changed)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
    Q_PROPERTY(double dragOffset READ dragOffset NOTIFY changed)
    Q_PROPERTY(bool animating READ animating NOTIFY changed)

public:
    static constexpr double kMaxDrag = 240;
    static constexpr double kCloseDistance = 140;
    static constexpr double kCloseSpeed = 900;
    static constexpr float kDoubleTapScale = 2.5f;
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 5;

    //! The images and videos of \a events, in order.
    static std::vector<chat::ChatEvent> supported(const std::vector<chat::ChatEvent>& events);
    //! The index of \a eventId in \a events, or 0.
    static int initialIndex(const std::vector<chat::ChatEvent>& events, const QString& eventId);
    //! The zoom of a double tap at \a point: back to the identity when zoomed, else 2.5
    //! times about the point.
    static QMatrix4x4 doubleTapTarget(const QMatrix4x4& current, QPointF point);
    //! The largest scale of the matrix's axes.
    static double largestScale(const QMatrix4x4& matrix);
    //! From \a from to \a to at \a t (0..1, already eased), through translation, rotation
    //! and scale.
    static QMatrix4x4 interpolate(const QMatrix4x4& from, const QMatrix4x4& to, double t);
    //! Ease-in-out cubic.
    static double easeInOutCubic(double t);

    //! Nothing opens (and nothing is counted) when \a events hold no image or video: check
    //! `supported` first.
    MediaViewerState(std::vector<chat::ChatEvent> events, const QString& initialEventId, bool selectOnlyMode,
                     MediaViewerPorts ports, QObject* parent = nullptr);

    int currentIndex() const { return m_current; }
    int count() const { return int(m_events.size()); }
    bool hasMultiple() const { return m_events.size() >= 2; }
    bool zoomed() const { return m_zoomed; }
    double dragOffset() const { return m_dragOffset; }
    bool animating() const { return m_animating; }
    const std::vector<chat::ChatEvent>& events() const { return m_events; }
    //! The newest copy of the current item in the chat window's timeline.
    std::optional<chat::ChatEvent> currentEvent() const;
    //! The newest copy of \a event in the chat window's timeline, else \a event itself.
    chat::ChatEvent liveEvent(const chat::ChatEvent& event) const;
    bool selectOnlyMode() const { return m_selectOnly; }
    //! Ends the viewer (the close button, reply, asking the assistant).
    Q_INVOKABLE void closeViewer() { requestClose(); }

    //! Starts the page animation to \a index; false when dropped.
    Q_INVOKABLE bool goToPage(int index);
    Q_INVOKABLE void pageAnimationEnded();
    //! The list reports its page (swipes and animations alike).
    Q_INVOKABLE void pageChanged(int index);
    //! A key went down (not a repeat): whether the viewer took it. \a selectionShown: the
    //! selection grid is up, which takes no keys.
    bool keyPressed(int key, bool selectionShown, const std::function<void()>& togglePlayback);
    //! The pan-and-zoom surface's transformation changed.
    void transformationChanged(const QMatrix4x4& matrix);
    Q_INVOKABLE void resetZoom();
    Q_INVOKABLE void dragUpdated(double dy);
    Q_INVOKABLE void dragEnded(double velocity);
    //! After every build: drops the items that left the chat window's timeline. The
    //! index to jump to without animation when it moved, else none.
    std::optional<int> syncTimeline();

    // For the view.
    //! Item \a index: eventId, video, contentUri, fileName, fileSize, localPath, aspectRatio.
    Q_INVOKABLE QVariantMap itemAt(int index) const;
    Q_INVOKABLE QMatrix4x4 zoomTarget(const QMatrix4x4& current, QPointF point) const { return doubleTapTarget(current, point); }
    //! The zoom animation at \a t (0..1, linear), eased in and out.
    Q_INVOKABLE QMatrix4x4 tween(const QMatrix4x4& from, const QMatrix4x4& to, double t) const
    {
        return interpolate(from, to, easeInOutCubic(t));
    }
    Q_INVOKABLE void transformationChangedTo(const QMatrix4x4& matrix) { transformationChanged(matrix); }
    //! A key went down; \a repeat for held keys, which are passed on.
    Q_INVOKABLE bool key(int key, bool repeat, bool selectionShown, QObject* video);
    Q_INVOKABLE void sync() { syncTimeline(); }
    //! The viewer's first frame: the current video is prepared (not in select-only mode).
    Q_INVOKABLE void opened();

signals:
    void changed();
    //! The view jumps (without animation) to \a index.
    void jumpRequested(int index);
    //! The gesture or the timeline sync ends the viewer.
    void closeRequested();
    //! A page animation to \a index starts; the view reports its end.
    void pageRequested(int index);

private:
    void requestClose();
    bool currentIsImage() const;
    bool currentIsVideo() const;

    std::vector<chat::ChatEvent> m_events;
    bool m_selectOnly = false;
    MediaViewerPorts m_ports;
    int m_current = 0;
    bool m_animating = false;
    bool m_zoomed = false;
    double m_dragOffset = 0;
};

} // namespace pellum::chatui
