#pragma once

#include "core/async/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QQuickItem;

namespace pellum::assistant {

//! \brief What the anchor reads and moves of the transcript's list.
struct VarnelAnchorListPorts
{
    //! The viewport's height; 0 without a list.
    std::function<double()> viewportHeight;
    //! The scroll offset, 0 at the list's start.
    std::function<double()> scrollOffset;
    //! Moves the scroll offset by \a d.
    std::function<void(double d)> correctBy;
    //! Jumps to the list's end.
    std::function<void()> revealEnd;
    //! Runs \a callback once, after the frame being made has been drawn.
    std::function<void(std::function<void()> callback)> afterFrame;
};

//! \brief Keeps the newest exchange of the assistant's transcript in view: after a user
//! action it glides the new bubble or answer line to a third of the free height in 380 ms
//! (easing out) and holds it there while the reply grows below it, until the user scrolls
//! or the conversation changes.
//!
//! Rows register as marks: action marks (a user bubble, an answer line) or waiting marks (a
//! card waiting for the user). An action holds the lowest action mark made after it began,
//! else the waiting mark that was lowest when it began, else reveals the list's end and
//! tries once more after the next frame. The hold corrects the scroll offset on every
//! layout by more than half a pixel, at most three times a frame, never before the list's
//! start; `floorOffset` is the offset the hold needed last, which the list's extent must
//! reach. A held row that goes (its delegate recycled) drops the hold.
//!
//! Made in QML over a `ListView` (`list`), or in C++ over explicit ports. UI thread only;
//! the glide runs on the app clock.
class VarnelTranscriptAnchor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    //! The transcript's list (a Flickable); the anchor follows its layout and its user scrolls.
    Q_PROPERTY(QQuickItem* list READ list WRITE setList NOTIFY listChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY insetsChanged)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY insetsChanged)
    Q_PROPERTY(double floorOffset READ floorOffset NOTIFY floorOffsetChanged)
    //! "idle", "waiting" (for the frame after an action), "gliding" or "holding".
    Q_PROPERTY(QString state READ stateText NOTIFY stateChanged)

public:
    enum class State { idle, waiting, gliding, holding };
    static constexpr async::Clock::Duration kGlide{380};
    static constexpr async::Clock::Duration kFrame{16};

    explicit VarnelTranscriptAnchor(QObject* parent = nullptr);
    //! Over \a ports instead of a QML list; every port is required.
    explicit VarnelTranscriptAnchor(VarnelAnchorListPorts ports, QObject* parent = nullptr);
    ~VarnelTranscriptAnchor() override;

    QQuickItem* list() const { return m_list; }
    void setList(QQuickItem* list);
    double topInset() const { return m_topInset; }
    void setTopInset(double inset);
    double bottomInset() const { return m_bottomInset; }
    void setBottomInset(double inset);
    double floorOffset() const { return m_floorOffset; }
    State state() const;
    QString stateText() const;
    //! Where a held row rests: the top inset and a third of the height between the insets.
    double restY() const;

    //! A mark whose box's top is at \a y in the viewport (none while it is not laid out);
    //! \a waiting, when given, makes it a waiting mark that waits while it returns true.
    //! Returns its number.
    int addMark(std::function<std::optional<double>()> y, std::function<bool()> waiting = {});
    void removeMark(int order);
    //! Marks \a item of the list: an action mark, or a waiting mark while its `waiting`
    //! property is true when \a waiting is set. It goes when the item does.
    Q_INVOKABLE int markItem(QQuickItem* item, bool waiting = false);

    //! Follows a user action; the anchoring runs after the current frame.
    Q_INVOKABLE void act();
    //! Lets go of the held row (a user scroll).
    Q_INVOKABLE void release();
    //! A new conversation: lets go and drops the lengthened extent.
    Q_INVOKABLE void reset();
    //! The list was laid out anew: keeps the held row where it rests.
    Q_INVOKABLE void relayout();

signals:
    void listChanged();
    void insetsChanged();
    void floorOffsetChanged();
    void stateChanged();

private:
    struct Mark
    {
        std::function<std::optional<double>()> y;
        std::function<bool()> waiting;
    };

    void bindList();
    void stop();
    void anchorStep(bool again);
    void tick(std::uint64_t glide);
    std::optional<int> lowest(const std::function<bool(int order, const Mark& mark)>& take) const;
    std::optional<double> yOf(int order) const;
    void setFloorOffset(double offset);

    VarnelAnchorListPorts m_ports;
    QPointer<QQuickItem> m_list;
    std::map<int, Mark> m_marks;
    int m_markCount = 0;
    int m_actMark = 0;
    std::optional<int> m_waitingAtAct;
    bool m_acting = false;
    bool m_waitingForFrame = false;
    std::optional<int> m_target;
    double m_targetY = 0;
    double m_topInset = 8;
    double m_bottomInset = 0;
    double m_floorOffset = 0;
    int m_corrections = 0;
    //! The running glide's number; a tick of an older glide does nothing.
    std::uint64_t m_glide = 0;
    bool m_gliding = false;
    double m_glideFrom = 0;
    double m_glideTo = 0;
    async::Clock::Duration m_glideStart{0};
};

} // namespace pellum::assistant
