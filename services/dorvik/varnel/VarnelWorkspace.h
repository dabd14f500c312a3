#pragma once

#include "core/async/Clock.h"
#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelPrompt.h"
#include "services/extraction/fill/ExtractionFillOffer.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief What a finished run of the extraction service tells of the collections it read.
struct VarnelFinishedRun
{
    //! The uids of its collections.
    QSet<QString> collections;
    //! It read everything it was given.
    bool done = false;
    //! The messages it had left when it stopped.
    int messagesLeft = 0;
    //! The pieces it set aside unread.
    int setAside = 0;
};

//! \brief Who and where the assistant works, as the workspace event opens with it.
struct VarnelWorkspaceIdentity
{
    QString workspaceName;
    //! The country's name, else its stored code.
    QString country;
    QString userName;
    //! The user owns the workspace.
    bool owner = false;
    //! The business note as held; none when none is known.
    std::optional<QString> businessNote;
};

//! \brief What the workspace event and the facts behind it read; every member is required
//! unless marked.
struct VarnelWorkspacePorts
{
    //! Loads what the first line reads from caches (the country list); a failure leaves
    //! the stored country code. Unset: nothing is loaded.
    std::function<Future<void>()> prepare;
    //! Loads the stored fill offer, so that `offer` is current. Unset: nothing is loaded.
    std::function<Future<void>()> loadFillOffer;
    //! The current stored fill offer. Unset: none.
    std::function<extraction::ExtractionFillOffered()> offer;
    //! The extraction service's current agent; none without one.
    std::function<std::optional<extraction::ExtractionAgent>()> agent;
    //! The workspace's collections, in workspace order.
    std::function<std::vector<collection::Collection>()> collections;
    //! The visible chats' room ids: one-to-one chats with \a direct, else group chats.
    std::function<Future<std::vector<QString>>(bool direct)> visibleRoomIds;
    //! The display names of the rooms among \a roomIds that resolve.
    std::function<Future<std::map<QString, QString>>(QSet<QString> roomIds)> roomNames;
    //! Up to when each of \a collections was last read, by uid.
    std::function<Future<std::map<QString, QDateTime>>(std::vector<collection::Collection> collections)> lastReads;
    //! The rooms a watch covers among the visible one-to-one and group chats.
    std::function<std::vector<QString>(const extraction::ExtractionWatch& watch, const std::vector<QString>& direct,
                                       const std::vector<QString>& groups)>
        watchChats;
    //! The messages per room since \a from.
    std::function<Future<std::map<QString, qint64>>(QSet<QString> roomIds, QDateTime from)> messageCounts;
    //! The finished runs, newest first.
    std::function<std::vector<VarnelFinishedRun>()> finishedRuns;
    //! Who and where.
    std::function<VarnelWorkspaceIdentity()> identity;
    //! The chats line ("Chats: …").
    std::function<QString()> chatsLine;
    //! How a collection is set up for this user, with the room names known.
    std::function<QString(const collection::Collection& collection, const std::optional<extraction::ExtractionAgent>& agent,
                          const std::map<QString, QString>& names)>
        setUpAs;
    //! Whether organising goes through a collection's chats right now. Unset: never.
    std::function<bool(const QString& collectionUid)> readingNow;
    //! The conversation the event goes into; none without one.
    std::function<ConversationPtr()> conversation;
};

//! The fill-offer phrase of \a collection: its fields added after some records were made,
//! its fields whose options changed; "" when the offer names neither.
QString varnelFillOfferLine(const collection::Collection& collection, const extraction::ExtractionFillOffered& offer);

//! \brief What the model is told of the workspace before each turn: per-collection facts
//! of what is new in the chats, kept fresh for a while, and the `<workspace>` event, added
//! only when its text changed or the last one was summarised away.
class VarnelWorkspace final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kFresh{20};
    static constexpr std::chrono::seconds kWaitAtMost{4};

    explicit VarnelWorkspace(VarnelWorkspacePorts ports, QObject* parent = nullptr);

    //! Completes once the facts are fresh enough: at once when loaded less than kFresh
    //! ago, else with the load in flight (shared) or a new one, waited for at most
    //! kWaitAtMost. A load that fails or takes longer is logged and the turn goes on.
    Future<void> refreshFacts();
    //! Loads the facts and the watched chats' names. A load that ends after a newer one
    //! started stores nothing.
    Future<void> loadFacts();
    //! The next refresh loads again.
    void factsStale() { m_loadedAt.reset(); }
    //! Appends the `<workspace>` event when its text changed or the last one was summarised.
    void announceIfChanged();
    //! The text the event would carry now.
    QString text() const;
    //! " Reading: …" of a collection, or "".
    QString readingLine(const collection::Collection& collection) const;
    //! A new conversation announces the workspace on its first turn.
    void resetConversation();

    const std::map<QString, VarnelCollectionFacts>& facts() const { return m_facts; }
    const std::map<QString, QString>& watchedNames() const { return m_names; }

private:
    VarnelWorkspacePorts m_ports;
    std::map<QString, VarnelCollectionFacts> m_facts;
    std::map<QString, QString> m_names;
    std::optional<async::Clock::Duration> m_loadedAt;
    std::optional<Future<void>> m_inFlight;
    unsigned m_generation = 0;
    std::optional<QString> m_lastText;
    MessagePtr m_lastMessage;
};

} // namespace pellum::dorvik::varnel
