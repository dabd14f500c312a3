/*
 * Stands in for the two ports a chat window works with, its backend and its list view, and builds
 * the test data for them. FakeWindowBackend answers reads from a vector of events with futures
 * that are already complete, unless a test holds or fails them, and records the calls made to it.
 * FakeListView queues frame and timer tasks until flush() runs them. Tests set the public fields
 * directly to script a situation and read them afterwards to see what was asked for.
 */
#pragma once

#include "features/chat/controllers/ChatWindowPorts.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

namespace pellum::test {

// kMe is also the backend's default user, so a message sent by kMe counts as an own one and a
// message from kAnn does not.
inline const QString kMe = QStringLiteral("@me:x.org");
inline const QString kAnn = QStringLiteral("@ann:x.org");
inline const QString kRoom = QStringLiteral("!room:x.org");

// Seconds count from a fixed UTC instant, so results do not depend on the clock; negative values
// give earlier times.
inline QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'700'000'000 + seconds, Qt::UTC);
}

//! A text message at \a seconds after a fixed start.
inline chat::ChatEvent message(const QString& id, qint64 seconds, const QString& sender = kAnn,
                               chat::ChatSendStatus status = chat::ChatSendStatus::delivered)
{
    chat::ChatEvent::Fields f;
    f.id = id;
    f.roomId = kRoom;
    f.senderId = sender;
    // The text contains the id, which lets a test tell from copied text which messages were taken
    // and in what order.
    f.content = QStringLiteral("text of ") + id;
    f.serverTs = at(seconds);
    f.sendStatus = status;
    return chat::ChatEvent(std::move(f));
}

//! The ids of \a events, in their order.
inline QStringList eventIds(const std::vector<chat::ChatEvent>& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.id();
    return out;
}

//! A joined member of the test room.
inline chat::ChatRoomMemberPtr roomMember(const QString& userId, const std::optional<QString>& name)
{
    chat::ChatRoomMember::Fields f;
    f.roomId = kRoom;
    f.userId = userId;
    f.membership = QStringLiteral("join");
    f.name = name;
    return std::make_shared<const chat::ChatRoomMember>(std::move(f));
}

//! \brief A room's store in memory with the chat service's paging rules, and a record of
//! everything the window told the chat engine.
class FakeWindowBackend : public chatui::ChatWindowBackend
{
public:
    std::optional<QString> user = kMe;
    //! What the window's chat values read of the session; the empty context unless a test sets one.
    std::shared_ptr<const chat::ChatModelContext> context = std::make_shared<const chat::ChatModelContext>();
    std::optional<chat::ChatRoom> storedRoom = chat::ChatRoom(kRoom);
    std::vector<chat::ChatEvent> events; // any order
    bool visible = true;
    bool failTimeline = false;
    bool failClipboard = false;
    QStringList failRedactions;
    //! While set, event reads wait until release() is called.
    bool holdEventReads = false;
    // Each held read keeps its event id next to the completer, because the answer is looked up
    // only on release.
    std::vector<std::pair<QString, Completer<std::optional<chat::ChatEvent>>>> heldReads;

    std::vector<QString> readMarkers;
    std::vector<QString> redactions;
    QStringList counted;
    std::vector<QString> clipboard;
    std::optional<QString> active;
    // The controller's callback for changed events in the open room; a test calls it with an id to
    // play a sync.
    std::function<void(const QString&)> activeCallback;
    std::map<std::string, RoomsUpdated> roomsCallbacks;
    std::map<std::string, std::function<void()>> contactCallbacks;
    std::vector<QString> opened;
    std::vector<QString> closed;
    std::map<int, std::function<void()>> visibilityWatches;
    int nextWatch = 0;

    void add(const chat::ChatEvent& e)
    {
        // An event with the same id is replaced, so ids stay unique and a second add() acts as an
        // update. The new form goes to the back of the vector.
        std::erase_if(events, [&](const chat::ChatEvent& x) { return x.id() == e.id(); });
        events.push_back(e);
    }
    //! The store's events newest first.
    std::vector<chat::ChatEvent> sorted() const
    {
        auto out = events;
        // The sort is stable, so events with equal times keep the order in which they were added.
        std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.serverTs() > b.serverTs(); });
        return out;
    }
    void setVisible(bool v)
    {
        visible = v;
        // Watches run even when the value did not change. They must not add or remove watches
        // meanwhile, since the loop is walking the map.
        for (auto& [id, w] : visibilityWatches)
            w();
    }
    void release()
    {
        // The held reads are moved out first, so a read started by a completion lands in a fresh
        // list and waits for the next release. find() runs now, so the answer shows the store as
        // it is at release.
        auto held = std::move(heldReads);
        for (auto& [id, c] : held)
            c.complete(find(id));
    }

    std::optional<QString> userId() const override { return user; }
    std::shared_ptr<const chat::ChatModelContext> modelContext() const override { return context; }
    Future<std::optional<chat::ChatRoom>> fetchRoom(QString) override { return Future<std::optional<chat::ChatRoom>>::ready(storedRoom); }
    Future<chat::TimelinePage> fetchTimeline(QString, int limit, chat::TimelineOptions options) override
    {
        if (failTimeline)
            return Future<chat::TimelinePage>::failed(std::make_exception_ptr(std::runtime_error("read failed")));
        std::vector<chat::ChatEvent> all = sorted();
        std::vector<chat::ChatEvent> page;
        // Both comparisons are strict, so an event with exactly the time of from is in neither
        // direction's page. Without from, paging starts at the newest or the oldest end.
        if (options.older) {
            for (const auto& e : all)
                if (!options.from || e.serverTs() < *options.from)
                    page.push_back(e);
        } else {
            // Walking from the oldest end keeps the events nearest to from when the page is cut.
            // With from at $e100 of 500 and a limit of 100, the page is $e101 to $e200, not the
            // newest hundred.
            for (auto it = all.rbegin(); it != all.rend(); ++it)
                if (!options.from || it->serverTs() > *options.from)
                    page.push_back(*it);
        }
        chat::TimelinePage out;
        // Must be worked out before the cut. 250 matches with a limit of 100 give true, exactly
        // 100 give false.
        out.hasMore = int(page.size()) > limit;
        if (int(page.size()) > limit)
            page.erase(page.begin() + limit, page.end());
        // Newer pages were collected oldest first; reversing them gives callers newest first in
        // both directions.
        if (!options.older)
            std::reverse(page.begin(), page.end());
        out.events = std::move(page);
        return Future<chat::TimelinePage>::ready(std::move(out));
    }
    std::optional<chat::ChatEvent> find(const QString& id) const
    {
        for (const auto& e : events)
            if (e.id() == id)
                return e;
        return std::nullopt;
    }
    Future<std::optional<chat::ChatEvent>> fetchEventById(QString, QString eventId) override
    {
        // The future stays open until release(), which lets a test act while a read is under way.
        if (holdEventReads) {
            heldReads.emplace_back(eventId, Completer<std::optional<chat::ChatEvent>>());
            return heldReads.back().second.future();
        }
        return Future<std::optional<chat::ChatEvent>>::ready(find(eventId));
    }
    Future<QHash<QString, chat::ChatRoomMemberPtr>> fetchMembers(QString, QSet<QString>) override
    {
        return Future<QHash<QString, chat::ChatRoomMemberPtr>>::ready({});
    }
    chat::SeenByPreview seenPreview;
    Future<chat::SeenByPreview> getSeenByPreview(QString, QDateTime) override
    {
        return Future<chat::SeenByPreview>::ready(seenPreview);
    }
    Future<void> setReadMarker(const chat::ChatRoom&, QString eventId) override
    {
        readMarkers.push_back(eventId);
        return Future<void>::ready();
    }
    Future<void> redactEvent(QString eventId, QString) override
    {
        // Recorded before the refusal is checked, so the list holds refused attempts too.
        redactions.push_back(eventId);
        if (failRedactions.contains(eventId))
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("refused")));
        return Future<void>::ready();
    }
    void setActiveChatRoom(std::optional<QString> roomId) override { active = roomId; }
    std::optional<QString> activeRoomId() const override { return active; }
    void setActiveRoomEvent(std::function<void(const QString&)> callback) override { activeCallback = std::move(callback); }
    void setRoomsUpdatedCallback(const std::string& key, RoomsUpdated callback) override { roomsCallbacks[key] = std::move(callback); }
    void disposeRoomsUpdatedCallback(const std::string& key) override { roomsCallbacks.erase(key); }
    void setContactsUpdatedCallback(const std::string& key, std::function<void()> callback) override
    {
        contactCallbacks[key] = std::move(callback);
    }
    void disposeContactsUpdatedCallback(const std::string& key) override { contactCallbacks.erase(key); }
    bool chatVisible() const override { return visible; }
    int watchChatVisible(std::function<void()> changed) override
    {
        // Ids count up from 0 and are not reused after a watch is removed, so an old id cannot
        // remove a later watch.
        visibilityWatches[nextWatch] = std::move(changed);
        return nextWatch++;
    }
    void unwatchChatVisible(int id) override { visibilityWatches.erase(id); }
    void count(const QString& counter) override { counted.push_back(counter); }
    void chatOpened(const chat::ChatRoom& room) override { opened.push_back(room.id()); }
    void chatClosed(const QString& roomId) override { closed.push_back(roomId); }
    Future<void> writeClipboard(QString text) override
    {
        // A failed write returns before anything is stored, so clipboard holds only texts that
        // were accepted.
        if (failClipboard)
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("no clipboard")));
        clipboard.push_back(text);
        return Future<void>::ready();
    }

    // The message decorations' calls: what was sent, and keys that are refused.
    std::vector<std::pair<QString, QString>> reactionsSent; //!< (event id, key)
    QStringList failReactionKeys;
    std::vector<QString> retried;
    Future<void> sendReaction(chat::ChatRoom, QString key, chat::ChatEvent event) override
    {
        // Like a redaction, a refused reaction is still recorded as sent.
        reactionsSent.emplace_back(event.id(), key);
        if (failReactionKeys.contains(key))
            return Future<void>::failed(std::make_exception_ptr(std::runtime_error("reaction refused")));
        return Future<void>::ready();
    }
    Future<void> retrySend(chat::ChatEvent event) override
    {
        retried.push_back(event.id());
        return Future<void>::ready();
    }
};

//! \brief The message list as a script: the test sets the scroll position, and frame and
//! timer tasks run when the test says so.
class FakeListView : public chatui::ChatListView
{
public:
    bool extents = true;
    bool attached = true;
    // Distance from the newest end: 0 is the bottom, and a larger value means scrolled further up.
    // Only the test changes it; the animate calls leave it alone.
    double position = 0;
    double older = 5000;
    std::deque<std::function<void()>> frameTasks;
    std::deque<std::function<void()>> timerTasks;
    std::vector<std::pair<int, int>> jumps; // index, duration
    int bottomScrolls = 0;
    // The same answer for every index; with 600 a jump lasts 600 / 3 + 300 = 500 ms.
    double distance = 600;

    bool hasExtents() const override { return extents; }
    bool isAttached() const override { return attached; }
    double offset() const override { return position; }
    double olderSpace() const override { return older; }
    // Offset and newer space are the same number, because the list is measured from its newest
    // end.
    double newerSpace() const override { return position; }
    double distanceTo(int) const override { return distance; }
    bool animateToIndex(int index, double, int durationMs) override
    {
        // Reports success and records the request without moving, so a test that needs a new
        // position sets it itself.
        jumps.emplace_back(index, durationMs);
        return true;
    }
    void animateToBottom(int) override { ++bottomScrolls; }
    void afterNextFrame(std::function<void()> task) override { frameTasks.push_back(std::move(task)); }
    // The delay is dropped, so timers run in the order they were queued, whatever their length.
    void after(int, std::function<void()> task) override { timerTasks.push_back(std::move(task)); }

    //! Runs frame and timer tasks (and those they queue) until none is left.
    void flush()
    {
        // Each round runs the waiting frame tasks before the timers. The cap of 100 rounds stops
        // tasks that keep queueing themselves from hanging the test.
        for (int guard = 0; guard < 100 && (!frameTasks.empty() || !timerTasks.empty()); ++guard) {
            // The queue is moved out before it runs, so a task may queue another without
            // disturbing the loop. A new frame task waits for the next round, while a timer queued
            // by a frame task still runs in this one.
            auto frames = std::move(frameTasks);
            frameTasks.clear();
            for (auto& t : frames)
                t();
            auto timers = std::move(timerTasks);
            timerTasks.clear();
            for (auto& t : timers)
                t();
        }
    }
};

} // namespace pellum::test
