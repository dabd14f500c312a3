#pragma once

#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

namespace pellum::chat {

class ChatUsage;

//! \brief The state of a pull on the top of the chat list that reveals the chat search.
//!
//! A pull is tracked only from a drag that begins with the list at its top; it follows the
//! list's overshoot up to 116 and ends when the drag ends or the list leaves its top. A pull
//! of 92 or more opens the search once, after the current frame; a pull of 24 or more counts
//! as a search pull (an early release when it did not open the search). Every end snaps the
//! pull back to rest.
class PullToReveal : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double pull READ pull WRITE setPull NOTIFY pullChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(double threshold READ threshold CONSTANT)
    Q_PROPERTY(double maxPull READ maxPull CONSTANT)

public:
    static constexpr double kThreshold = 92;
    static constexpr double kMaxPull = 116;
    static constexpr double kMinCounted = 24;

    //! One that QML makes, which counts to the usage its engine was given.
    explicit PullToReveal(QObject* parent = nullptr);
    //! Counts to \a usage, which outlives it.
    explicit PullToReveal(ChatUsage& usage, QObject* parent = nullptr);

    double pull() const { return m_pull; }
    //! Set by the snap-back animation.
    void setPull(double pull);
    bool dragging() const { return m_dragging; }
    bool revealed() const { return m_revealed; }
    double threshold() const { return kThreshold; }
    double maxPull() const { return kMaxPull; }

    //! A drag of the user began; \a atTop when nothing was scrolled before the viewport.
    Q_INVOKABLE void dragStarted(bool atTop);
    //! The drag pulls the list \a distance past its top (the negated overshoot).
    Q_INVOKABLE void dragMoved(double distance);
    //! The list scrolled away from its top during the drag.
    Q_INVOKABLE void leftTop();
    //! The drag ended (released, or turned into momentum).
    Q_INVOKABLE void dragEnded();

signals:
    void pullChanged();
    void draggingChanged();
    //! Animate the pull back to 0 (180 ms, ease-out).
    void snapBack();
    //! A new drag at the top stops a running snap-back.
    void stopSnapBack();
    //! Open the search; emitted after the frame of the release.
    void revealRequested();

private:
    void endDrag();
    void setDragging(bool dragging);

    double m_pull = 0;
    bool m_dragging = false;
    bool m_revealed = false;
    ChatUsage* m_usage = nullptr;
};

} // namespace pellum::chat
