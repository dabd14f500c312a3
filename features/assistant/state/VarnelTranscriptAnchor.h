#pragma once

#include "core/async/Clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <functional>
#include <map>
#include <memory>
#include <optional>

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
//! tries once more after the next frame; the first action mark made later, while the action
//! is still followed and nothing is held, has it look the same way again after the frame. The hold corrects the scroll offset on every
//! layout by more than half a pixel, at most three times a frame, never before the list's
//! start; `floorOffset` is the offset the hold needed last, which the list's extent must
//! reach, until the user, let go, scrolls above it. A held row that goes (its delegate
//! recycled) drops the hold.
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
    //! Jumps the list to its end, as the fallback of an action does.
    Q_INVOKABLE void revealEnd() { m_ports.revealEnd(); }
    //! The list was laid out anew: keeps the held row where it rests.
    Q_INVOKABLE void relayout();
    //! The list scrolled: once nothing is held, a scroll above the lengthened extent's
    //! offset lowers it to where the list is.
    Q_INVOKABLE void scrolled();

    //! Whether a user action is being followed (from `act` until a scroll or a reset lets go).
    bool acting() const { return m_acting; }
    //! The place in line of a result that starts its arrival in this frame: 0 for the first,
    //! 1 for the next, and so on; the count starts again after the frame.
    int takeRevealTurn();
    //! Runs \a callback once, after the frame being made has been drawn.
    void afterFrame(std::function<void()> callback) { m_ports.afterFrame(std::move(callback)); }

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
    //! One more anchor step once the next frame is drawn, unless a new glide began by then;
    //! \a tell says the waiting state changed.
    void lookAfterFrame(bool again, bool tell);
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
    //! Whether a row that came after the action's looks was looked for already.
    bool m_lookedAgain = false;
    int m_revealTurns = 0;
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

//! \brief What arrives in the transcript (a result, an outcome, a finished fill), known by
//! the object it belongs to, held weakly, and its place there.
struct VarnelArrivalSubject
{
    std::weak_ptr<const void> owner;
    QString key;

    //! The same place of the same object, also once the object is gone.
    bool sameAs(const VarnelArrivalSubject& other) const;
};

//! \brief Wipes a result into the transcript from top to bottom behind a soft edge 96 px
//! tall, once in the life of its subject.
//!
//! It plays only when its row may animate (`animate`: the latest reply, the last message),
//! the transcript's anchor follows a user action and the subject never arrived before;
//! every subject set up is registered as arrived, whether it played or not, in a registry
//! of the whole process that holds subjects weakly. A result waits 90 ms, plus 110 ms for
//! each one set up before it in the same frame, then is revealed at 1800 px a second, in
//! 260 ms at least and 620 ms at most, easing out. `progress` runs from 0 (nothing shown)
//! to 1 (shown whole, unmasked); in between the row is drawn through a mask opaque down to
//! `maskFrom` and clear from `maskTo` on (fractions of its height).
//!
//! UI thread only; the wipe runs on the app clock.
class VarnelArrival : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellum::assistant::VarnelTranscriptAnchor* anchor READ anchor WRITE setAnchor NOTIFY inputsChanged)
    //! A `VarnelArrivalSubject` as the transcript rows give it; anything else never plays.
    Q_PROPERTY(QVariant subject READ subject WRITE setSubject NOTIFY inputsChanged)
    Q_PROPERTY(bool animate READ animate WRITE setAnimate NOTIFY inputsChanged)
    //! The height of the row as laid out, read when the wipe starts.
    Q_PROPERTY(double boxHeight READ boxHeight WRITE setBoxHeight NOTIFY inputsChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    //! Whether the row is drawn through the mask now (progress between 0 and 1).
    Q_PROPERTY(bool masking READ masking NOTIFY progressChanged)
    Q_PROPERTY(double maskFrom READ maskFrom NOTIFY progressChanged)
    Q_PROPERTY(double maskTo READ maskTo NOTIFY progressChanged)
    //! Whether the wipe plays (decided at set-up).
    Q_PROPERTY(bool playing READ playing NOTIFY progressChanged)

public:
    static constexpr async::Clock::Duration kDelay{90};
    static constexpr async::Clock::Duration kTurn{110};
    static constexpr double kEdge = 96;

    explicit VarnelArrival(QObject* parent = nullptr);
    ~VarnelArrival() override;

    VarnelTranscriptAnchor* anchor() const { return m_anchor; }
    void setAnchor(VarnelTranscriptAnchor* anchor);
    QVariant subject() const { return m_subject; }
    void setSubject(const QVariant& subject);
    bool animate() const { return m_animate; }
    void setAnimate(bool animate);
    double boxHeight() const { return m_boxHeight; }
    void setBoxHeight(double height);
    double progress() const { return m_progress; }
    bool masking() const { return m_progress > 0 && m_progress < 1; }
    double maskFrom() const { return maskStops(m_progress, m_boxHeight).first; }
    double maskTo() const { return maskStops(m_progress, m_boxHeight).second; }
    bool playing() const { return m_playing; }
    //! The wait before the wipe and its whole length, the wait included (once started).
    async::Clock::Duration delay() const { return m_delay; }
    async::Clock::Duration duration() const { return m_duration; }

    //! Decides, once, whether the wipe plays, and starts it after the frame.
    Q_INVOKABLE void setUp();

    //! How long a row \a height tall takes to be revealed.
    static async::Clock::Duration revealTime(double height);
    //! The mask's stops at \a progress for a row \a height tall: opaque to the first,
    //! clear from the second.
    static std::pair<double, double> maskStops(double progress, double height);
    //! Registers \a subject as arrived; false when it had arrived before.
    static bool arrive(const VarnelArrivalSubject& subject);

signals:
    void inputsChanged();
    void progressChanged();

private:
    void start();
    void tick();
    void setProgress(double progress);

    QPointer<VarnelTranscriptAnchor> m_anchor;
    QVariant m_subject;
    bool m_animate = false;
    double m_boxHeight = 0;
    double m_progress = 1;
    bool m_setUp = false;
    bool m_playing = false;
    async::Clock::Duration m_delay{0};
    async::Clock::Duration m_duration{0};
    async::Clock::Duration m_start{0};
};

} // namespace pellum::assistant

Q_DECLARE_METATYPE(pellum::assistant::VarnelArrivalSubject)
