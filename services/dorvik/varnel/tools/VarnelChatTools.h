#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/dorvik/agents/DorvikRoomMessageExtended.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/models/DorvikRoomMessage.h"
#include "services/extraction/runner/ChunkChats.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief What the chat reading tools read: the chat service's local queries, the history
//! imports, the readers of map links and contact cards, and the text table. All but
//! `prepare`, `importingAccounts` and `text` are required.
struct VarnelChatReads
{
    //! The visible rooms, pinned first, then by last activity, then by name.
    std::function<Future<std::vector<QString>>()> visibleRoomIds;
    //! The visible rooms matching a search term, in the same order.
    std::function<Future<std::vector<QString>>(QString query)> searchRoomIds;
    //! The visible rooms among the ids.
    std::function<Future<std::map<QString, chat::ChatRoom>>(QSet<QString> roomIds)> roomsByIds;
    std::function<Future<chat::TimelinePage>(QString roomId, int limit, chat::TimelineOptions options)> timeline;
    //! The message search, best first; with rooms, within those rooms only.
    std::function<Future<std::vector<chat::MessageSearchHit>>(QString query, int limit,
                                                              std::optional<QSet<QString>> rooms)>
        searchMessages;
    std::function<Future<std::optional<chat::ChatEvent>>(QString roomId, QString eventId)> eventById;
    //! The bridge accounts whose first history import is still tracked. Unset: none.
    std::function<std::set<QString>()> importingAccounts;
    //! Resolves the map links and reads the contact cards of the events, so that rendering
    //! shows places and cards. Unset: nothing is read first.
    std::function<Future<void>(std::vector<chat::ChatEventPtr> events)> prepare;
    //! The facts of the rooms (ChunkChats::load).
    std::function<Future<std::vector<extraction::ChunkChats::Chat>>(std::vector<QString> roomIds)> chatFacts;
    //! The signed-in chat user's id.
    std::function<QString()> userId;
    //! What rendering reads of the contact cards, map links and contacts already loaded.
    DorvikRoomMessage::Sources sources;
    //! A text of the text table by key. Unset: the key.
    std::function<QString(const QString& key)> text;
};

//! The chat room ids the user attached as context to their latest message.
using VarnelAttachedChats = std::function<std::set<QString>()>;
//! The room id of the chat open beside the assistant, none without one.
using VarnelOpenChat = std::function<std::optional<QString>()>;
using VarnelRegistryPtr = std::shared_ptr<DorvikMessageRegistry>;

//! The result value of list_chats: the search term (none without one) and how many chats
//! were shown.
struct ChatRoomsResult
{
    std::optional<QString> query;
    int count = 0;
    bool operator==(const ChatRoomsResult&) const = default;
};

//! The result value of fetch_chat_messages and search_chat_messages: the query of a search
//! or the chat's name of a read, and how many messages the model was shown.
struct ChatMessagesResult
{
    std::optional<QString> subject;
    int count = 0;
    bool isSearch = false;
    bool operator==(const ChatMessagesResult&) const = default;
};

//! \brief The tools through which the assistant's model looks into the user's chats on its
//! own: list_chats, fetch_chat_messages and search_chat_messages. Every message they show
//! enters the conversation's message registry, so that the model can name it later.
//!
//! Peer-written names are escaped in the chat lines and model-written queries reach the
//! full-text search only as bound parameters. UI thread only.
class VarnelChatTools
{
public:
    VarnelChatTools() = delete;

    static DorvikLlmTool listChats(VarnelChatReads reads, VarnelAttachedChats attached, const std::string& name,
                                   VarnelOpenChat open);
    static DorvikLlmTool fetchChatMessages(VarnelChatReads reads, VarnelAttachedChats attached, const std::string& name,
                                           VarnelOpenChat open, VarnelRegistryPtr registry);
    static DorvikLlmTool searchChatMessages(VarnelChatReads reads, VarnelAttachedChats attached,
                                            const std::string& name, VarnelOpenChat open, VarnelRegistryPtr registry);

    //! Up to \a limit hits ranked by how many of \a words they hold (ties by the order they
    //! were found), searching each word alone; with \a rooms, within those rooms.
    static Future<std::vector<chat::MessageSearchHit>> anyWordHits(VarnelChatReads reads, std::vector<QString> words,
                                                                   int limit, std::optional<QSet<QString>> rooms);

    //! The words of \a query for the any-word search: lower case, split at everything but
    //! letters, digits and currency signs, pieces of at least 3 characters or a lone
    //! currency sign, repeats dropped, at most 8.
    static std::vector<QString> _searchWords(const QString& query);
    //! A positive limit from \a value: a number truncated, capped at \a maximum; missing,
    //! zero, negative or not a number gives \a fallback.
    static int _clamp(const std::optional<Json>& value, int fallback, int maximum);
    //! \a value trimmed when it is a text with something in it, else none.
    static std::optional<QString> _nonEmpty(const std::optional<Json>& value);
    //! The `<chat …/>` line of \a room, every attribute escaped.
    static QString _describeRoom(const chat::ChatRoom& room, const std::set<QString>& attached,
                                 const std::optional<QString>& openRoomId);

    struct Rendered
    {
        QString text;
        int count = 0;
    };
    //! Renders \a events for the model and enters them into \a registry.
    static Future<Rendered> _registerAndRender(VarnelChatReads reads, std::vector<chat::ChatEvent> events,
                                               VarnelRegistryPtr registry);

    //! The sentence the tools add while chats are still coming in for the first time.
    static constexpr const char* kImportingNote =
        "Chats are still coming in for the first time, so this is not all of them yet: never treat it as the whole "
        "inbox.";
};

} // namespace pellum::dorvik::varnel
