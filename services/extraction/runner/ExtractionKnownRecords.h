#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/collection/data/enums/ReviewScope.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/Record.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <set>
#include <span>
#include <vector>

namespace pellum::chat {
class ChatEventDataAccess;
class ContactCardReader;
} // namespace pellum::chat
namespace pellum::collection {
class CollectionRecordDataAccess;
}
namespace pellum::contact {
class ContactService;
}

namespace pellum::extraction {

//! \brief The prompt section that shows the model the records already made from a
//! chunk's chats, so that it updates them instead of creating them again, and the list of
//! what it showed (the update targets the draft tool may address).
//!
//! The record and event reads are ports (`Lookups`); each failing read leaves its part of
//! the block empty, so building the block never fails on a lookup.
struct ExtractionKnownRecords
{
    //! The most fetch rounds of a reply chain, and the most links one walk follows.
    static constexpr int kChainRounds = 25;
    static constexpr int kChainSteps = 25;
    //! The most ids an id list writes out.
    static constexpr std::size_t kListedIds = 5;

    //! Stored events of \a room with the given ids (missing ones left out).
    using EventsRead
        = std::function<Future<std::vector<chat::ChatEvent>>(const QString& room, const std::vector<QString>& ids)>;

    //! For \a events (one room's chunk messages, oldest first): each message id → the
    //! ids of the chunk messages that reply to it, directly or through a chain of stored
    //! replies. Reply targets outside the chunk are read through \a read, at most
    //! kChainRounds rounds (a failing read counts as none); each walk follows at most
    //! kChainSteps links and ends at an id it already visited, so a cycle ends it.
    static Future<std::map<QString, std::set<QString>>> replyChains(std::vector<chat::ChatEvent> events, QString room,
                                                                    EventsRead read);

    //! The records of one room and collection that a slot lists: the recent ones that
    //! passed the filter, then the pinned ones; and the pinned uids.
    struct Slot
    {
        std::vector<collection::Record> listed;
        std::set<QString> pinned;
    };
    //! Records with a chat link to any of the ids (the pinned ones).
    using ForEvents = std::function<Future<std::vector<collection::Record>>(const std::set<QString>& eventIds)>;
    //! The most recently active records, at most the limit.
    using ForPair = std::function<Future<std::vector<collection::Record>>(int limit)>;
    using Filter = std::function<bool(const collection::Record&)>;
    //! Pinned: the records \a forEvents finds for \a interest (none asked when it is
    //! empty); then up to max(2, \a limit − pinned) recent records from \a forPair that
    //! are not pinned. Both through \a filter; a failing lookup counts as no records.
    static Future<Slot> slot(std::set<QString> interest, int limit, Filter filter, ForEvents forEvents,
                             ForPair forPair);

    //! What one rendered record names beside itself.
    struct RenderInputs
    {
        //! Its last source message.
        std::optional<chat::ChatEvent> last{};
        std::vector<QString> madeFrom{};
        std::vector<QString> repliedBy{};
        std::vector<QString> marks{};
    };
    //! "- <collection> · <title> — record_uid `<uid>`[ — Draft: not reviewed yet]", then
    //! indented lines: From (sender, last message, time, files per file field), the
    //! values, the Fixed team members, the marks, Made from and Replied to. The values are
    //! shown with \a environment.
    static QString render(const collection::Record& record, const collection::Collection& collection,
                          const RenderInputs& inputs, const collection::CollectionEnvironment& environment);
    static QString render(const collection::Record& record, const collection::Collection& collection,
                          const collection::CollectionEnvironment& environment);
    //! A value as the block shows it, at most 200 characters: a price as currency and
    //! amount (two decimals only with a fraction), a number with the field's suffix, any
    //! other value as \a environment shows it.
    static std::optional<QString> display(const collection::FieldValue& value,
                                          const collection::CollectionEnvironment& environment);
    //! The display of the record's first value of the primary field that has one.
    static std::optional<QString> titleOf(const collection::Record& record, const collection::Collection& collection,
                                          const collection::CollectionEnvironment& environment);

    //! The block: every record shown, once each in the order first shown; its text
    //! (empty when nothing is shown); and per (room, sender) the last source message of
    //! that person's latest record in the room.
    struct Block
    {
        std::vector<collection::Record> records{};
        QString text{};
        std::map<std::pair<QString, QString>, std::pair<QDateTime, QString>> lastSourceBySender{};
    };

    //! Where the block reads. Every lookup may fail; a failure leaves its part empty.
    struct Lookups
    {
        //! Records of (room, collection uid) in scope, most recently active first.
        std::function<Future<std::vector<collection::Record>>(const QString& room, const QString& collection, int limit,
                                                              const collection::ReviewScope& scope)>
            forPair;
        //! Records of (room, collection uid) in scope with a chat link to any of the ids.
        std::function<Future<std::vector<collection::Record>>(const QString& room, const QString& collection,
                                                              const std::set<QString>& ids,
                                                              const collection::ReviewScope& scope)>
            forEvents;
        //! Records of a collection uid in scope holding any of the contacts.
        std::function<Future<std::vector<collection::Record>>(const QString& collection, const std::set<QString>& contacts,
                                                              int limit, const collection::ReviewScope& scope)>
            forContacts;
        //! The contact uids of the senders of the events and of the cards shared in them.
        std::function<Future<std::set<QString>>(const std::vector<chat::ChatEvent>& events)> contactsIn;
        //! Stored events of a room by id.
        EventsRead events;
        //! What the records' values are shown with; required.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
    };
    //! What `build` reads: the local records, the chat store's events, the contact book
    //! and the contact cards already read. Each must outlive the block's building; the
    //! contacts and cards may be missing (no same-people section then).
    struct Stores
    {
        collection::CollectionRecordDataAccess* records = nullptr;
        chat::ChatEventDataAccess* events = nullptr;
        const contact::ContactService* contacts = nullptr;
        const chat::ContactCardReader* cards = nullptr;
        //! What the records' values are shown with; required.
        std::shared_ptr<const collection::CollectionEnvironment> environment;
    };
    //! The lookups over \a stores: records of \a workspace, not deleted, linked to a room,
    //! to events or to contacts; events of a room by id; the chunk's contacts, the
    //! signed-in chat user \a chatUserId left out; the stores' environment.
    static Lookups lookupsIn(Stores stores, QString workspace, std::optional<QString> chatUserId);
    //! `assemble` over `lookupsIn`, with \a workspaceCollections the workspace's collections
    //! (`CollectionService::types`).
    static Future<Block> build(ExtractionChunk chunk, std::optional<QString> me, QString workspace,
                               std::optional<QString> chatUserId, Stores stores,
                               std::vector<collection::Collection> workspaceCollections);

    //! The section "RECORDS ALREADY MADE FROM THESE CHATS" for \a chunk: per room and
    //! collection its reviewed records and (with \a me) the user's own drafts, those tied to
    //! the chunk pinned, each person's latest record; other collections' records made from
    //! the same messages; and records of the same people from any chat. Fails with an
    //! ArgumentError when \a lookups has no environment.
    static Future<Block> assemble(ExtractionChunk chunk, Lookups lookups, std::optional<QString> me,
                                  std::vector<collection::Collection> workspaceCollections);
    //! "## RECORDS TO FILL IN" with each record whose collection is among \a collections,
    //! made from all its chat links; the block holds every given record.
    static Block forRefill(const std::vector<collection::Record>& records,
                           const std::vector<collection::Collection>& collections,
                           const collection::CollectionEnvironment& environment);

    //! The contacts who wrote in \a events (senders other than \a chatUserId, by their first
    //! "tel" identifier) or were shared in them (the phones and e-mails of the cards
    //! \a cards has read), as contact uids.
    static std::set<QString> contactsIn(const std::vector<chat::ChatEvent>& events,
                                        const std::optional<QString>& chatUserId,
                                        const contact::ContactService& contacts, const chat::ContactCardReader* cards);

    //! The first kListedIds ids in backticks, joined by ", ", and " and <n> more".
    static QString idList(const std::vector<QString>& ids);
    //! "## RECORDS ALREADY MADE FROM THESE CHATS" and what the model is to make of them;
    //! the sentences on the same-people section and on other collections' lines only
    //! when those are shown.
    static QString header(bool samePeople, bool alreadyRecorded);
};

} // namespace pellum::extraction
