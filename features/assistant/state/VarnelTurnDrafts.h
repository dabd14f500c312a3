#pragma once

#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellum::assistant {

//! \brief Opens beside the chat the drafts a turn of the assistant made.
//!
//! When a turn starts it takes the uids of the conversation's unreviewed draft records and
//! pending AI changes; when the turn ends it reads them again and opens the drafts of the
//! collection of the first new draft record (else of the first new pending change). It opens
//! nothing when the pane no longer stands beside the chat, the conversation changed or
//! another turn runs by the time the reads answer, or when its owner is gone. A failed read is
//! logged; at the start it leaves an empty set, so every draft then counts as new.
class VarnelTurnDrafts : public QObject
{
    Q_OBJECT

public:
    //! A draft record or a pending change, the collection it is in and the record it shows
    //! as (a draft record is its own record).
    struct Draft
    {
        QString uid;
        QString collectionId;
        QString recordUid;
    };
    struct Ports
    {
        //! The conversation's unreviewed draft records. Required.
        std::function<Future<std::vector<Draft>>(QString conversation)> drafts;
        //! The conversation's pending AI changes. Required.
        std::function<Future<std::vector<Draft>>(QString conversation)> pendingChanges;
        //! The active conversation's id; none while the assistant is not active. Required.
        std::function<std::optional<QString>()> conversationId;
        //! Whether panes stand beside the chat (the wide full page) now. Required.
        std::function<bool()> beside;
        //! Opens the drafts of a collection. Required.
        std::function<void(const QString& collectionId)> open;
    };

    explicit VarnelTurnDrafts(Ports ports, QObject* parent = nullptr);

    //! The controller's running flag as of its latest change: a start takes the uids, an end
    //! reviews the turn.
    void runningChanged(bool running);
    //! The review of the turn that ended last; completed when there is none.
    Future<void> lastReview() const { return m_review; }

private:
    Future<QSet<QString>> draftUids(std::optional<QString> conversation);
    Future<void> review(QString conversation, int turn);
    void logFailure(const QString& conversation, std::exception_ptr error) const;

    Ports m_ports;
    bool m_running = false;
    //! Counts turn starts: a review stops when another turn started meanwhile.
    int m_turns = 0;
    Future<QSet<QString>> m_before = Future<QSet<QString>>::ready({});
    Future<void> m_review = Future<void>::ready();
};

} // namespace pellum::assistant
