/*
 * Finds what an assistant turn added by comparing draft uids from before and after it.
 * runningChanged() drives everything: a start stores a snapshot from draftUids() as a future, and
 * an end hands the conversation and turn number to review(). The review waits for that snapshot,
 * then reads draft records and, if none is new, pending changes. m_turns ties a review to its own
 * turn.
 */
#include "features/assistant/state/VarnelTurnDrafts.h"

#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"

#include <QtCore/QDebug>

namespace pellum::assistant {

VarnelTurnDrafts::VarnelTurnDrafts(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // The methods below call these five ports without testing them first, so they are checked once
    // here; an empty std::function converts to false.
    requirePorts("VarnelTurnDrafts", {{"drafts", bool(m_ports.drafts)},
                                      {"pendingChanges", bool(m_ports.pendingChanges)},
                                      {"conversationId", bool(m_ports.conversationId)},
                                      {"beside", bool(m_ports.beside)},
                                      {"open", bool(m_ports.open)}});
}

void VarnelTurnDrafts::runningChanged(bool running)
{
    // A repeated flag must not count as an edge: a second true would replace the snapshot with one
    // that may already hold this turn's drafts.
    if (running == m_running)
        return;
    m_running = running;
    if (running) {
        ++m_turns;
        m_before = draftUids(m_ports.conversationId());
        return;
    }
    const std::optional<QString> conversation = m_ports.conversationId();
    // Only beside the chat, for the conversation that ran.
    if (!conversation || !m_ports.beside())
        return;
    m_review = review(*conversation, m_turns);
}

void VarnelTurnDrafts::logFailure(const QString& conversation, std::exception_ptr error) const
{
    qWarning().noquote() << "VarnelChat: reading the drafts of conversation " + conversation
                                + QStringLiteral(" failed: ") + QString::fromStdString(errorText(error));
}

Future<QSet<QString>> VarnelTurnDrafts::draftUids(std::optional<QString> conversation)
{
    if (!conversation)
        co_return QSet<QString>{};
    QSet<QString> uids;
    // Both reads share one try, so when the second fails the uids of the first are dropped too.
    try {
        Future<std::vector<Draft>> drafts = m_ports.drafts(*conversation);
        for (const Draft& draft : co_await async::guarded(this, drafts))
            uids.insert(draft.uid);
        Future<std::vector<Draft>> changes = m_ports.pendingChanges(*conversation);
        for (const Draft& change : co_await async::guarded(this, changes))
            uids.insert(change.uid);
    } catch (...) {
        logFailure(*conversation, std::current_exception());
        co_return QSet<QString>{};
    }
    co_return uids;
}

Future<void> VarnelTurnDrafts::review(QString conversation, int turn)
{
    // This copy keeps the turn's own snapshot, because a turn starting during the wait assigns a
    // new one to m_before.
    Future<QSet<QString>> taking = m_before;
    const QSet<QString> before = co_await async::guarded(this, taking);
    std::vector<Draft> drafts;
    try {
        Future<std::vector<Draft>> reading = m_ports.drafts(conversation);
        drafts = co_await async::guarded(this, reading);
    } catch (...) {
        logFailure(conversation, std::current_exception());
        co_return;
    }
    // If turn 3 is under review while turn 4 starts and ends, m_running is false again, but
    // m_turns is 4 and the review stops.
    const auto stillCurrent = [&] {
        return m_ports.beside() && m_ports.conversationId() == std::optional<QString>(conversation) && m_turns == turn
            && !m_running;
    };
    if (!stillCurrent())
        co_return;
    // With a and b in the snapshot and a, c, d read now, the collection of c opens and pending
    // changes are not read.
    for (const Draft& draft : drafts)
        if (!before.contains(draft.uid)) {
            m_ports.open(draft.collectionId);
            co_return;
        }
    std::vector<Draft> changes;
    try {
        Future<std::vector<Draft>> reading = m_ports.pendingChanges(conversation);
        changes = co_await async::guarded(this, reading);
    } catch (...) {
        logFailure(conversation, std::current_exception());
        co_return;
    }
    // The second read was another wait, so the earlier check no longer counts.
    if (!stillCurrent())
        co_return;
    for (const Draft& change : changes)
        if (!before.contains(change.uid)) {
            m_ports.open(change.collectionId);
            co_return;
        }
}

} // namespace pellum::assistant
