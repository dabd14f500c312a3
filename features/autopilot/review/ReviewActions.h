#pragma once

#include "core/async/Future.h"

#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {
struct ReviewedItem;
}

namespace pellum::extraction {
class AiRecordChange;
}

namespace pellum::review {
struct ReviewAccept;
struct ReviewDecline;
}

namespace pellum::autopilot {

//! \brief A yes-or-no question of the review controls, shown in the root view.
struct ReviewQuestion
{
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel;
    bool destructive = false;
};

//! \brief What the decline reason picker answered when it was not dismissed: the reason
//! value ("not_needed", "duplicate", "wrong_collection", "wrong_value", "ai_other"), or
//! none when the user skipped.
struct DeclineReasonAnswer
{
    std::optional<QString> reason;
};

//! \brief What the review controls need of the review service, the root view and the
//! message bars.
struct ReviewActionsPorts
{
    //! What waits on the user's review in a collection.
    struct Waiting
    {
        QSet<QString> records;
        QSet<QString> changes;
    };

    // --- required ---

    std::function<Future<review::ReviewAccept>(QStringList changeUids, QString method, QVariantMap properties,
                                               QStringList recordUids, bool skipStale)>
        accept;
    std::function<Future<review::ReviewDecline>(QStringList changeUids, QString method, QVariantMap properties,
                                                QStringList recordUids)>
        decline;
    //! The user's own drafts and pending changes of a collection.
    std::function<Future<Waiting>(QString collectionUid)> unreviewedIn;
    //! Whether a root view is there to ask questions and show message bars in.
    std::function<bool()> hasRootView;
    //! Asks \a question; \a onConfirm runs while the question stays up, its buttons
    //! disabled. Answers whether it was confirmed (false when dismissed).
    std::function<Future<bool>(ReviewQuestion question, std::function<Future<void>()> onConfirm)> confirm;
    //! The decline reason picker near \a anchor (root-view coordinates); none when it was
    //! dismissed.
    std::function<Future<std::optional<DeclineReasonAnswer>>(std::optional<QRectF> anchor)> pickReason;
    //! A text of the table with its "{}" filled by \a args.
    std::function<QString(QString key, QStringList args)> text;
    //! The plural form of \a key for \a count, with the count in its "{}".
    std::function<QString(QString key, int count)> plural;

    // --- optional ---

    std::function<void(QString text, QString actionLabel, std::function<void()> action, std::chrono::milliseconds shown)>
        info;
    std::function<void(QString text)> warning;
    std::function<void(QString text, QString actionLabel, std::function<void()> action)> error;
    //! Counts a collection usage event by name ("acceptAllCancelled", "declineUndone").
    std::function<void(QString name)> countCollection;
    //! Reports the reason given for declining the reviewed \a items with \a method.
    std::function<void(const std::vector<collection::ReviewedItem>& items, QString method, QString reason)> declineReason;
    //! Replaces the pending or failed change with that uid by \a edited; answers whether
    //! such a change was there. Unset: edits are never saved.
    std::function<Future<bool>(QString changeUid, extraction::AiRecordChange edited)> reviseChange;
};

//! \brief The one front door through which the screens accept and decline AI drafts and
//! pending AI changes: it asks for confirmation or a reason where the method calls for it,
//! calls the review service and tells the user of the outcome (with a retry after a
//! failure and an undo for 5 seconds after a decline).
//!
//! Methods: "single" (one item; no confirmation, a reason), "accept_all" and
//! "decline_all" (everything of a collection or of a list; confirmation, a reason),
//! "selection" (a screen's selection; confirmation, no reason) and "bulk_delete" (drafts
//! among deleted records; no reason). The bulk accepts leave stale changes open.
class ReviewActions
{
public:
    static constexpr std::chrono::milliseconds kUndoShown{5000};

    struct Ask
    {
        QString collectionUid;
        QString method;
        //! Both unset: everything of the collection that waits on the user's review.
        std::optional<QStringList> recordUids;
        std::optional<QStringList> changeUids;
        QVariantMap properties;
        //! The pressed control's rectangle in the root view, for the reason picker.
        std::optional<QRectF> anchor;
    };

    explicit ReviewActions(ReviewActionsPorts ports);

    //! Whether the accept went ahead: false with nothing to accept, no root view for a
    //! confirmation, a cancelled confirmation, an accept that failed, or one in which every
    //! item failed or was left stale (nothing accepted, queued or gone).
    Future<bool> acceptAll(Ask ask) const;
    //! Whether something was declined.
    Future<bool> decline(Ask ask) const;
    //! Whether the user's edits of change \a changeUid were saved: false when no pending or
    //! failed change has that uid, and, with an error bar, when saving failed.
    Future<bool> saveEdits(QString changeUid, extraction::AiRecordChange edited) const;
    //! The outcome of an accept: accepted, gone, stale and queued counts, then an error
    //! note when something failed, joined by " · ".
    QString summary(const review::ReviewAccept& outcome) const;

    //! Whether \a method asks for a confirmation before accepting.
    static bool confirmsAccept(const QString& method);
    //! Whether \a method asks for a reason before declining.
    static bool asksReason(const QString& method);

private:
    std::shared_ptr<const ReviewActionsPorts> m_ports;
};

} // namespace pellum::autopilot
