/*
 * Stands in for everything the new-chat picker reaches through its ports. A test fills the books,
 * rooms and bridge answers of a world, hands its ports to a controller or modal, and reads back
 * the requests, events and openings they caused. The ports point into the world and read its
 * fields at call time, so a test can change the script midway, and the world must outlive whatever
 * uses its ports. Answers are ready at once unless a test holds them, so time passes on the clock
 * only where the picker itself waits.
 */
#pragma once

// The contact book, bridge and chat store behind the new-chat picker's tests: scripted
// answers, held requests the test completes, and a record of what the picker asked and
// tracked.

#include "core/async/Clock.h"
#include "features/chat/new_chat/ContactPickerPorts.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::chat::test {

// Numbers are stored exactly as given, so tests can mix spellings. An empty name leaves the
// contact's name unset, and no mxid or room is set.
inline Contact person(ContactKind kind, const QString& uid, const QString& name, const QStringList& numbers)
{
    Contact contact;
    contact.kind = kind;
    contact.uid = uid;
    if (!name.isEmpty())
        contact.name = name;
    for (const auto& number : numbers)
        contact.identifiers.append({QStringLiteral("tel"), number});
    return contact;
}

inline Contact whatsApp(const QString& uid, const QString& name, const QStringList& numbers, const QString& mxid,
                 std::optional<QString> dmRoomId = std::nullopt)
{
    Contact contact = person(ContactKind::whatsApp, uid, name, numbers);
    contact.mxid = mxid;
    contact.dmRoomId = std::move(dmRoomId);
    return contact;
}

//! The bridge, the book and the store the picker talks to, recording what it asked.
struct PickerWorld
{
    std::vector<Contact> phonebook;
    std::vector<Contact> whatsAppBook;
    std::vector<Contact> workspaceBook;
    // Clear it to script a user without a workspace.
    QString workspace = QStringLiteral("org-1");
    int workspaceReads = 0;
    bool hasAccounts = true;

    //! Numbers the bridge knows, with the answer it gives.
    std::map<QString, PickerBridgeAnswer> known;
    //! Numbers whose resolution fails.
    QSet<QString> failing;
    //! Held resolutions and creations, completed by the test.
    std::map<QString, std::shared_ptr<Completer<PickerBridgeAnswer>>> held;
    bool holdCreations = false;
    // Null until a creation is held, and replaced by the next held one. Check it before completing
    // it.
    std::shared_ptr<Completer<PickerBridgeAnswer>> heldCreation;
    // Without a value, the bridge answers a creation with an mxid but no room id.
    std::optional<QString> createdRoomId = QStringLiteral("!new:hs");
    bool createFails = false;
    struct Request
    {
        std::string kind;
        QString value;
        // Time on the async clock when the request came in, which lets a test measure the gap
        // between two requests.
        std::chrono::milliseconds at;
    };
    std::vector<Request> requests;

    //! Rooms in the local store; a room in `arrivesAfter` appears after that many lookups.
    std::map<QString, ChatRoom> rooms;
    std::map<QString, int> arrivesAfter;
    // Counts calls, not ids: one call for several rooms adds one.
    int roomLookups = 0;

    std::vector<std::pair<std::string, ContactPickerPorts::Properties>> events;
    QStringList openings;

    // The maps are keyed by the value as it arrives here, so scripts need the cleaned form, such
    // as "+15550100". Failure is checked first, then a held answer, then a known one. A number in
    // none of them gets an empty answer, meaning the bridge doesn't know it.
    Future<PickerBridgeAnswer> resolve(const QString& value)
    {
        // Recorded before the outcome is chosen, so failed and held requests count too.
        requests.push_back({"resolve", value, async::Clock::now()});
        if (failing.contains(value))
            return Future<PickerBridgeAnswer>::failed(std::make_exception_ptr(RecoverableError("bridge down")));
        if (auto h = held.find(value); h != held.end())
            return h->second->future();
        const auto found = known.find(value);
        return Future<PickerBridgeAnswer>::ready(found == known.end() ? PickerBridgeAnswer{} : found->second);
    }
    Future<PickerBridgeAnswer> create(const QString& value)
    {
        requests.push_back({"create", value, async::Clock::now()});
        // A failure takes priority over holding, so no completer is made when both are set.
        if (createFails)
            return Future<PickerBridgeAnswer>::failed(std::make_exception_ptr(RecoverableError("create_dm failed")));
        if (holdCreations) {
            heldCreation = std::make_shared<Completer<PickerBridgeAnswer>>();
            return heldCreation->future();
        }
        return Future<PickerBridgeAnswer>::ready(PickerBridgeAnswer{QStringLiteral("@wa:hs"), createdRoomId});
    }

    // The ports for reporting errors and opening a room are not set here; tests that watch them
    // assign their own.
    ContactPickerPorts ports()
    {
        ContactPickerPorts p;
        p.workspaceUid = [this] { return workspace; };
        p.phonebookContacts = [this] { return Future<std::vector<Contact>>::ready(phonebook); };
        p.whatsAppContacts = [this] { return Future<std::vector<Contact>>::ready(whatsAppBook); };
        p.workspaceContacts = [this](QString uid) {
            ++workspaceReads;
            EXPECT_EQ(uid, workspace);
            return Future<std::vector<Contact>>::ready(workspaceBook);
        };
        p.networks = [this] {
            PickerNetwork network;
            network.id = QStringLiteral("whatsapp");
            network.hasAccounts = hasAccounts;
            network.resolveIdentifier = [this](QString value) { return resolve(value); };
            network.createDirectMessage = [this](QString value) { return create(value); };
            return std::vector<PickerNetwork>{network};
        };
        p.fetchRoomsByIds = [this](QSet<QString> ids) {
            ++roomLookups;
            std::map<QString, ChatRoom> found;
            for (const auto& id : ids) {
                auto later = arrivesAfter.find(id);
                // The countdown runs only for ids listed there. With 3, the lookups leave 2, 1 and
                // 0, and the third puts the room in the store just before the search below, so
                // that same lookup returns it.
                if (later != arrivesAfter.end() && --later->second <= 0) {
                    rooms.emplace(id, ChatRoom(id));
                    arrivesAfter.erase(later);
                }
                if (auto room = rooms.find(id); room != rooms.end())
                    found.emplace(id, room->second);
            }
            return Future<std::map<QString, ChatRoom>>::ready(std::move(found));
        };
        p.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties& props) {
            // Events are kept under their wire names, so tests compare the strings that are sent,
            // such as "chat_started".
            const std::string event = analytics::wireName(tracked).toStdString();
            events.emplace_back(event, props);
        };
        p.openingChat = [this](const QString& source) { openings.append(source); };
        return p;
    }

    // Returns copies in the order they were tracked, and an empty list if the event never came.
    std::vector<ContactPickerPorts::Properties> eventsNamed(const std::string& name) const
    {
        std::vector<ContactPickerPorts::Properties> out;
        for (const auto& [event, props] : events)
            if (event == name)
                out.push_back(props);
        return out;
    }
    std::size_t requestsOf(const std::string& kind) const
    {
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(), [&kind](const Request& r) { return r.kind == kind; }));
    }
};

} // namespace pellum::chat::test
