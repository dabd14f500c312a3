/*
 * Replaces the desktop, the permission prompt and the chat service with in-memory fakes whose
 * futures are complete when returned, so no bus or server is needed. Tests script them through
 * public members and read back the calls they recorded. The desktop fake also hands clicks to the
 * handler that setUp() received, and the chat fake passes sign-ins, messages and room updates on
 * to the callbacks registered with it.
 */
#pragma once

#include "app/router/RoutePath.h"
#include "services/notifications/MessageNotifierPorts.h"
#include "services/notifications/NotificationCenter.h"
#include "services/notifications/NotificationPorts.h"

#include <QtCore/QStringList>

#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pellum::test {

//! A routing with only its required port, which knows the program's chat room locations.
inline notifications::NotificationRouting chatRoomRouting()
{
    notifications::NotificationRouting routing;
    routing.isChatRoom = [](const QString& location) {
        // The location is parsed and not compared as text, so it matches whatever room id it
        // holds.
        return app::RoutePaths::parse(location) == app::RoutePath::chatRoom;
    };
    return routing;
}

//! Records shows and cancels; what it shows stays "on screen" until cancelled.
class FakeNotificationCenter : public notifications::NotificationCenter
{
public:
    Future<void> setUp(ClickHandler onClick) override
    {
        ++setUps;
        // Fails this many calls and then succeeds: with 2, the third call is the first to store a
        // handler, and setUps has counted all three. The error is thrown from the call itself, not
        // returned in a future.
        if (failSetUps > 0) {
            --failSetUps;
            throw std::runtime_error("no notification daemon");
        }
        clickHandler = std::move(onClick);
        return Future<void>::ready();
    }
    Future<void> show(const notifications::LocalNotification& n) override
    {
        shown.push_back(n);
        // The same id replaces the entry here, while shown keeps both calls.
        onScreen[n.id] = n;
        return Future<void>::ready();
    }
    Future<QSet<QString>> activeThreads() override
    {
        QSet<QString> threads;
        for (const auto& [id, n] : onScreen)
            threads.insert(n.thread);
        return Future<QSet<QString>>::ready(threads);
    }
    Future<void> cancel(int id) override
    {
        // Recorded even when nothing with this id is on screen.
        cancelled.push_back(id);
        onScreen.erase(id);
        return Future<void>::ready();
    }
    // Needs a setUp() that succeeded before, since that is what fills clickHandler.
    void click(const std::optional<QString>& payload) { clickHandler(payload); }

    int setUps = 0;
    int failSetUps = 0;
    ClickHandler clickHandler;
    std::vector<notifications::LocalNotification> shown;
    std::map<int, notifications::LocalNotification> onScreen;
    std::vector<int> cancelled;
};

// Answers from granted, which a request does not change, and keeps the surface of each request,
// repeats included.
class FakeNotificationPermission : public notifications::NotificationPermission
{
public:
    Future<bool> isGranted() override { return Future<bool>::ready(granted); }
    Future<void> requestAccessOnce(const std::string& surface) override
    {
        requests.push_back(surface);
        return Future<void>::ready();
    }
    bool granted = true;
    std::vector<std::string> requests;
};

//! The chat service as the notifier sees it: scripted rooms, recorded callbacks.
class FakeNotifierChat : public notifications::NotifierChat
{
public:
    Future<void> initialize() override
    {
        ++initializations;
        if (failStart)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("homeserver unreachable")));
        return Future<void>::ready();
    }
    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> userId() const override { return user; }
    bool isViewingRoom(const QString& roomId) const override { return viewing.contains(roomId); }

    void setIncomingMessageCallback(const std::string& name, IncomingMessage cb) override
    {
        // A second registration under the same name replaces the first, while registrations still
        // goes up.
        incoming[name] = std::move(cb);
        ++registrations;
    }
    void setRoomsUpdatedCallback(const std::string& name, RoomsUpdated cb) override { updated[name] = std::move(cb); }
    void setSignedInCallback(const std::string& name, SignedIn cb) override { signedInCallbacks[name] = std::move(cb); }
    void removeIncomingMessageCallback(const std::string& name) override { incoming.erase(name); }
    void removeRoomsUpdatedCallback(const std::string& name) override { updated.erase(name); }
    void removeSignedInCallback(const std::string& name) override { signedInCallbacks.erase(name); }

    Future<QStringList> visibleRoomIds(const QStringList& ids) override
    {
        QStringList visible;
        for (const QString& id : ids) {
            // A room counts as visible when rooms has an entry for it; the order of ids is kept.
            if (rooms.count(id))
                visible.append(id);
        }
        return Future<QStringList>::ready(visible);
    }
    Future<std::vector<chat::ChatRoom>> fetchRoomsByIds(const QStringList& ids) override
    {
        fetched.append(ids);
        std::vector<chat::ChatRoom> found;
        // at() throws for an unknown id, which exposes a caller that did not filter through
        // visibleRoomIds() first.
        for (const QString& id : ids)
            found.push_back(rooms.at(id));
        return Future<std::vector<chat::ChatRoom>>::ready(found);
    }

    //! The chat service finishing a homeserver sign-in.
    void signIn()
    {
        signedIn = true;
        // A callback may register or remove sign-in callbacks while it runs, so the loop goes over
        // a copy. signedIn is set first, so the callbacks already see the signed-in state.
        const auto callbacks = signedInCallbacks;
        for (const auto& [name, cb] : callbacks)
            cb();
    }
    void deliver(const QString& roomId, const QString& eventId)
    {
        // Goes over the live map, so a callback must not remove its own entry from here.
        for (const auto& [name, cb] : incoming)
            cb(roomId, eventId);
    }
    void roomsUpdated(const QStringList& ids)
    {
        for (const auto& [name, cb] : updated)
            cb(ids);
    }

    bool failStart = false;
    bool signedIn = true;
    int initializations = 0;
    int registrations = 0;
    std::optional<QString> user = QStringLiteral("@me:x");
    QSet<QString> viewing;
    std::map<QString, chat::ChatRoom> rooms;
    // The ids of all fetches, joined in one list.
    QStringList fetched;
    std::map<std::string, IncomingMessage> incoming;
    std::map<std::string, RoomsUpdated> updated;
    std::map<std::string, SignedIn> signedInCallbacks;
};

} // namespace pellum::test
