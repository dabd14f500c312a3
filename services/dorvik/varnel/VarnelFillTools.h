#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatBridge.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/extraction/runner/ReadChatsRun.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! The result data of a read that found nothing new in any of its collections' chats.
struct VarnelNothingToFill
{
};

//! The answer of a read, or of organise's fill route, while no chat network is linked.
extern const char* const kVarnelNotConnectedToRead;

//! \brief The workspace collection whose name is \a name, letter case and outer spaces
//! aside (ids never match); ToolValidationException naming the existing collections
//! (\a namesLine) and how to make a new one otherwise.
collection::Collection varnelCollectionNamed(const QString& name, const std::vector<collection::Collection>& all,
                                             const QString& namesLine);

//! The messages per chat a read may reach back: the first-read choices without 0.
inline constexpr std::array<int, 4> kVarnelReadCounts{50, 100, 500, 1000};

//! The day a read starts from: local midnight of the day \a value names (a time part is
//! dropped); none for an absent or blank value. ToolValidationException for a value that
//! is no day, or a day after \a now.
std::optional<QDateTime> varnelReadFrom(const Json& value, const QDateTime& now);
//! The messages per chat of `how_far_back`: none when absent; ToolValidationException for
//! anything but one of kVarnelReadCounts (a number is cut to its whole part first).
std::optional<int> varnelReadHowFar(const Json& value);
//! The instructions per collection name of `collection_instructions`: entries with a blank
//! name or text are skipped, a later entry for a name replaces an earlier one.
std::map<QString, QString> varnelReadCollectionInstructions(const Json& value);

//! How one read goes beyond "what is new in each collection's own chats".
struct VarnelReadOptions
{
    std::optional<QDateTime> from;
    //! The latest this many messages of each chat.
    std::optional<int> messages;
    bool again = false;
    std::optional<QString> instructions;
    std::map<QString, QString> collectionInstructions;
};

//! \brief What the read path reaches of the chats, the collections, the fill queue and the
//! assistant conversation. The read is offered only with `start` set.
struct VarnelReadPathPorts
{
    //! Whether the conversation's main list holds \a tool: the texts name only those. Unset:
    //! every tool.
    std::function<bool(VarnelTool tool)> offers;
    //! The chat-network accounts that are linked. Unset: none.
    std::function<std::vector<chat::ChatBridge>()> linkedAccounts;
    //! The linked accounts whose history still comes in for the first time. Unset: none.
    std::function<std::vector<chat::ChatBridge>()> importingAccounts;
    //! The visible chats' ids, pinned first: one-to-one chats for true, groups for false,
    //! every chat for none.
    std::function<Future<std::vector<QString>>(std::optional<bool> direct)> visibleRooms;
    //! The visible chats whose name matches \a query, pinned first.
    std::function<Future<std::vector<QString>>(QString query)> searchRooms;
    //! For each room, the time of its n-th newest message.
    std::function<Future<QHash<QString, QDateTime>>(QSet<QString> rooms, int n)> nthNewest;
    //! The workspace's collections in the collection service's order.
    std::function<std::vector<collection::Collection>()> collections;
    //! The chats each of \a collections reads by its watch, by collection uid; a collection
    //! without a watch is left out.
    std::function<Future<std::map<QString, std::vector<QString>>>(std::vector<collection::Collection> collections)>
        ownChats;
    //! Hands one read to the fill queue (ReadChatsRun::run with the current agent). Throws
    //! extraction::ExtractionStartException when the server cannot be reached.
    std::function<Future<extraction::ReadChatsResult>(extraction::ReadChatsRequest request, QString conversationId)> start;
    //! Takes collections out of the fill offer's new ones. Unset: nothing.
    std::function<Future<void>(QStringList uids)> takeNew;
    //! A read waits behind another: its note goes to the conversation once it starts or has
    //! its turn. Unset: nothing.
    std::function<void(QString conversationId, std::vector<collection::Collection> collections,
                       Future<extraction::ExtractionFillStart> queued)>
        noteQueued;
    //! The chat open beside the assistant. Unset: none.
    std::function<std::optional<QString>()> openRoom;
    //! The chats attached to the user's latest message that had any. Unset: none.
    std::function<std::vector<QString>()> attachedRooms;
    //! The conversation's import warning key: the importing accounts last warned of.
    std::function<std::optional<QString>()> importKey;
    std::function<void(std::optional<QString> key)> setImportKey;
    //! The progress text of a starting read. Unset: none is shown.
    std::function<QString()> startingText;
    //! The local time. Unset: QDateTime::currentDateTime.
    std::function<QDateTime()> now;
};

//! \brief The assistant's read of whole chats into collections the user has: the read_chats
//! tool, its choice of chats, the waits for chats to be connected and imported, and the
//! hand-over to the fill queue. organise's fill route reads through the same path.
//!
//! Held by the controller and shared with the design helper; UI thread only.
class VarnelReadPath : public std::enable_shared_from_this<VarnelReadPath>
{
public:
    explicit VarnelReadPath(VarnelReadPathPorts ports);

    bool offered() const { return bool(m_ports.start); }
    //! Whether any chat-network account is linked.
    bool chatsConnected() const;
    //! The refusal while newly linked accounts still import their history, once per set of
    //! importing accounts; none when nothing imports or the user was told of these already.
    //! \a tool is the calling tool, named in the text.
    std::optional<std::string> importWait(VarnelTool tool);
    //! The rooms `room_ids` or `chats` choose; none for each collection's own chats.
    Future<std::optional<QStringList>> readRooms(Json arguments);
    //! The rooms of `chats` "open", "attached" or "named", an empty list for "all", none
    //! otherwise. The refusals name \a leaveOut, the calling tool's `chats` value for no
    //! particular chats.
    Future<std::optional<QStringList>> pinnedRooms(Json arguments, QString leaveOut);
    //! Reads \a names' chats (or \a rooms) for the conversation \a conversationId.
    Future<ToolAnswer> readChats(QStringList names, std::optional<QStringList> rooms, VarnelReadOptions options,
                                 QString conversationId);
    //! The read_chats tool.
    DorvikLlmTool readChatsTool();
    //! Whether the main list holds \a tool, so that a text may name it.
    bool offers(VarnelTool tool) const { return !m_ports.offers || m_ports.offers(tool); }

private:
    Future<ToolAnswer> startRead(std::vector<collection::Collection> collections, std::optional<QStringList> rooms,
                                 VarnelReadOptions options, QString conversationId);
    Future<ToolAnswer> readOwnChats(std::vector<collection::Collection> collections, VarnelReadOptions options,
                                    QString conversationId);
    //! The earliest time of the \a count-th newest message over \a rooms; now when none has one.
    Future<QDateTime> reachOf(QStringList rooms, int count);
    QDateTime now() const;

    VarnelReadPathPorts m_ports;
};

using VarnelReadPathPtr = std::shared_ptr<VarnelReadPath>;

} // namespace pellum::dorvik::varnel
