#pragma once

#include "core/async/Future.h"
#include "features/autopilot/review/ReviewActions.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace pellum::autopilot {

//! \brief The questions of the review controls and the collection screens as the root
//! view answers them: confirmations and the decline reason picker.
//!
//! C++ asks (`confirm`, `pickReason`) and gets a future; the view that attached itself
//! (`ReviewPromptHost`) hears the request, shows the question and answers by its id.
//! Without an attached view nothing can be asked: `canAsk` is false and a question asked
//! anyway answers "not confirmed" or "dismissed" at once; a view that detaches dismisses
//! what it still shows.
class ReviewPrompts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the program")

public:
    static constexpr double kPickerWidth = 280;
    //! The picker keeps this far from the overlay's sides.
    static constexpr double kPickerMargin = 8;

    explicit ReviewPrompts(QObject* parent = nullptr);
    ~ReviewPrompts() override;

    bool canAsk() const { return m_attached > 0; }
    //! Whether \a question was confirmed; \a onConfirm (optional) runs on the confirming
    //! button and the answer comes once it has ended.
    Future<bool> confirm(ReviewQuestion question, std::function<Future<void>()> onConfirm = {});
    Future<std::optional<DeclineReasonAnswer>> pickReason(std::optional<QRectF> anchor);

    //! Where the picker opens near \a anchor in an overlay of \a overlay size: its left
    //! edge (centred on the anchor, clamped into [8, width − 288]) and its vertical line (the anchor's top minus 8 upwards, its bottom plus 8
    //! downwards, 24 above the bottom without an anchor), and whether it opens upwards.
    struct PickerPlace
    {
        double left = 0;
        double line = 0;
        bool upwards = true;
        //! No overlay size: the picker fills the overlay.
        bool fills = false;
    };
    static PickerPlace pickerPlace(std::optional<QRectF> anchor, std::optional<QSizeF> overlay);

    // --- the view's side ---

    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();
    //! True for the first view that claims request \a id: with several views attached
    //! (a screen and an embedded one), one of them shows each question.
    Q_INVOKABLE bool claim(int id);
    //! The confirming button of question \a id: runs its action, then `confirmActionEnded`.
    Q_INVOKABLE void runConfirmAction(int id);
    //! The question's end: confirmed, or cancelled and dismissed alike.
    Q_INVOKABLE void answerConfirm(int id, bool confirmed);
    //! The picker's end: \a dismissed, or \a reason (empty for skip).
    Q_INVOKABLE void answerReason(int id, bool dismissed, const QString& reason);
    //! The picker's place for QML (x, y: the left edge and the vertical line; upwards; fills).
    Q_INVOKABLE QVariantMap placeFor(const QRectF& anchor, bool hasAnchor, double overlayWidth,
                                     double overlayHeight) const;

signals:
    void confirmRequested(int id, const QString& title, const QString& message, const QString& confirmLabel,
                          const QString& cancelLabel, bool destructive, bool hasAction);
    void confirmActionEnded(int id, bool failed);
    void reasonRequested(int id, const QRectF& anchor, bool hasAnchor);
    //! The view is to close question \a id without an answer (it was dropped).
    void dropped(int id);

private:
    struct Pending
    {
        Completer<bool> confirmed;
        std::function<Future<void>()> action;
        bool started = false;
        std::optional<Completer<std::optional<DeclineReasonAnswer>>> reason;
    };
    Future<void> runAction(int id, std::function<Future<void>()> action);
    void dropAll();

    int m_attached = 0;
    QSet<int> m_claimed;
    int m_nextId = 0;
    QHash<int, Pending> m_pending;
};

} // namespace pellum::autopilot
