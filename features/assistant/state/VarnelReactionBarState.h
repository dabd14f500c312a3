#pragma once

#include "core/ui/PendingTimer.h"

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::assistant {

//! \brief Why an answer missed, as the feedback form lists the reasons: each with the wire
//! value analytics receives and the key of its text.
enum class VarnelFeedbackReason { notWhatIWanted, incorrect, misunderstood, missingInfo, detailLevel, other };

//! "not_what_i_wanted", …, "something_else".
QString wireValue(VarnelFeedbackReason reason);
//! "varnel.feedback.not_what_i_wanted", ….
QString textKey(VarnelFeedbackReason reason);
//! The reason whose wire value is \a wire; none for any other text.
std::optional<VarnelFeedbackReason> feedbackReasonOf(const QString& wire);

//! \brief The thumbs under the latest answer: the rating already given, the thanks shown
//! for two seconds after a rating, and the feedback a thumb down carries.
//!
//! The view makes one per answer (a new answer gets a fresh one); the thanks runs on the
//! application clock and ends with the bar.
class VarnelReactionBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    //! "up", "down" or empty: the rating the controller holds for the answer.
    Q_PROPERTY(QString rating READ rating WRITE setRating NOTIFY changed)
    Q_PROPERTY(bool showThanks READ showThanks NOTIFY changed)
    //! The form's reasons in order: maps with "value" (the wire value) and "key" (its text).
    Q_PROPERTY(QVariantList reasons READ reasons CONSTANT)

public:
    static constexpr int kThanksMs = 2000;
    static constexpr qreal kPopoverWidth = 320;
    static constexpr qreal kPopoverInset = 8;

    explicit VarnelReactionBarState(QObject* parent = nullptr);

    QString rating() const { return m_rating; }
    void setRating(const QString& rating);
    bool showThanks() const { return m_showThanks; }
    QVariantList reasons() const;

    //! Rates up unless the answer is already rated up.
    Q_INVOKABLE void thumbsUp();
    //! Whether a thumb down asks for a reason: not when the answer is already rated down.
    Q_INVOKABLE bool canThumbDown() const;
    //! The form's result: rates down with \a reason (a wire value; anything else rates
    //! nothing) and, for "something_else" only, the trimmed \a text when it is not blank.
    Q_INVOKABLE void submitDown(const QString& reason, const QString& text);

    //! Where the feedback popover opens, as distances from the overlay's edges: above the
    //! thumb-down button \a button (in the overlay's coordinates) by the inset, aligned with
    //! its start edge (its right edge in right-to-left layouts) and kept inside the overlay;
    //! the whole overlay (no distance) while the button has no box yet. The rectangle holds the
    //! left, top, right and bottom distances as its x, y, width and height.
    Q_INVOKABLE static QRectF abovePosition(const QRectF& button, const QSizeF& overlay, bool rightToLeft);

signals:
    void changed();
    //! A rating to record: \a reason and \a text are empty for a thumb up.
    void rated(bool up, const QString& reason, const QString& text);

private:
    void flashThanks();

    QString m_rating;
    bool m_showThanks = false;
    ui::PendingTimer m_thanks;
};

} // namespace pellum::assistant
