#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief A few facts about each chat of a chunk, for its prompt: one-to-one or not, the
//! partner's name and phone, and when the partner last read it.
struct ChunkChats
{
    //! What the prompt knows of one chat.
    struct Chat
    {
        bool direct = false;
        //! A direct chat's stored read time (the partner's read receipt).
        std::optional<QDateTime> lastRead{};
        QString name{};
        //! A direct chat's partner's first "tel" identifier.
        std::optional<QString> phone{};
        QString roomId{};
        bool operator==(const Chat&) const = default;
    };
    //! The rooms of the given ids that the chat store holds (`ChatService::fetchRoomsByIds`).
    using RoomFetch = std::function<Future<std::map<QString, chat::ChatRoom>>(QSet<QString> roomIds)>;

    //! The facts of the rooms \a roomIds in that order; rooms not found are left out, and
    //! a failing fetch gives none: the chunk is then read without chat facts.
    static Future<std::vector<Chat>> load(RoomFetch fetch, std::vector<QString> roomIds);
    static Chat of(const chat::ChatRoom& room);

    //! `group "<name>"`, or "one-to-one with <name>[ (<phone>)]. " and its read line.
    static QString describe(const Chat& chat);
    //! Whether, and until when, \a name is known to have read the user's messages.
    static QString readLine(const QString& name, const std::optional<QDateTime>& time);

    //! Room id → read time of the direct chats that have one.
    static std::map<QString, QDateTime> readTimes(const std::vector<Chat>& chats);
    //! Room id → partner name of the direct chats.
    static std::map<QString, QString> partners(const std::vector<Chat>& chats);
    //! Room id → phone, where one is known.
    static std::map<QString, QString> phones(const std::vector<Chat>& chats);
};

} // namespace pellum::extraction
