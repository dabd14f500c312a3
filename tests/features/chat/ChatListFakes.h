#pragma once

// A scripted chat store behind the chat list's ports: numbered rooms in list order, the
// calls the list makes, and reads that can be held back or failed.
#include "core/async/Future.h"
#include "features/chat/chat_list/ChatListPorts.h"
#include "services/chat/models/ChatRoom.h"
#include "tests/features/chat/ChatTestTexts.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pellum::chat::test {

inline QString roomId(int n)
{
    return QStringLiteral("!room%1:pellum.test").arg(n);
}

inline ChatRoom makeRoom(int n, std::int64_t unread = 0)
{
    ChatRoom::Fields f;
    f.name = QStringLiteral("Room %1").arg(n);
    f.unreadCount = unread;
    return ChatRoom(roomId(n), f);
}

struct FakeChatStore
{
    std::vector<QString> visible;
    std::map<QString, ChatRoom> rooms;
    std::vector<QSet<QString>> roomReads;
    int visibleReads = 0;
    //! While set, room reads wait for the test to release them.
    bool holdRoomReads = false;
    std::vector<std::pair<QSet<QString>, Completer<std::map<QString, ChatRoom>>>> heldReads;
    bool failRoomReads = false;
    bool failVisibleReads = false;
    bool failStart = false;
    bool failBackground = false;
    std::function<void(const QStringList&)> roomsUpdated;
    std::function<void()> bridgesListener;
    std::optional<std::vector<ChatListAccount>> accounts;
    //! The rows' words, shared by the copies of the store's ports.
    std::shared_ptr<ChatTexts> texts = std::make_shared<EnglishChatTexts>();

    explicit FakeChatStore(int count = 0)
    {
        for (int n = 0; n < count; ++n) {
            visible.push_back(roomId(n));
            rooms.emplace(roomId(n), makeRoom(n));
        }
    }

    std::map<QString, ChatRoom> answer(const QSet<QString>& ids) const
    {
        std::map<QString, ChatRoom> out;
        const QSet<QString> shown(visible.begin(), visible.end());
        for (const auto& id : ids) {
            const auto it = rooms.find(id);
            if (it != rooms.end() && shown.contains(id))
                out.emplace(id, it->second);
        }
        return out;
    }

    void releaseHeld()
    {
        auto held = std::move(heldReads);
        heldReads.clear();
        for (auto& [ids, completer] : held)
            completer.complete(answer(ids));
    }

    ChatListPorts ports()
    {
        ChatListPorts p;
        p.ensureLocalReady = [this]() -> Future<void> {
            if (failStart)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("store closed")));
            return Future<void>::ready();
        };
        p.isLocalReady = [] { return true; };
        p.setRoomsUpdated = [this](const std::string&, std::function<void(const QStringList&)> callback) {
            roomsUpdated = std::move(callback);
        };
        p.fetchVisibleRoomIds = [this]() -> Future<std::vector<QString>> {
            ++visibleReads;
            if (failVisibleReads)
                return Future<std::vector<QString>>::failed(std::make_exception_ptr(std::runtime_error("read failed")));
            return Future<std::vector<QString>>::ready(visible);
        };
        p.fetchRoomsByIds = [this](QSet<QString> ids) -> Future<std::map<QString, ChatRoom>> {
            roomReads.push_back(ids);
            if (failRoomReads)
                return Future<std::map<QString, ChatRoom>>::failed(
                    std::make_exception_ptr(std::runtime_error("read failed")));
            if (holdRoomReads) {
                heldReads.emplace_back(ids, Completer<std::map<QString, ChatRoom>>());
                return heldReads.back().second.future();
            }
            return Future<std::map<QString, ChatRoom>>::ready(answer(ids));
        };
        p.initializeChat = [this]() -> Future<void> {
            if (failBackground)
                return Future<void>::failed(std::make_exception_ptr(std::runtime_error("homeserver down")));
            return Future<void>::ready();
        };
        p.networkAccounts = [this] { return accounts; };
        p.setBridgesListener = [this](std::function<void()> callback) { bridgesListener = std::move(callback); };
        p.firstRoomsReceived = [] { return true; };
        p.texts = texts.get();
        return p;
    }
};

} // namespace pellum::chat::test
