// Load test of the homeserver stand-in: 50 members long-poll /sync in one room while
// 10 senders send 10,000 messages between them. Every member must receive every message
// exactly once and in the server's order; prints the p50 and p99 delivery delays.
// Usage: bench_homeserver_load [--receivers N] [--senders N] [--messages N] [--memory]
#include "testing/homeserver/HomeserverServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

// Runs the server, the senders and the receivers in one process, so that one steady clock stamps
// both the sending and the arrival of a message. main creates the accounts, joins them to a room
// and takes a sync token for each receiver; receive polls from that token until it holds the
// expected count, while the senders draw message numbers from a shared counter. Each receiver
// thread writes into its own Receiver, which main reads after joining the threads. The verdict
// compares every list of event ids with the first one, and the exit code carries it.
struct User
{
    std::string userId;
    std::string token;
};

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A null body is sent as empty text and an empty token leaves out the Authorization header. Any
// method other than GET and POST goes out as PUT. No reply, a status other than 200 and unparsable
// JSON all throw, which ends the calling thread's work in its catch block.
Json request(httplib::Client& client, const std::string& method, const std::string& path, const Json& body,
             const std::string& token)
{
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    const std::string text = body.is_null() ? std::string() : body.dump();
    auto r = method == "GET"    ? client.Get(path, headers)
             : method == "POST" ? client.Post(path, headers, text, "application/json")
                                : client.Put(path, headers, text, "application/json");
    if (!r || r->status != 200)
        throw std::runtime_error(method + " " + path + " failed: " + (r ? std::to_string(r->status) + " " + r->body : "no reply"));
    return Json::parse(r->body);
}

//! One member's view: the messages it received, in order, with their delays.
struct Receiver
{
    User user;
    // The three lists grow together in collect: index i is the same message in each.
    std::vector<std::string> eventIds;
    std::vector<std::string> bodies;
    std::vector<double> delaysMs;
    std::string error;
};

// Appends the room messages in the order given, so callers must pass events oldest first. Other
// events, such as joins, are skipped and do not count towards the expected number.
void collect(const Json& events, Receiver& r)
{
    for (const auto& e : events) {
        if (e.value("type", "") != "m.room.message")
            continue;
        const Json& c = e["content"];
        r.eventIds.push_back(e["event_id"]);
        r.bodies.push_back(c.value("body", ""));
        // The delay ends when the event is handled here, so for a message fetched through
        // /messages it includes the time of filling the gap.
        r.delaysMs.push_back(static_cast<double>(nowNs() - c.value("sent_ns", std::int64_t(0))) / 1e6);
    }
}

void receive(Receiver& r, int port, const std::string& roomId, std::size_t expected, std::string since)
{
    try {
        httplib::Client client("127.0.0.1", port);
        // Longer than the 30 s long poll below, so a quiet room does not look like a lost
        // connection.
        client.set_read_timeout(120, 0);
        const std::string filter = httplib::detail::encode_query_param(R"({"room":{"timeline":{"limit":200}}})");
        while (r.eventIds.size() < expected) {
            const Json sync = request(client, "GET", "/_matrix/client/v3/sync?timeout=30000&filter=" + filter + "&since=" + since,
                                      nullptr, r.user.token);
            // Null when the reply has no news of this room; then only the token moves on.
            const Json room = sync["rooms"]["join"].value(roomId, Json());
            if (room.is_object()) {
                const Json& timeline = room["timeline"];
                if (timeline.value("limited", false)) {
                    // Fill the gap between the last token and the timeline, oldest first.
                    std::vector<Json> pages;
                    std::string from = timeline["prev_batch"];
                    for (;;) {
                        // Pages run backwards from the timeline's start to the last token, until a
                        // page has no "end".
                        const Json page = request(client, "GET",
                                                  "/_matrix/client/v3/rooms/" + roomId + "/messages?dir=b&limit=500&from=" + from
                                                      + "&to=" + since,
                                                  nullptr, r.user.token);
                        pages.push_back(page["chunk"]);
                        if (!page.contains("end"))
                            break;
                        from = page["end"];
                    }
                    // Both the pages and the events in them are newest first, so both are
                    // reversed. With messages 1 to 1200 new and 1001 to 1200 in the timeline, the
                    // pages hold 1000 to 501 and 500 to 1; they are collected as 1 to 1000, before
                    // the timeline.
                    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
                        Json oldestFirst = Json::array();
                        for (auto e = page->rbegin(); e != page->rend(); ++e)
                            oldestFirst.push_back(*e);
                        collect(oldestFirst, r);
                    }
                }
                collect(timeline["events"], r);
            }
            // Moved on only after the gap is filled, because the /messages requests use the old
            // token as their end.
            since = sync["next_batch"];
        }
    } catch (const std::exception& e) {
        r.error = e.what();
    }
}

// Takes the value at the rank rounded down, without interpolation: for 10 values, p 0.5 gives
// index 4 (from 4.5) and p 0.99 index 8 (from 8.91). The copy is sorted, so the caller's list
// keeps its order; no values give 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv)
{
    int receivers = 50;
    int senders = 10;
    int messages = 10000;
    bool memory = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--memory")
            memory = true;
        else if (i + 1 < argc && arg == "--receivers")
            receivers = std::stoi(argv[++i]);
        else if (i + 1 < argc && arg == "--senders")
            senders = std::stoi(argv[++i]);
        else if (i + 1 < argc && arg == "--messages")
            messages = std::stoi(argv[++i]);
        else {
            std::cerr << "usage: bench_homeserver_load [--receivers N] [--senders N] [--messages N] [--memory]\n";
            return 2;
        }
    }
    // The process id keeps runs at the same time out of each other's data.
    const auto dataDir = std::filesystem::temp_directory_path() / ("pellum-homeserver-load-" + std::to_string(getpid()));
    pellum::homeserver::HomeserverOptions options;
    // No fixed port: the clients use the one that start() returns.
    options.port = 0;
    options.dataDir = dataDir;
    options.inMemory = memory;
    options.testEndpoints = true;
    // Every account logs in once, 60 in a row by default, so the limit is set far above that.
    options.loginsPerMinute = 100000;
    pellum::homeserver::HomeserverServer server(options);
    const int port = server.start();

    httplib::Client admin("127.0.0.1", port);
    auto makeUser = [&](const std::string& name) {
        request(admin, "POST", "/_test/users", {{"username", name}, {"password", "pw"}}, {});
        const Json login = request(admin, "POST", "/_matrix/client/v3/login",
                                   {{"type", "m.login.password"}, {"user", name}, {"password", "pw"}}, {});
        return User{login["user_id"], login["access_token"]};
    };
    std::vector<User> sending;
    // Sized once and never resized, since the receiver threads hold references to its elements.
    std::vector<Receiver> receiving(static_cast<std::size_t>(receivers));
    for (int i = 0; i < senders; ++i)
        sending.push_back(makeUser("sender" + std::to_string(i)));
    for (int i = 0; i < receivers; ++i)
        receiving[static_cast<std::size_t>(i)].user = makeUser("member" + std::to_string(i));
    // The public preset lets the other accounts join without an invitation.
    const std::string roomId = request(admin, "POST", "/_matrix/client/v3/createRoom",
                                       {{"preset", "public_chat"}, {"name", "load"}}, sending[0].token)["room_id"];
    for (const auto& u : sending)
        request(admin, "POST", "/_matrix/client/v3/join/" + roomId, Json::object(), u.token);
    std::vector<std::string> tokens;
    for (auto& r : receiving) {
        request(admin, "POST", "/_matrix/client/v3/join/" + roomId, Json::object(), r.user.token);
    }
    // Taken after all joins and before the first send, so no message can fall before a receiver's
    // starting point. The order matches receiving, which lets tokens[i] go with receiving[i].
    for (auto& r : receiving)
        tokens.push_back(request(admin, "GET", "/_matrix/client/v3/sync?timeout=0", nullptr, r.user.token)["next_batch"]);

    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < receiving.size(); ++i)
        threads.emplace_back(receive, std::ref(receiving[i]), port, roomId, static_cast<std::size_t>(messages), tokens[i]);
    const auto started = Clock::now();
    std::atomic<int> next{0};
    std::vector<std::thread> senderThreads;
    std::mutex failureMutex;
    std::string failure;
    for (int s = 0; s < senders; ++s) {
        senderThreads.emplace_back([&, s] {
            try {
                httplib::Client client("127.0.0.1", port);
                // The atomic increment gives each number to one sender. A sender stops when it
                // draws a number at or past the total, so faster senders simply send more.
                for (int n = next++; n < messages; n = next++) {
                    // Stamped just before the request, so the delay includes the sender's own way
                    // to the server.
                    const Json content = {{"msgtype", "m.text"}, {"body", "message " + std::to_string(n)}, {"sent_ns", nowNs()}};
                    request(client, "PUT",
                            "/_matrix/client/v3/rooms/" + roomId + "/send/m.room.message/load-" + std::to_string(n), content,
                            sending[static_cast<std::size_t>(s)].token);
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(failureMutex);
                failure = e.what();
            }
        });
    }
    // The senders are joined first to time the sending alone; the receivers may still be catching
    // up.
    for (auto& t : senderThreads)
        t.join();
    const double sendSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    for (auto& t : threads)
        t.join();
    const double allSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    server.stop();
    std::filesystem::remove_all(dataDir);

    bool ok = failure.empty();
    if (!ok)
        std::cerr << "a sender failed: " << failure << "\n";
    // The first member's order is the server's; every member must have exactly it.
    std::vector<double> delays;
    const auto& reference = receiving.front().eventIds;
    std::vector<std::string> sortedBodies(receiving.front().bodies);
    std::sort(sortedBodies.begin(), sortedBodies.end());
    // Bodies carry the message number, so two equal neighbours after sorting mean a message
    // delivered twice.
    const bool allDistinct = std::adjacent_find(sortedBodies.begin(), sortedBodies.end()) == sortedBodies.end();
    // The count alone would not do: one message twice and another missing also gives the right
    // number. Distinct bodies and the full count together rule that out.
    ok = ok && allDistinct && static_cast<int>(reference.size()) == messages;
    for (const auto& r : receiving) {
        if (!r.error.empty()) {
            std::cerr << r.user.userId << " failed: " << r.error << "\n";
            ok = false;
        }
        // Compares length, ids and order at once, so the checks on the first member carry over to
        // the others.
        if (r.eventIds != reference) {
            std::cerr << r.user.userId << " received " << r.eventIds.size() << " messages, not the same as the first member\n";
            ok = false;
        }
        delays.insert(delays.end(), r.delaysMs.begin(), r.delaysMs.end());
    }
    std::printf("homeserver load: %d members, %d senders, %d messages (%s)\n", receivers, senders, messages,
                memory ? "in memory" : "on disk");
    std::printf("  sent in %.2f s (%.0f messages/s), all delivered after %.2f s\n", sendSeconds, messages / sendSeconds, allSeconds);
    std::printf("  delivery delay p50 %.1f ms, p99 %.1f ms over %zu deliveries\n", percentile(delays, 0.5),
                percentile(delays, 0.99), delays.size());
    std::printf("  every message to every member exactly once and in order: %s\n", ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
