/*
 * Keeps the viewer's image and video items together with the page, zoom and drag state that the
 * view binds to. A page turn takes two steps: goToPage only announces the target and blocks
 * further requests, while pageChanged, reported by the view, moves the index. Items are stored as
 * copies, but reads go through liveEvent, which looks up the timeline again on each call.
 * syncTimeline removes items that are gone and keeps the index on the same message where it can.
 * The static matrix helpers split a transformation into translation, rotation and scale for zoom
 * tests and animation.
 */
#include "features/chat/media_viewer/MediaViewerState.h"

#include "features/chat/media_viewer/MediaViewerVideo.h"
#include "services/files/models/MatrixFile.h"

#include <QtCore/QSet>
#include <QtGui/QQuaternion>
#include <QtGui/QVector3D>

#include <algorithm>
#include <cmath>

namespace pellum::chatui {

namespace {

bool isViewerMedia(const chat::ChatEvent& event)
{
    return event.contentType() == chat::ChatContentType::image || event.contentType() == chat::ChatContentType::video;
}

struct Decomposed
{
    QVector3D translation;
    QVector3D scale;
    QQuaternion rotation;
};

// Reads the translation from the last column and takes each axis's scale as the length of its
// column. Lengths are never negative, so a mirrored axis loses its sign; the input is expected to
// be translation, rotation and positive scale.
Decomposed decompose(const QMatrix4x4& m)
{
    Decomposed d;
    d.translation = QVector3D(m(0, 3), m(1, 3), m(2, 3));
    const QVector3D x(m(0, 0), m(1, 0), m(2, 0));
    const QVector3D y(m(0, 1), m(1, 1), m(2, 1));
    const QVector3D z(m(0, 2), m(1, 2), m(2, 2));
    d.scale = QVector3D(x.length(), y.length(), z.length());
    QMatrix3x3 r;
    // Dividing by the length leaves pure rotation axes. A column of zero length gets the matching
    // unit axis instead, which avoids a division by zero.
    const QVector3D axes[] = {d.scale.x() > 0 ? x / d.scale.x() : QVector3D(1, 0, 0),
                              d.scale.y() > 0 ? y / d.scale.y() : QVector3D(0, 1, 0),
                              d.scale.z() > 0 ? z / d.scale.z() : QVector3D(0, 0, 1)};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            r(row, column) = axes[column][row];
    d.rotation = QQuaternion::fromRotationMatrix(r);
    return d;
}

} // namespace

std::vector<chat::ChatEvent> MediaViewerState::supported(const std::vector<chat::ChatEvent>& events)
{
    std::vector<chat::ChatEvent> kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept), isViewerMedia);
    return kept;
}

// The first match wins. An unknown id and an empty list both give 0, so a caller that must tell a
// miss from a hit has to compare the id at the result, as syncTimeline does.
int MediaViewerState::initialIndex(const std::vector<chat::ChatEvent>& events, const QString& eventId)
{
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].id() == eventId)
            return int(i);
    return 0;
}

QMatrix4x4 MediaViewerState::doubleTapTarget(const QMatrix4x4& current, QPointF point)
{
    // The small margin over 1 keeps float rounding from counting as zoom; transformationChanged
    // uses the same limit, so both agree on what zoomed means.
    if (largestScale(current) > 1.001)
        return QMatrix4x4();
    QMatrix4x4 target;
    // The calls multiply from the right, so a point is first moved by -point, then scaled, then
    // moved back. With a tap at x = 100, x = 100 stays at 100 and x = 0 lands at 100 - 2.5 * 100 =
    // -150.
    target.translate(float(point.x()), float(point.y()));
    target.scale(kDoubleTapScale, kDoubleTapScale, 1);
    target.translate(float(-point.x()), float(-point.y()));
    return target;
}

// The z axis counts too: a matrix that shrinks x and y to 0.5 but leaves z at 1 yields 1.
double MediaViewerState::largestScale(const QMatrix4x4& matrix)
{
    const Decomposed d = decompose(matrix);
    return std::max({d.scale.x(), d.scale.y(), d.scale.z()});
}

// Two cubic halves that meet at 0.5: t = 0.25 gives 4 * 0.015625 = 0.0625, and t = 0.75 gives 1 -
// 0.125 / 2 = 0.9375.
double MediaViewerState::easeInOutCubic(double t)
{
    return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

QMatrix4x4 MediaViewerState::interpolate(const QMatrix4x4& from, const QMatrix4x4& to, double t)
{
    const Decomposed a = decompose(from);
    const Decomposed b = decompose(to);
    const float f = float(std::clamp(t, 0.0, 1.0));
    QMatrix4x4 out;
    // Translate, rotate, scale is the order that decompose assumes, so t = 0 and t = 1 rebuild the
    // end matrices. Halfway from the identity to a 2.5 zoom about x = 100, the offset is -75 and
    // the scale 1.75, so x = 100 still maps to 100.
    out.translate(a.translation + (b.translation - a.translation) * f);
    out.rotate(QQuaternion::slerp(a.rotation, b.rotation, f));
    out.scale(a.scale + (b.scale - a.scale) * f);
    return out;
}

// m_current is an index into the filtered list, not into the events passed in. This relies on
// m_events being declared before m_current, since members are initialised in declaration order.
MediaViewerState::MediaViewerState(std::vector<chat::ChatEvent> events, const QString& initialEventId, bool selectOnlyMode,
                                   MediaViewerPorts ports, QObject* parent)
    : QObject(parent)
    , m_events(supported(events))
    , m_selectOnly(selectOnlyMode)
    , m_ports(std::move(ports))
    , m_current(initialIndex(m_events, initialEventId))
{
    if (!m_events.empty() && m_ports.mediaViewed)
        m_ports.mediaViewed();
}

// The range check matters once syncTimeline has emptied the list, because m_current keeps its old
// value then.
std::optional<chat::ChatEvent> MediaViewerState::currentEvent() const
{
    if (m_current < 0 || m_current >= count())
        return std::nullopt;
    return liveEvent(m_events[std::size_t(m_current)]);
}

// Searches the timeline by id and falls back to the stored copy when the port is unset, there is
// no timeline, or the event is not in it.
chat::ChatEvent MediaViewerState::liveEvent(const chat::ChatEvent& event) const
{
    if (m_ports.timeline) {
        if (const auto live = m_ports.timeline()) {
            for (const auto& e : *live)
                if (e.id() == event.id())
                    return e;
        }
    }
    return event;
}

bool MediaViewerState::currentIsImage() const
{
    const auto e = currentEvent();
    return e && e->contentType() == chat::ChatContentType::image;
}

bool MediaViewerState::currentIsVideo() const
{
    const auto e = currentEvent();
    return e && e->contentType() == chat::ChatContentType::video;
}

bool MediaViewerState::goToPage(int index)
{
    if (index < 0 || index >= count() || index == m_current || m_animating)
        return false;
    // Set before the signals go out, so a request made from one of their handlers is already
    // refused. Only pageAnimationEnded clears it, so the view must report the end of each
    // animation.
    m_animating = true;
    emit changed();
    emit pageRequested(index);
    return true;
}

void MediaViewerState::pageAnimationEnded()
{
    if (!m_animating)
        return;
    m_animating = false;
    emit changed();
}

// Does not look at m_animating, because swipes arrive here without goToPage. The index has to
// change before prepareVideo is called, since currentEvent reads it.
void MediaViewerState::pageChanged(int index)
{
    if (index == m_current || index < 0 || index >= count())
        return;
    resetZoom();
    m_current = index;
    m_dragOffset = 0;
    emit changed();
    if (m_ports.prepareVideo)
        m_ports.prepareVideo(currentEvent());
}

bool MediaViewerState::keyPressed(int key, bool selectionShown, const std::function<void()>& togglePlayback)
{
    if (selectionShown || m_selectOnly)
        return false;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && hasMultiple()) {
        // The key counts as taken even if goToPage drops the request: Left on item 0 asks for -1,
        // nothing moves, and the result is still true.
        goToPage(m_current + (key == Qt::Key_Left ? -1 : 1));
        return true;
    }
    if (key == Qt::Key_Space && currentIsVideo()) {
        if (togglePlayback)
            togglePlayback();
        return true;
    }
    return false;
}

void MediaViewerState::transformationChanged(const QMatrix4x4& matrix)
{
    if (!currentIsImage())
        return;
    // Only crossing the limit is published, so a pinch from 2 to 3 times emits nothing.
    const bool zoomed = largestScale(matrix) > 1.001;
    if (zoomed == m_zoomed)
        return;
    m_zoomed = zoomed;
    emit changed();
}

void MediaViewerState::resetZoom()
{
    if (!m_zoomed)
        return;
    m_zoomed = false;
    emit changed();
}

void MediaViewerState::dragUpdated(double dy)
{
    if (m_selectOnly || m_zoomed)
        return;
    // Upward movement cannot push the offset below 0 and the far end stops at 240: 230 plus 30
    // gives 240, and further downward movement emits nothing.
    const double next = std::clamp(m_dragOffset + dy, 0.0, kMaxDrag);
    if (next == m_dragOffset)
        return;
    m_dragOffset = next;
    emit changed();
}

void MediaViewerState::dragEnded(double velocity)
{
    if (m_selectOnly || m_zoomed)
        return;
    // Either condition is enough, so a fast fling closes from any offset. Both comparisons are
    // strict: an offset of exactly 140 without speed snaps back to 0.
    if (m_dragOffset > kCloseDistance || velocity > kCloseSpeed) {
        requestClose();
        return;
    }
    if (m_dragOffset != 0) {
        m_dragOffset = 0;
        emit changed();
    }
}

std::optional<int> MediaViewerState::syncTimeline()
{
    if (!m_ports.timeline)
        return std::nullopt;
    const auto live = m_ports.timeline();
    if (!live)
        return std::nullopt;
    QSet<QString> ids;
    for (const auto& e : *live)
        ids.insert(e.id());
    std::vector<chat::ChatEvent> kept;
    std::copy_if(m_events.begin(), m_events.end(), std::back_inserter(kept), [&](const chat::ChatEvent& e) { return ids.contains(e.id()); });
    // Filtering can only remove, so equal sizes mean that nothing left. This also returns for an
    // already empty list, which makes the indexing below valid.
    if (kept.size() == m_events.size())
        return std::nullopt;
    if (kept.empty()) {
        m_events.clear();
        emit changed();
        requestClose();
        return std::nullopt;
    }
    // Read before m_events is replaced, because m_current refers to the old list.
    const QString shown = m_events[std::size_t(m_current)].id();
    const int stillAt = initialIndex(kept, shown);
    const bool removed = kept[std::size_t(stillAt)].id() != shown;
    m_events = std::move(kept);
    // With A, B, C, D and C shown at 2, losing A moves the index to 1, still on C. Losing C keeps
    // index 2, now D. Losing D while it is shown at 3 clamps to 2, which is C.
    m_current = removed ? std::clamp(m_current, 0, count() - 1) : stillAt;
    emit changed();
    emit jumpRequested(m_current);
    // If the shown item survived, its zoom and its video are left alone, so playback is not
    // restarted because some other message vanished.
    if (removed) {
        resetZoom();
        if (m_ports.prepareVideo)
            m_ports.prepareVideo(currentEvent());
    }
    return m_current;
}

QVariantMap MediaViewerState::itemAt(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const chat::ChatEvent event = liveEvent(m_events[std::size_t(index)]);
    if (m_ports.describe) {
        // insert replaces existing keys, so the id, the video flag and the aspect ratio come from
        // the event even if describe supplied them.
        QVariantMap item = m_ports.describe(event);
        item.insert(QStringLiteral("eventId"), event.id());
        item.insert(QStringLiteral("video"), event.contentType() == chat::ChatContentType::video);
        item.insert(QStringLiteral("aspectRatio"), MediaViewerVideo::aspectRatio(event));
        return item;
    }
    QVariantMap item{{QStringLiteral("eventId"), event.id()},
                     {QStringLiteral("video"), event.contentType() == chat::ChatContentType::video},
                     {QStringLiteral("localPath"), event.localPath(chat::ChatModelContext()).value_or(QString())},
                     {QStringLiteral("aspectRatio"), MediaViewerVideo::aspectRatio(event)}};
    try {
        const files::MatrixFile file = files::MatrixFile::fromChatEvent(event);
        item.insert(QStringLiteral("contentUri"), file.url().value_or(QString()));
        item.insert(QStringLiteral("fileName"), file.name());
        // A size that is not positive becomes -1, the same value as for an unreadable attachment.
        item.insert(QStringLiteral("fileSize"), file.size() > 0 ? double(file.size()) : -1.0);
    } catch (const std::exception&) {
        // A message whose content cannot be read shows the picture's failure face.
        item.insert(QStringLiteral("contentUri"), QString());
        item.insert(QStringLiteral("fileName"), QString());
        item.insert(QStringLiteral("fileSize"), -1.0);
    }
    return item;
}

// Held-key repeats are left to others. If video is null or of another type the cast gives null,
// and Space on a video item is still taken but toggles nothing.
bool MediaViewerState::key(int key, bool repeat, bool selectionShown, QObject* video)
{
    if (repeat)
        return false;
    auto* pages = qobject_cast<MediaViewerVideo*>(video);
    return keyPressed(key, selectionShown, [pages] {
        if (pages)
            pages->togglePlayback();
    });
}

void MediaViewerState::opened()
{
    if (!m_selectOnly && m_ports.prepareVideo)
        m_ports.prepareVideo(currentEvent());
}

// The port is called before the signal, and the signal goes out even when no port is set.
void MediaViewerState::requestClose()
{
    if (m_ports.close)
        m_ports.close();
    emit closeRequested();
}

} // namespace pellum::chatui
