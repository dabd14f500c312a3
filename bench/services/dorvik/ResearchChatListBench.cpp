// The design research's chat list over a large inbox: the first page over 5,000 rooms
// (250,000 events), beside the three count queries it rests on (messages, own messages,
// files) run bare over the same rooms in the same run; the ratio is what listing adds
// (the room rows, the page's lines). Also prints the text size of one 50-message page as
// read_chat renders it.
#include "bench/services/chat/BenchChatStore.h"
#include "bench/services/chat/RawReplay.h"
#include "services/dorvik/varnel/VarnelResearch.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QLoggingCategory>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace pellum;
using namespace pellum::dorvik::varnel;
using pellum::bench::wait;

namespace {

constexpr int kRooms = 5000;
constexpr int kEventsPerRoom = 50;
// An odd number of runs, so the median is one measured run: of 15 sorted times, the one at index
// 7.
constexpr int kRuns = 15;


// Fills the database file that the store opens; store() hands this function to the store's
// constructor.
void generate(const QString& file)
{
    sqlite3* db = bench::beginFill(file.toStdString());
    bench::insertRooms(db, kRooms, kEventsPerRoom, [](int i) { return i % 3 == 0 ? "group" : "direct"; });
    // The user's own messages need both conditions: n = 8 in room 4 is from @u0, while n = 8 in
    // room 5 is from @u6, as 5 % 3 is 2. The other senders run from @u1 to @u997, so they never
    // add to the own count. The time depends on n alone, so events with the same n share a
    // timestamp across rooms.
    bench::insertMessages(db, kRooms, kEventsPerRoom, [](int room, int n, int i) {
        // The signed-in user writes in two rooms of three.
        return bench::FakeMessage{n % 4 == 0 && room % 3 != 2 ? "@u0:x.org" : "@u" + std::to_string(room % 997 + 1) + ":x.org",
                                  "Order " + std::to_string(i) + " of blue linen\nfor Thursday, 3 rolls",
                                  n % 7 == 0 ? "image" : "text", 1600000000000LL + static_cast<long long>(n) * 3600000};
    });
    // Must come before the close: SQLite rolls back a transaction still open when its connection
    // closes.
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The first call generates the whole database, so main makes it before any timer starts. The
// static lives until the program exits, which lets the ports keep references to it.
bench::BenchChatStore& store()
{
    static bench::BenchChatStore s(generate);
    return s;
}

// T is named at each call because it can't be deduced from a lambda passed as std::function. An id
// missing from the hash stays missing from the map; no zero is filled in.
template<typename T>
std::map<QString, qint64> counts(const QHash<QString, T>& in, const std::function<qint64(const T&)>& of)
{
    std::map<QString, qint64> out;
    for (auto it = in.begin(); it != in.end(); ++it)
        out[it.key()] = of(it.value());
    return out;
}

//! The research over the store, its ports bound as the program binds them.
VarnelResearchPorts storePorts(const std::vector<VarnelResearchRoom>& rooms)
{
    bench::BenchChatStore& s = store();
    VarnelResearchPorts p;
    // Holds its own copy of the list, so the ports don't depend on the caller's vector staying
    // alive.
    p.rooms = [rooms] { return rooms; };
    p.messageCounts = [&s](QSet<QString> ids) -> Future<std::map<QString, qint64>> {
        Future<QHash<QString, chat::RoomSpan>> reading = s.events->getRoomSpans(std::move(ids), std::nullopt, std::nullopt);
        const QHash<QString, chat::RoomSpan> spans = co_await reading;
        co_return counts<chat::RoomSpan>(spans, [](const chat::RoomSpan& span) { return qint64(span.count); });
    };
    p.ownMessageCounts = [&s](QSet<QString> ids) -> Future<std::map<QString, qint64>> {
        Future<QHash<QString, std::int64_t>> reading = s.events->getSenderCounts(std::move(ids), QStringLiteral("@u0:x.org"));
        const QHash<QString, std::int64_t> own = co_await reading;
        // The conversion matters where std::int64_t is long and qint64 is long long: same size,
        // but distinct types.
        co_return counts<std::int64_t>(own, [](const std::int64_t& n) { return qint64(n); });
    };
    p.fileCounts = [&s](QSet<QString> ids) -> Future<std::map<QString, VarnelChatFiles>> {
        Future<QHash<QString, chat::RoomFileCounts>> reading = s.events->getFileCounts(std::move(ids));
        const QHash<QString, chat::RoomFileCounts> files = co_await reading;
        std::map<QString, VarnelChatFiles> out;
        for (auto it = files.begin(); it != files.end(); ++it)
            out[it.key()] = {it->photos, it->documents, it->voiceNotes, it->videos, it->locations, it->contacts};
        // Filled by position, so this order must follow the field order of VarnelChatFiles.
        co_return out;
    };
    p.chats = [&s](QSet<QString> ids) -> Future<std::map<QString, VarnelListedChat>> {
        Future<std::vector<chat::ChatRoom>> reading = s.rooms->getRoomsByIds(std::move(ids));
        const std::vector<chat::ChatRoom> found = co_await reading;
        std::map<QString, VarnelListedChat> out;
        // Keyed by id, so the order in which the rooms come back has no effect.
        for (const chat::ChatRoom& room : found)
            out[room.id()] = VarnelListedChat{room.displayName(), !room.isDm(), room.fields().memberCount, room.lastActivity()};
        co_return out;
    };
    p.timeline = [&s](QString roomId, int limit, chat::TimelineOptions options) -> Future<chat::TimelinePage> {
        // Without a start time the page has no anchor, and fromEventId alone is ignored.
        std::optional<chat::PageAnchor> anchor;
        if (options.from)
            anchor = chat::PageAnchor{*options.from, options.fromEventId};
        Future<std::vector<chat::ChatEvent>> reading =
            s.events->getPage(roomId, anchor, limit, {options.contentTypes, options.older});
        chat::TimelinePage page;
        page.events = co_await reading;
        // A full page counts as having more, without a further query: with a limit of 50, 49
        // events give false and 50 give true.
        page.hasMore = static_cast<int>(page.events.size()) == limit;
        co_return page;
    };
    p.userId = [] { return QStringLiteral("@u0:x.org"); };
    return p;
}

// Takes a copy, so sorting leaves the caller's run order alone. The list must not be empty; an
// even count would give the upper of the two middle values.
double medianOf(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The generated events have no member rows; their placeholder warnings say nothing here.
    QLoggingCategory::setFilterRules(QStringLiteral("services.database.info=false\nservices.chat.models*=false"));
    bench::BenchChatStore& s = store();
    const std::vector<QString> ids = wait(s.rooms->getVisibleRoomIds({std::nullopt, std::nullopt, false}));
    const std::vector<chat::ChatRoom> found = wait(s.rooms->getRoomsByIds(QSet<QString>(ids.begin(), ids.end())));
    std::map<QString, bool> groups;
    for (const chat::ChatRoom& room : found)
        groups[room.id()] = !room.isDm();
    std::vector<VarnelResearchRoom> rooms;
    // Walks ids rather than the set or the map, to keep the order the store returned. A room that
    // wasn't found gets false from groups[id] and so counts as direct.
    for (const QString& id : ids)
        rooms.push_back({id, id, groups[id]});
    const QSet<QString> all(ids.begin(), ids.end());

    std::vector<double> listing, bare;
    qsizetype listSize = 0;
    // Listing and bare queries alternate within each run, so a slow spell of the machine tends to
    // touch both sides of the ratio.
    for (int run = 0; run < kRuns; ++run) {
        // A new object per run, built before the timer starts: no listing can reuse results held
        // by an earlier one, and copying the rooms isn't timed.
        VarnelResearch research(storePorts(rooms), {});
        QElapsedTimer timer;
        timer.start();
        listSize = wait(research.chatList()).size();
        listing.push_back(double(timer.nsecsElapsed()));
        // The three queries run one after another, each awaited before the next, so the bare time
        // is their sum.
        timer.restart();
        wait(s.events->getRoomSpans(all, std::nullopt, std::nullopt));
        wait(s.events->getSenderCounts(all, QStringLiteral("@u0:x.org")));
        wait(s.events->getFileCounts(all));
        bare.push_back(double(timer.nsecsElapsed()));
    }
    // Both medians are in nanoseconds, hence the division by 1000 for the printed microseconds. A
    // ratio of 1.50 means listing takes half as long again as the bare counts.
    const double a = medianOf(listing), b = medianOf(bare);
    std::printf("chat list page 1 over %d rooms: %.0f us, %lld characters\n", kRooms, a / 1000, static_cast<long long>(listSize));
    std::printf("three count queries over the same rooms: %.0f us\n", b / 1000);
    std::printf("ratio chat list page 1 / bare counts: %.2f\n", a / b);

    VarnelResearch research(storePorts(rooms), {});
    wait(research.chatList());
    // The temporary ports live until the end of this statement, so the timeline coroutine's
    // captures outlast the wait. ids.front() and rooms.front() are the same room, since rooms was
    // built in the order of ids.
    const VarnelRendered page =
        research.render(wait(storePorts(rooms).timeline(ids.front(), 50, chat::TimelineOptions{})).events, rooms.front(), {});
    std::printf("one page of %d messages as read_chat renders it: %lld characters\n", page.count,
                static_cast<long long>(page.text.size()));
    return 0;
}
