/*
 * Collects per-chat facts for a chunk's prompt and puts them into words. The load method fetches
 * the rooms and reduces each through of, and the other methods work on the resulting list alone.
 * Group chats carry only a name and id, so the lookups for read times, partners and phones hold
 * direct chats only.
 */
#include "services/extraction/runner/ChunkChats.h"

#include "services/chat/models/ChatRoomMember.h"
#include "services/extraction/runner/ReadChats.h"

namespace pellum::extraction {

Future<std::vector<ChunkChats::Chat>> ChunkChats::load(RoomFetch fetch, std::vector<QString> roomIds)
{
    std::map<QString, chat::ChatRoom> rooms;
    try {
        // The set asks for each room once, while the loop below follows roomIds, so order and
        // repeats come from the caller: ids a, c, b with c unknown give a, b.
        Future<std::map<QString, chat::ChatRoom>> fetched = fetch(QSet<QString>(roomIds.begin(), roomIds.end()));
        rooms = co_await fetched;
    } catch (...) {
        // Without the rooms the chunk is read without chat facts.
        co_return std::vector<Chat>{};
    }
    std::vector<Chat> chats;
    for (const auto& id : roomIds)
        if (const auto room = rooms.find(id); room != rooms.end())
            chats.push_back(of(room->second));
    co_return chats;
}

ChunkChats::Chat ChunkChats::of(const chat::ChatRoom& room)
{
    Chat chat;
    chat.direct = room.isDm();
    chat.name = room.displayName();
    chat.roomId = room.id();
    // Returning here leaves lastRead and phone unset for groups, which phones relies on, as it
    // tests the phone but not direct.
    if (!chat.direct)
        return chat;
    chat.lastRead = room.fields().readTs;
    // The member and its identifiers may both be absent; the chat then simply has no phone.
    if (const auto& member = room.dmMember(); member && member->identifiers())
        for (const auto& identifier : *member->identifiers())
            if (identifier.scheme == QLatin1String("tel")) {
                chat.phone = identifier.value;
                break;
            }
    return chat;
}

QString ChunkChats::describe(const Chat& chat)
{
    if (!chat.direct)
        return QStringLiteral("group \"") + chat.name + QLatin1Char('"');
    QString line = QStringLiteral("one-to-one with ") + chat.name;
    // When the partner's name is the phone number itself, it is not printed a second time.
    if (chat.phone && *chat.phone != chat.name)
        line += QStringLiteral(" (") + *chat.phone + QLatin1Char(')');
    return line + QStringLiteral(". ") + readLine(chat.name, chat.lastRead);
}

QString ChunkChats::readLine(const QString& name, const std::optional<QDateTime>& time)
{
    // No receipt is worded as unknown, not as unread, so that the reader of the prompt draws no
    // conclusion from its absence.
    if (!time)
        return QStringLiteral("No read receipt from ") + name
               + QStringLiteral(": whether they saw the user's messages is not known");
    return name + QStringLiteral(" last read it on ") + ReadChats::formatTime(*time)
           + QStringLiteral("; `<seen/>` marks the user's messages sent before then");
}

std::map<QString, QDateTime> ChunkChats::readTimes(const std::vector<Chat>& chats)
{
    std::map<QString, QDateTime> out;
    // A room listed twice keeps its first entry, since emplace does not overwrite.
    for (const auto& chat : chats)
        if (chat.direct && chat.lastRead)
            out.emplace(chat.roomId, *chat.lastRead);
    return out;
}

std::map<QString, QString> ChunkChats::partners(const std::vector<Chat>& chats)
{
    std::map<QString, QString> out;
    for (const auto& chat : chats)
        if (chat.direct)
            out.emplace(chat.roomId, chat.name);
    return out;
}

std::map<QString, QString> ChunkChats::phones(const std::vector<Chat>& chats)
{
    std::map<QString, QString> out;
    for (const auto& chat : chats)
        if (chat.phone)
            out.emplace(chat.roomId, *chat.phone);
    return out;
}

} // namespace pellum::extraction
