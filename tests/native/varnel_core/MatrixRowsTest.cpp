// The mapping from client-server events to chat rows, written into the program's own
// schema: replays, edits, redactions and their rights, echoes, media information,
// receipts, delivery, bridge state, capability documents and gaps.
#include "native/varnel_core/MatrixRows.h"
#include "native/varnel_core/RowWriter.h"
#include "native/varnel_core/SyncUpdates.h"
#include "services/database/AppDatabase.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

namespace pellum::test {
namespace {

using nlohmann::json;
using varnel::MatrixRows;
using varnel::SyncChange;

// The account the rows are made for. Store hands it to MatrixRows, which tells own messages and
// own receipts from those of others by it.
const std::string kMe = "@alice:hs";
const std::string kBob = "@bob:hs";
const std::string kRoom = "!room:hs";

// The keys of extra go into content beside msgtype and body, and replace them when the names are
// equal. An edit or a reply is thus a plain message with more keys.
json message(const std::string& id, const std::string& sender, const std::string& body, int64_t ts,
             json extra = json::object())
{
    json content = {{"msgtype", "m.text"}, {"body", body}};
    content.update(extra);
    return {{"type", "m.room.message"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", ts}, {"content", content}};
}

// The event id is made from type and key alone, so two states with the same type and key share one
// id even when their content differs, as the two feature documents of the bridge test do.
json state(const std::string& type, const std::string& key, json content, int64_t ts = 1)
{
    return {{"type", type},
            {"event_id", "$state_" + type + key},
            {"sender", kBob},
            {"state_key", key},
            {"origin_server_ts", ts},
            {"content", content}};
}

// A sync answer with one joined room, kRoom. The keys of extra stand beside its timeline, such as
// state or ephemeral. An extra timeline would replace the whole one, as update does not merge
// nested objects here.
json response(json timeline, json extra = json::object(), const std::string& next = "s1")
{
    json room = {{"timeline", {{"events", timeline}, {"limited", false}}}};
    room.update(extra);
    return {{"next_batch", next}, {"rooms", {{"join", {{kRoom, room}}}}}};
}

//! The rows \a sql selects, each as its values joined.
std::vector<std::string> dump(sqlite3* from, const std::string& sql)
{
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    // When the statement cannot be prepared the expectation fails but the function goes on: stmt
    // stays null, sqlite3_step then returns an error instead of a row, and the result is an empty
    // list.
    EXPECT_EQ(sqlite3_prepare_v2(from, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* v = sqlite3_column_text(stmt, c);
            // A bar follows each value, the last one too, so a single count of 2 reads "2|". SQL
            // NULL gets a word of its own, which keeps it apart from an empty text.
            row += (v ? reinterpret_cast<const char*>(v) : "<null>") + std::string("|");
        }
        out.push_back(row);
    }
    sqlite3_finalize(stmt);
    return out;
}

//! What a sync writes, every row in the order it was written.
const char* const kWrittenRows[] = {
    "SELECT rowid, * FROM chat_rooms ORDER BY rowid",
    "SELECT rowid, * FROM chat_events ORDER BY rowid",
    "SELECT rowid, * FROM chat_room_members ORDER BY rowid",
    "SELECT rowid, * FROM chat_reactions ORDER BY rowid",
    "SELECT * FROM room_search_docs ORDER BY doc_id",
    "SELECT rowid, event_id, room_id, server_ts, sender, content FROM message_search ORDER BY rowid",
    "SELECT rowid, * FROM room_search_fts WHERE room_search_fts MATCH 'Room 1' ORDER BY rowid",
};

//! A chat store of its own, in the program's schema, and the rows made for it.
struct Store
{
    Store()
    {
        EXPECT_TRUE(dir.isValid());
        app = std::make_unique<database::AppDatabase>(dir.path());
        // Waiting for one answered query makes sure the program's connection is in use before a
        // second handle is opened on the same file.
        await(app->connection().select("SELECT 1"));
        EXPECT_EQ(sqlite3_open(app->connection().filePath().toStdString().c_str(), &db), SQLITE_OK);
        // The callback captures this and reads db when it is called, so rows must not outlive the
        // store nor the store change its address. That is why copying is deleted below.
        rows = std::make_unique<MatrixRows>(kMe, [this](const std::string& roomId) {
            return varnel::selectText(db, "SELECT content FROM chat_room_power_levels WHERE id = ?1", roomId);
        });
    }
    ~Store()
    {
        // The test's own handle is closed first, then the program's connection. The members go
        // after that in reverse order, so the directory, declared first, is removed last.
        sqlite3_close(db);
        await(app->close());
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    QTemporaryDir dir;
    std::unique_ptr<database::AppDatabase> app;
    // Owned by the store and closed in its destructor. It is a second connection to the file that
    // app has open.
    sqlite3* db = nullptr;
    std::unique_ptr<MatrixRows> rows;
};

// GoogleTest makes a new fixture for each test, so each starts with an empty chat store of its
// own.
class MatrixRowsTest : public ::testing::Test, protected Store
{
protected:
    // Applies the rows alone; the announcements and sync state of the change are left untouched.
    // apply runs inside the transaction opened here. A failed ASSERT leaves only this method, not
    // the test, and a throw from apply leaves the transaction open, so the next BEGIN fails as
    // well.
    void write(const SyncChange& change)
    {
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_NO_THROW(change.rows.apply(db));
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // The change is made in full before write opens its transaction, so whatever syncResponse
    // reads from the store is the state before this response.
    void sync(const json& r, bool initial = false) { write(rows->syncResponse(r, initial, 5000)); }
    // The argument is bound to ?1. A query that yields no value gives a marker text instead of an
    // empty one, so a missing row is not mistaken for an empty column.
    std::string text(const std::string& sql, const std::string& arg = {})
    {
        return varnel::selectText(db, sql.c_str(), arg).value_or("<none>");
    }
    // Meant for queries that yield a number whatever the tables hold, such as COUNT(*). The marker
    // text for a missing value would make std::stoll throw.
    int64_t count(const std::string& sql, const std::string& arg = {}) { return std::stoll(text(sql, arg)); }
};

TEST_F(MatrixRowsTest, AReplayedResponseChangesNothing)
{
    const auto r = response({state("m.room.member", kBob, {{"membership", "join"}, {"displayname", "Bob"}}),
                             message("$1", kBob, "hello there", 10),
                             {{"type", "m.reaction"}, {"event_id", "$r"}, {"sender", kMe}, {"origin_server_ts", 11},
                              {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$1"}, {"key", "x"}}}}}}});
    const char* const tables[] = {"chat_events", "chat_reactions", "chat_room_members", "message_search",
                                  "room_search_docs", "chat_rooms"};
    sync(r);
    std::vector<int64_t> first;
    // The counts after the first sync are the measure for the second: a replayed event, reaction
    // or member must find its row by id rather than add another.
    for (const char* t : tables)
        first.push_back(count(std::string("SELECT COUNT(*) FROM ") + t));
    sync(r);
    for (std::size_t i = 0; i < std::size(tables); ++i)
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + tables[i]), first[i]) << tables[i];
    // The message carries no name. It comes from the member event that stands before it in the
    // same timeline.
    EXPECT_EQ(text("SELECT sender_name FROM chat_events WHERE id = ?1", "$1"), "Bob");
}

TEST_F(MatrixRowsTest, OnlyTheSenderEditsAndAnOlderEditNeverUndoesANewerOne)
{
    sync(response({message("$1", kBob, "v1", 10)}));
    // The body has the usual "* " in front for clients that know no edits, while m.new_content
    // holds the bare text. Finding "v3" below shows that the bare text was taken.
    auto edit = [](const std::string& id, const std::string& sender, const std::string& body, int64_t ts) {
        return message(id, sender, "* " + body, ts,
                       {{"m.new_content", {{"msgtype", "m.text"}, {"body", body}}},
                        {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$1"}}}});
    };
    // The newest edit comes first. $e2 arrives after it but is older, 20 against 30, and so
    // changes nothing. $x is the newest of all at 40 but is not from Bob, who wrote $1, and is
    // passed over.
    sync(response({edit("$e3", kBob, "v3", 30), edit("$e2", kBob, "v2", 20), edit("$x", kMe, "hijacked", 40)}));
    EXPECT_EQ(text("SELECT content FROM chat_events WHERE id = ?1", "$1"), "v3");
    EXPECT_EQ(text("SELECT edited_ts FROM chat_events WHERE id = ?1", "$1"), "30");
    // Edits change the row of their target and get none of their own, so three edits leave one
    // row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events"), 1);
    EXPECT_EQ(text("SELECT content FROM message_search"), "v3");
}

TEST_F(MatrixRowsTest, ARedactionAppliesOnlyWithTheRightToIt)
{
    // The target stands inside content here. The test with 2,000 rooms puts it at the top level of
    // the event, so both places a redaction may name it are covered.
    auto redaction = [](const std::string& id, const std::string& sender, const std::string& target) {
        return json{{"type", "m.room.redaction"}, {"event_id", id}, {"sender", sender}, {"origin_server_ts", 50},
                    {"content", {{"redacts", target}}}};
    };
    sync(response({message("$mine", kMe, "mine", 10), message("$bobs", kBob, "bobs", 11),
                   message("$other", kBob, "other", 12)}));
    // Bob may not remove my message at level 0; he may remove his own.
    sync(response({redaction("$r1", kBob, "$mine"), redaction("$r2", kBob, "$bobs")}));
    // No power levels are stored yet, so Bob has no more than the default level. That is too
    // little for a message of mine, and both the message and its search row must stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ?1", "$mine"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE event_id = ?1", "$mine"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ?1", "$bobs"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE event_id = ?1", "$bobs"), 0);
    // With moderator rights I may remove his.
    sync(response({state("m.room.power_levels", "", {{"users", {{kMe, 100}}}, {"redact", 50}}),
                   redaction("$r3", kMe, "$other")}));
    // My level of 100 is above the 50 that redact asks for. The levels and the redaction come in
    // one response, the levels first, so they must count for events after them in it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ?1", "$other"), 0);
}

TEST_F(MatrixRowsTest, AnEchoAndItsEventBecomeOneRowWhicheverArrivesFirst)
{
    const json content = {{"msgtype", "m.text"}, {"body", "on my way"}};
    // Both rounds write into the same store, so the counts below are narrowed to the transaction
    // or event id of the round.
    for (const bool syncFirst : {false, true}) {
        const std::string txn = syncFirst ? "txnB" : "txnA";
        const std::string eventId = syncFirst ? "$b" : "$a";
        SyncChange echo;
        // Until the server has accepted the message its row has the transaction id as its id,
        // which is how the pending row is looked up below.
        rows->echo(echo.rows, kRoom, txn, "m.room.message", content, 100);
        write(echo);
        EXPECT_EQ(text("SELECT send_status FROM chat_events WHERE id = ?1", txn), "pending");
        auto own = message(eventId, kMe, "on my way", 101);
        // This id ties the synced event to its echo. Without it the event would be just another
        // message with the same text and the order sync before answer would leave two rows.
        own["unsigned"] = {{"transaction_id", txn}};
        SyncChange accepted;
        // The answer to a send brings only the event id. In the second round the sync has already
        // given the row that id, and the late answer must neither add a row nor undo the sent
        // state.
        rows->accepted(accepted.rows, kRoom, txn, eventId);
        if (syncFirst) {
            sync(response({own}));
            write(accepted);
        } else {
            write(accepted);
            sync(response({own}));
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE transaction_id = ?1", txn), 1) << txn;
        EXPECT_EQ(text("SELECT id FROM chat_events WHERE transaction_id = ?1", txn), eventId);
        EXPECT_EQ(text("SELECT send_status FROM chat_events WHERE transaction_id = ?1", txn), "sent");
        EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE event_id = ?1", eventId), 1) << txn;
    }
    // $a and $b both have the time 101, so at equal times the one written later counts as the
    // latest.
    EXPECT_EQ(text("SELECT latest_event_id FROM chat_rooms WHERE room_id = ?1", kRoom), "$b");
}

TEST_F(MatrixRowsTest, MediaInformationKeepsWholeNumbersOnly)
{
    // The function is static and needs no store. As filename is given and differs from body, the
    // body is a caption and becomes the content, while the name goes into the media information.
    const auto columns = MatrixRows::messageColumns(
        "m.room.message", {{"msgtype", "m.image"},
                           {"body", "a caption"},
                           {"filename", "cat.jpg"},
                           {"url", "mxc://hs/cat"},
                           {"info", {{"mimetype", "image/jpeg"}, {"size", 100.0}, {"w", 640.5}, {"h", "480"},
                                     {"thumbnail_info", {{"w", 32}, {"h", 32.0}}}, {"thumbnail_url", "mxc://hs/t"}}}});
    const auto info = json::parse(columns.mediaInfo.value());
    // Compared as text because the JSON library holds 100 and 100.0 to be equal. The dump shows
    // that 100.0 was stored as a whole number; 640.5 and the string "480" are left out, not
    // rounded or converted.
    EXPECT_EQ(info.at("size").dump(), "100");
    EXPECT_FALSE(info.contains("w"));
    EXPECT_FALSE(info.contains("h"));
    EXPECT_EQ(info.at("thumbnail_info").at("h").dump(), "32");
    EXPECT_EQ(info.at("fileName"), "cat.jpg");
    EXPECT_EQ(columns.content, "a caption");
    EXPECT_EQ(columns.contentType, "image");

    // A reply repeats the original in front of the answer: quoted lines and a blank line in the
    // plain body, an mx-reply element in the formatted one. Both are cut off, and the target is
    // kept as an id.
    const auto reply = MatrixRows::messageColumns(
        "m.room.message", {{"msgtype", "m.text"},
                           {"body", "> <@bob:hs> original\n> more\n\nmy answer"},
                           {"format", "org.matrix.custom.html"},
                           {"formatted_body", "<mx-reply><blockquote>original</blockquote></mx-reply>my <b>answer</b>"},
                           {"m.relates_to", {{"m.in_reply_to", {{"event_id", "$orig"}}}}}});
    EXPECT_EQ(reply.content, "my answer");
    EXPECT_EQ(reply.formattedBody.value(), "my <b>answer</b>");
    EXPECT_EQ(reply.replyToId.value(), "$orig");
}

TEST_F(MatrixRowsTest, ReceiptsAndSendStatusEventsMoveOwnMessagesOn)
{
    sync(response({message("$m1", kMe, "one", 10), message("$m2", kMe, "two", 20), message("$m3", kMe, "three", 30),
                   state("m.room.member", kBob, {{"membership", "join"}})}));
    // The receipt's own time is 25, between $m2 at 20 and $m3 at 30, so the expected read time
    // tells which of the two times was stored.
    auto receipt = [](const std::string& user, const std::string& eventId) {
        return json{{"ephemeral",
                     {{"events", {{{"type", "m.receipt"}, {"content", {{eventId, {{"m.read", {{user, {{"ts", 25}}}}}}}}}}}}}}};
    };
    // My receipt names the last message. If it counted, all three would be marked as delivered.
    sync(response(json::array(), receipt(kMe, "$m3")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE send_status = 'delivered'"), 0) << "my own receipt";
    sync(response(json::array(), receipt(kBob, "$m2")));
    // Bob's receipt for $m2 covers the own messages before it too, but not $m3. The inner query
    // sorts the ids because group_concat promises no order by itself.
    EXPECT_EQ(text("SELECT group_concat(id) FROM (SELECT id FROM chat_events WHERE send_status = 'delivered' ORDER BY id)"),
              "$m1,$m2");
    // The time is that of the event the receipt names, 20, and not the 25 of the receipt.
    EXPECT_EQ(text("SELECT read_ts FROM chat_rooms WHERE room_id = ?1", kRoom), "20");
    EXPECT_EQ(text("SELECT last_read_event_id FROM chat_room_members WHERE user_id = ?1", kBob), "$m2");

    sync(response({{{"type", "com.beeper.message_send_status"}, {"event_id", "$s"}, {"sender", "@bridge:hs"},
                    {"origin_server_ts", 40},
                    {"content", {{"status", "FAIL"}, {"message", "not on the network"},
                                 {"m.relates_to", {{"rel_type", "m.reference"}, {"event_id", "$m3"}}}}}}}));
    // In SQL a text joined with NULL is NULL, so this comparison also shows that both columns are
    // set.
    EXPECT_EQ(text("SELECT send_status || ': ' || send_error FROM chat_events WHERE id = ?1", "$m3"),
              "failed: not on the network");
}

TEST_F(MatrixRowsTest, BridgeStateAndCapabilitiesReachTheirTables)
{
    // The chat id is taken from the channel, not from the state key, which is only similar. The
    // receiver becomes the account id, which is also the id of the row in chat_bridges, and the
    // room type "dm" becomes "direct".
    const json bridge = {{"bridgebot", "@whatsappbot:hs"},
                         {"protocol", {{"id", "whatsapp"}, {"displayname", "WhatsApp"}}},
                         {"channel", {{"id", "4915123@s.whatsapp.net"}, {"fi.mau.receiver", "login-1"}}},
                         {"com.beeper.room_type", "dm"}};
    const json features = {{"id", "wa-dm"}, {"reaction", 2}, {"file", json::object()}, {"formatting", json::object()}};
    const auto change = rows->syncResponse(
        response({}, {{"state", {{"events", {state("m.bridge", "whatsapp/4915123", bridge),
                                              state("com.beeper.room_features", "", features)}}}}}),
        false, 5000);
    write(change);
    EXPECT_EQ(text("SELECT bot_id || ' ' || bridge_chat_id || ' ' || bridge_account_id || ' ' || type || ' ' || "
                   "room_spec_id FROM chat_rooms WHERE room_id = ?1",
                   kRoom),
              "@whatsappbot:hs 4915123@s.whatsapp.net login-1 direct wa-dm");
    EXPECT_EQ(text("SELECT network || ' ' || network_name || ' ' || bridge_bot FROM chat_bridges WHERE id = ?1", "login-1"),
              "whatsapp WhatsApp @whatsappbot:hs");
    // The bridges are announced after everything else in the response.
    EXPECT_EQ(change.updates.back(), varnel::updates::bridges());

    // A changed document keeps the rooms that point at it.
    auto changed = features;
    // The document keeps its id "wa-dm" while its content changes. It must be written over in
    // place, since the room holds only that id.
    changed["reaction"] = 1;
    sync(response({}, {{"state", {{"events", {state("com.beeper.room_features", "", changed)}}}}}));
    EXPECT_EQ(text("SELECT room_spec_id FROM chat_rooms WHERE room_id = ?1", kRoom), "wa-dm");
    EXPECT_EQ(json::parse(text("SELECT content FROM chat_room_specs WHERE id = ?1", "wa-dm")).at("reaction"), 1);
}

TEST_F(MatrixRowsTest, ALimitedTimelineLeavesAGapThatAPageFills)
{
    auto r = response({message("$5", kBob, "five", 500), message("$6", kBob, "six", 600)});
    r["rooms"]["join"][kRoom]["timeline"]["limited"] = true;
    r["rooms"]["join"][kRoom]["timeline"]["prev_batch"] = "p4";
    sync(r, true);
    // The gap starts where the timeline stopped: its token is prev_batch and its time is one below
    // the oldest message, 500 - 1 = 499.
    EXPECT_EQ(text("SELECT from_token || ' ' || oldest_timestamp FROM chat_gap_infos WHERE room_id = ?1", kRoom),
              "p4 499");

    // The page lists its messages newest first. It moves the gap on instead of adding a second:
    // the token becomes the page's end and the time 300 - 1 = 299.
    write(rows->messagesPage(kRoom, "p4", {{"chunk", {message("$4", kBob, "four", 400), message("$3", kBob, "three", 300)}},
                                           {"end", "p2"}},
                             5000));
    EXPECT_EQ(text("SELECT group_concat(from_token || ' ' || oldest_timestamp) FROM chat_gap_infos"), "p2 299");
    // A page with no messages and no end token means there is nothing older, and the gap is
    // removed.
    write(rows->messagesPage(kRoom, "p2", {{"chunk", json::array()}}, 5000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_gap_infos"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events"), 4);
}

TEST_F(MatrixRowsTest, AResponseReadAsTextWritesTheSameRowsInOneTransactionAndAnnouncesInOrder)
{
    // 2,000 rooms in the document in reverse order of their ids; some with an edit and a
    // redaction, which must see the search rows of the messages before them.
    nlohmann::ordered_json join = nlohmann::ordered_json::object();
    std::vector<std::string> ids;
    for (int i = 1999; i >= 0; --i) {
        char id[32];
        // Four digits with leading zeros make the text order of the ids the same as their number
        // order, which the sorted list further down relies on.
        std::snprintf(id, sizeof id, "!r%04d:hs", i);
        const std::string n = std::to_string(i);
        json timeline = {state("m.room.member", kBob, {{"membership", "join"}, {"displayname", "Bob"}}),
                         state("m.room.name", "", {{"name", "Room " + n}}),
                         message("$a" + n, kBob, "first of " + n, 10),
                         message("$b" + n, kBob, "second of " + n, 20),
                         {{"type", "m.reaction"}, {"event_id", "$r" + n}, {"sender", kBob}, {"origin_server_ts", 30},
                          {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", "$a" + n}, {"key", "x"}}}}}}};
        // The quotes and line break are escaped in the document, so these texts come out right
        // only if escapes are decoded.
        for (int k = 0; k < 8; ++k)
            timeline.push_back(message("$c" + n + "_" + std::to_string(k), k % 2 ? kMe : kBob,
                                       "more of " + n + " \"quoted\"\n" + std::to_string(k), 31 + k));
        // True for 20 of the 2,000 rooms. The edit goes to $a and the redaction to $b of the same
        // room, both written earlier from the same response.
        if (i % 100 == 0) {
            timeline.push_back(message("$e" + n, kBob, "* edited", 40,
                                       {{"m.new_content", {{"msgtype", "m.text"}, {"body", "edited " + n}}},
                                        {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$a" + n}}}}));
            timeline.push_back({{"type", "m.room.redaction"}, {"event_id", "$x" + n}, {"sender", kBob},
                                {"origin_server_ts", 50}, {"redacts", "$b" + n}, {"content", json::object()}});
        }
        join[id] = {{"timeline", {{"events", timeline}, {"limited", false}}}};
        ids.push_back(id);
    }
    nlohmann::ordered_json document = {{"next_batch", "s9"}, {"rooms", {{"join", join}}}};
    const std::string body = document.dump();
    const json head = {{"next_batch", "s9"}};

    // The same response decoded whole, into a store of its own.
    Store other;
    // json::parse keeps object keys sorted, so this side sees the rooms by id although the text
    // has them in reverse. It is the measure for the rows and announcements of the other side.
    const auto decoded = other.rows->syncResponse(json::parse(body), false, 5000);
    ASSERT_EQ(sqlite3_exec(other.db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_NO_THROW(decoded.rows.apply(other.db));
    ASSERT_EQ(sqlite3_exec(other.db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    // This overload takes the response as text, with the keys outside the rooms already decoded in
    // head. The rooms are left to the stream, which the writer works through.
    auto change = rows->syncResponse(body, head, false, 5000);
    ASSERT_TRUE(change.stream);
    ASSERT_EQ(change.syncState.size(), 1u);
    EXPECT_EQ(change.syncState[0].second, "s9");
    change.syncState.clear(); // this store has no key store
    int commits = 0;
    // The hook counts commits and returns 0, as any other value would turn the commit into a
    // rollback.
    sqlite3_commit_hook(
        db, [](void* count) { return ++*static_cast<int*>(count), 0; }, &commits);
    varnel::SqlRowWriter writer;
    // There is no BEGIN here, unlike in write: the writer opens and commits the transaction
    // itself.
    ASSERT_NO_THROW(writer.write(change, {db, nullptr}));
    // The hook points at the local counter and the handle lives on after this test body, so it is
    // taken off.
    sqlite3_commit_hook(db, nullptr, nullptr);
    EXPECT_EQ(commits, 1);

    // Announced in the order the decoded document gives: the rooms by id, then each event.
    auto announced = change.updates;
    // The announcements come in two parts, one in the change and one in its stream. They are
    // joined after the write, and together must equal the single list of the decoded response.
    announced.insert(announced.end(), change.stream->updates.begin(), change.stream->updates.end());
    EXPECT_EQ(announced, decoded.updates);
    std::sort(ids.begin(), ids.end());
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.front(), varnel::updates::rooms(ids));

    for (const char* q : kWrittenRows) {
        const auto written = dump(db, q);
        // Two failed or empty queries would compare as equal, so there must be rows at all.
        EXPECT_FALSE(written.empty()) << q;
        EXPECT_EQ(written, dump(other.db, q)) << q;
    }
    // Every message row that has text has its search row, with the values of the row as
    // it is now, and nothing else is searched.
    EXPECT_EQ(dump(db, "SELECT rowid, event_id, room_id, server_ts, sender, content FROM message_search ORDER BY rowid"),
              dump(db, "SELECT rowid, id, room_id, CAST(server_ts AS TEXT), sender_id, content FROM chat_events "
                       "WHERE content != '' AND matrix_event_type = 'm.room.message' ORDER BY rowid"));
    // Each room has $a, $b and eight $c messages, 20,000 in all. The 20 redactions take one each,
    // which leaves 19,980; the edits add none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE content_type = 'text'"), 2000 * 10 - 20);
    EXPECT_EQ(text("SELECT content FROM message_search WHERE rowid = (SELECT rowid FROM chat_events WHERE id = ?1)",
                   "$a100"),
              "edited 100");
}

TEST(MatrixRowsTextTest, ARoomOfAnyShapeReadAsTextWritesWhatItsDecodedDocumentWrites)
{
    const auto m = [](int i) { return message("$m" + std::to_string(i), kBob, "Room 1 message " + std::to_string(i), 10 + i).dump(); };
    const auto member = state("m.room.member", kBob, {{"membership", "join"}, {"displayname", "Bob"}}).dump();
    // A room larger than one write of its rows, with an edit, a reaction and a redaction
    // each reaching back into rows written before them, and some own messages.
    json large = json::array();
    for (int i = 0; i < 150; ++i) {
        // The edit goes to $m10, the reaction to $m5 and the redaction to $m71. None of these
        // numbers is a multiple of 7, so all are Bob's, and he has the right to edit and redact
        // them.
        const std::string target = "$m" + std::to_string(i == 100 ? 10 : i == 130 ? 5 : 71);
        if (i == 90)
            large.push_back(state("m.room.name", "", {{"name", "Room 1 renamed"}}, 10 + i));
        else if (i == 100)
            large.push_back(message("$e", kBob, "* edited", 10 + i,
                                    {{"m.new_content", {{"msgtype", "m.text"}, {"body", "Room 1 edited"}}},
                                     {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", target}}}}));
        else if (i == 130)
            large.push_back({{"type", "m.reaction"}, {"event_id", "$r"}, {"sender", kBob}, {"origin_server_ts", 10 + i},
                             {"content", {{"m.relates_to", {{"rel_type", "m.annotation"}, {"event_id", target}, {"key", "x"}}}}}});
        else if (i == 140)
            large.push_back({{"type", "m.room.redaction"}, {"event_id", "$x"}, {"sender", kBob}, {"origin_server_ts", 10 + i},
                             {"redacts", target}, {"content", json::object()}});
        else if (i % 7 == 0)
            large.push_back(message("$m" + std::to_string(i), kMe, "Room 1 own " + std::to_string(i), 10 + i,
                                    json::object()));
        else
            large.push_back(json::parse(m(i)));
        // Multiples of 7 are the own messages and get a transaction id as sent ones have. 140 is a
        // multiple too but holds Bob's redaction, so it is left out.
        if (i % 7 == 0 && i != 140)
            large.back()["unsigned"] = {{"transaction_id", "t" + std::to_string(i)}};
    }
    const json largeRoom = {{"state", {{"events", {json::parse(member)}}}},
                            {"timeline", {{"events", large}, {"limited", true}, {"prev_batch", "p0"}}},
                            {"ephemeral", {{"events", {{{"type", "m.receipt"},
                                                        {"content", {{"$m120", {{"m.read", {{kBob, {{"ts", 500}}}}}}}}}}}}}},
                            {"account_data", {{"events", {{{"type", "m.fully_read"}, {"content", {{"event_id", "$m120"}}}}}}}}};
    struct Case
    {
        const char* shape;
        std::string room;
        // The rows expected in chat_events after the write.
        int64_t events;
    };
    // The measure is what the JSON parser makes of odd shapes. Of a repeated key the last value
    // counts, so "timeline repeated" keeps messages 2 and 3 and loses 1. An object in place of the
    // events array is read by its values, a number or null as no events, and an escaped key equals
    // its plain spelling.
    const Case cases[] = {
        {"large", largeRoom.dump(), 146},
        {"timeline repeated", R"({"timeline":{"events":[)" + m(1) + R"(]},"timeline":{"events":[)" + m(2) + "," + m(3)
                                  + R"(],"limited":true,"prev_batch":"p1"}})",
         2},
        {"events repeated", R"({"timeline":{"events":[)" + m(1) + R"(],"limited":false,"events":[)" + m(2) + "]}}", 1},
        {"events an object", R"({"timeline":{"events":{"a":)" + m(1) + R"(,"b":)" + m(2) + "}}}", 2},
        {"events a number", R"({"timeline":{"events":5,"limited":true,"prev_batch":"p1"}})", 0},
        {"events empty", R"({"timeline":{"events":[ ]}})", 0},
        {"timeline null", R"({"timeline":null,"state":{"events":[)" + member + "]}}", 0},
        {"room null", "null", 0},
        {"keys escaped", R"({"time\u006cine":{"\u0065vents":[)" + m(1) + "]}}", 1},
        {"white space", " {\n \"timeline\" : { \"events\" : [ " + m(1) + " ,\n " + m(2) + " ] } } ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        // The body is put together as text because a JSON object would drop repeated keys, escapes
        // and white space before the code under test saw them.
        const std::string body = R"({"next_batch":"s2","rooms":{"join":{")" + kRoom + R"(":)" + c.room + "}}}";
        Store whole;
        const auto decoded = whole.rows->syncResponse(json::parse(body), false, 5000);
        ASSERT_EQ(sqlite3_exec(whole.db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_NO_THROW(decoded.rows.apply(whole.db));
        ASSERT_EQ(sqlite3_exec(whole.db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

        Store streamed;
        auto change = streamed.rows->syncResponse(body, {{"next_batch", "s2"}}, false, 5000);
        ASSERT_TRUE(change.stream);
        change.syncState.clear(); // this store has no key store
        ASSERT_NO_THROW(varnel::SqlRowWriter().write(change, {streamed.db, nullptr}));

        auto announced = change.updates;
        announced.insert(announced.end(), change.stream->updates.begin(), change.stream->updates.end());
        EXPECT_EQ(announced, decoded.updates);
        std::vector<std::string> queries(std::begin(kWrittenRows), std::end(kWrittenRows));
        // Some shapes have a limited timeline with a token, so the gaps are compared as well.
        queries.push_back("SELECT room_id, direction, from_token, oldest_timestamp FROM chat_gap_infos ORDER BY rowid");
        queries.push_back("SELECT * FROM chat_room_power_levels ORDER BY rowid");
        for (const auto& q : queries)
            EXPECT_EQ(dump(streamed.db, q), dump(whole.db, q)) << q;
        // Several shapes write no rows, so the queries above may match while empty. The fixed
        // count keeps both sides from being wrong in the same way.
        EXPECT_EQ(dump(streamed.db, "SELECT COUNT(*) FROM chat_events"), std::vector<std::string>{std::to_string(c.events) + "|"});
    }
}

} // namespace
} // namespace pellum::test
