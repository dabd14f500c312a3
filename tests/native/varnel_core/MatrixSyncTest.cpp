// Sync against the homeserver stand-in: what an initial and an incremental sync write,
// gaps and back-paging, the stream's errors, stopping, and resuming after a crash.
#include "corelink/NativeCoreApi.h"
#include "tests/native/varnel_core/HomeserverFixture.h"

#include <QtCore/QProcess>

#include <sqlite3.h>

namespace pellum::test {
namespace {

using nlohmann::json;

// Runs the core's sync against a seeded homeserver and checks the rows it leaves in the app
// database, the position and account kept in the key store, and what the stream reports through
// seen. Tests call seed first, since it fills the room id and the label map that later lookups
// use, and then start the sync. Failure tests script a bad answer or use control to break the core
// at a chosen point. Several of them start again on the same databases, to show that nothing was
// lost, doubled or left blocking the next run.
class MatrixSyncTest : public CoreSyncTest
{
protected:
    std::string roomId;
    json events;

    void seed(const json& fixture)
    {
        const auto seeded = hs->seedRoom(fixture);
        roomId = seeded.at("room_id").get<std::string>();
        events = seeded.at("events");
    }
    // Turns a fixture label into the real event id; a label the homeserver did not return throws.
    std::string id(const char* label) const { return events.at(label).get<std::string>(); }
    std::string column(const std::string& eventId, const char* name)
    {
        const auto r = rows(std::string("SELECT ") + name + " FROM chat_events WHERE id = ?", {eventId});
        return r.empty() || r[0].at(0).isNull() ? std::string("<none>") : r[0].at(0).toQString().toStdString();
    }
    //! Writes the sync account into the key store the way an earlier login would have.
    void earlierLogin(const std::string& account)
    {
        sqlite3* db = nullptr;
        // An ASSERT leaves only this helper, not the test, so the caller has to check for fatal
        // failures itself.
        ASSERT_EQ(sqlite3_open(matrix->connection().filePath().toStdString().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO kv (key, value) VALUES ('sync_account', ?1)", -1, &stmt, nullptr),
                  SQLITE_OK);
        // Bound as a blob with its length, because the value is a user id and a device id with a
        // newline between them. SQLITE_TRANSIENT makes SQLite take its own copy.
        sqlite3_bind_blob(stmt, 1, account.data(), static_cast<int>(account.size()), SQLITE_TRANSIENT);
        // EXPECT rather than ASSERT, so that the statement and the connection are still closed
        // after a failed insert.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
};

TEST_F(MatrixSyncTest, InitialSyncWritesTheRoomItsMembersEventsAndSearchRows)
{
    // The order matters: edits, reaction, reply and redaction come after their targets, and "here"
    // is last because it is expected as the room's latest event. Two edits aim at "hello", one
    // from its sender and one from alice, and only the first may count.
    seed({{"creator", "alice"},
          {"name", "Lunch"},
          {"topic", "Where shall we go?"},
          {"members", {"bob"}},
          {"events",
           {{{"id", "hello"}, {"kind", "text"}, {"sender", "bob"}, {"body", "Hi there"}},
            {{"id", "rich"}, {"kind", "html"}, {"sender", "bob"}, {"body", "soon"}},
            {{"id", "wave"}, {"kind", "emote"}, {"sender", "alice"}, {"body", "waves"}},
            {{"id", "bot"}, {"kind", "notice"}, {"sender", "bob"}, {"body", "automatic"}},
            {{"id", "pic"}, {"kind", "image"}, {"sender", "alice"}},
            {{"id", "re"}, {"kind", "reply"}, {"sender", "alice"}, {"target", "hello"}, {"body", "Hello Bob"}},
            {{"kind", "edit"}, {"sender", "bob"}, {"target", "hello"}, {"body", "Hi everyone"}},
            {{"kind", "edit"}, {"sender", "alice"}, {"target", "hello"}, {"body", "not yours to edit"}},
            {{"kind", "reaction"}, {"sender", "alice"}, {"target", "hello"}, {"key", "+1"}},
            {{"id", "gone"}, {"kind", "text"}, {"sender", "bob"}, {"body", "oops"}},
            {{"kind", "redaction"}, {"sender", "bob"}, {"target", "gone"}},
            {{"id", "here"}, {"kind", "location"}, {"sender", "bob"}, {"geo_uri", "geo:52.52,13.405"}}}}});
    startSync();
    waitUntilSynced();
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_rooms WHERE room_id = ?", {roomId}));

    const auto room = rows("SELECT name, topic, type, membership_state, member_count, latest_event_id FROM chat_rooms "
                           "WHERE room_id = ?",
                           {roomId});
    EXPECT_EQ(room[0].at("name").toQString(), QStringLiteral("Lunch"));
    EXPECT_EQ(room[0].at("topic").toQString(), QStringLiteral("Where shall we go?"));
    EXPECT_EQ(room[0].at("type").toQString(), QStringLiteral("group"));
    EXPECT_EQ(room[0].at("membership_state").toQString(), QStringLiteral("join"));
    // Alice as the creator plus bob.
    EXPECT_EQ(room[0].at("member_count").toInt(), 2);
    EXPECT_EQ(room[0].at("latest_event_id").toQString().toStdString(), id("here"));

    // One expected cell: the event's fixture label, a chat_events column and the value as column()
    // spells it, so a set flag is "1".
    struct Case
    {
        const char* label;
        const char* column;
        std::string expected;
    };
    // A picture without a caption has empty content and not its file name, and the redacted "gone"
    // has no row at all, not an emptied one.
    const Case cases[] = {
        {"hello", "content", "Hi everyone"}, // the sender's edit, folded; the other user's is not applied
        {"hello", "is_edited", "1"},
        {"hello", "sender_name", "Bob"},
        {"rich", "formatted_body", "<b>soon</b>"},
        {"wave", "content_type", "emote"},
        {"bot", "content_type", "notice"},
        {"pic", "content_type", "image"},
        {"pic", "content", ""},
        {"re", "reply_to_id", id("hello")},
        {"re", "content", "Hello Bob"},
        {"here", "content_type", "location"},
        {"gone", "id", "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(column(id(c.label), c.column), c.expected) << c.label << "." << c.column;

    const auto info = json::parse(column(id("pic"), "media_info"));
    EXPECT_EQ(info.at("size"), 67); // the stored pixel's own length
    EXPECT_EQ(info.at("w"), 1);
    EXPECT_EQ(info.at("fileName"), "image.png");
    EXPECT_EQ(column(id("pic"), "media_url").rfind("mxc://", 0), 0u);
    const auto geo = json::parse(column(id("here"), "media_info"));
    // The first number of geo:52.52,13.405 is the latitude. It has to be stored as a JSON number,
    // which the next check makes sure of, not as text.
    EXPECT_DOUBLE_EQ(geo.at("latitude").get<double>(), 52.52);
    EXPECT_TRUE(geo.at("latitude").is_number_float());

    // In Matrix the fallback body of an edit starts with "* ", so this finds an edit stored as a
    // message, including the one by alice that was not applied.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE content LIKE '* %'"), 0) << "edits are no rows of their own";
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_reactions WHERE target_event_id = ? AND key = '+1' AND sender_id = ?",
                    {id("hello"), alice.userId}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_room_members WHERE room_id = ? AND user_id = ? AND name = 'Bob' "
                    "AND membership = 'join'",
                    {roomId, bob.userId}),
              1);
    // The index follows the final state: "everyone" occurs only in bob's edit of his message, and
    // "oops" went with the redaction.
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE message_search MATCH '\"everyone\"'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE message_search MATCH '\"oops\"'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM room_search_docs WHERE room_mxid = ? AND source = 'room' AND "
                    "searchable_content = 'Lunch'",
                    {roomId}),
              1);
    // The position to resume from sits with the keys in matrix.sqlite.
    EXPECT_EQ(await(matrix->connection().select("SELECT COUNT(*) FROM kv WHERE key = 'sync_since'"))[0].at(0).toInt(), 1);
}

TEST_F(MatrixSyncTest, IncrementalSyncAnnouncesNewMessagesAndARestartResumes)
{
    seed({{"creator", "alice"}, {"members", {"bob"}}, {"events", {{{"kind", "text"}, {"sender", "bob"}, {"body", "first"}}}}});
    startSync();
    waitUntilSynced();
    const auto eventId = hs->say(bob, roomId, "Lunch at 12?");
    // Only what arrives after the first sync is tested as incoming here; "first" was already in
    // the room when the sync began.
    ASSERT_TRUE(spinUntil([&] { return seen.hasIncoming(roomId, eventId); }, std::chrono::seconds(10)));
    EXPECT_TRUE(seen.hasEvent(roomId, eventId));
    EXPECT_EQ(column(eventId, "content"), "Lunch at 12?");
    EXPECT_EQ(column(eventId, "send_status"), "sent");
    EXPECT_EQ(column(eventId, "sender_name"), "Bob");

    stopSync();
    // Counted after the stop, so no running sync can add rows between this number and the
    // comparison below.
    const auto before = count("SELECT COUNT(*) FROM chat_events");
    const auto whileAway = hs->say(bob, roomId, "still there?");
    startSync();
    ASSERT_TRUE(spinUntil([&] { return seen.hasIncoming(roomId, whileAway); }, std::chrono::seconds(10)));
    // Exactly one more: the message from the pause came in, and those stored earlier were not
    // written a second time.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events"), before + 1);
    // The restart asked from where it stopped, not for everything again.
    bool incremental = false;
    const auto log = hs->requests();
    for (const auto& r : log)
        if (r.value("path", std::string()) == "/_matrix/client/v3/sync"
            && r.dump().find("since") != std::string::npos)
            incremental = true;
    EXPECT_TRUE(incremental);
}

TEST_F(MatrixSyncTest, ALimitedTimelineLeavesAGapThatOpeningTheRoomFills)
{
    // Set before the start, so that the very first sync already gets the short timeline.
    control.setSyncTiming(0, 0, 0, 5);
    json fixtureEvents = json::array();
    for (int i = 1; i <= 12; ++i)
        fixtureEvents.push_back({{"kind", "text"}, {"sender", "bob"}, {"body", "message " + std::to_string(i)}});
    seed({{"creator", "alice"}, {"members", {"bob"}}, {"events", fixtureEvents}});
    startSync();
    waitUntilSynced();
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_gap_infos WHERE room_id = ? AND direction = 'b'", {roomId}));
    // Twelve messages were posted; fewer than that shows that the timeline really was cut and the
    // gap is not an empty claim.
    EXPECT_LT(count("SELECT COUNT(*) FROM chat_events WHERE room_id = ? AND content_type = 'text'", {roomId}), 12);
    // The gap lies strictly before the oldest event held, on the side where the missing messages
    // belong.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_gap_infos g WHERE room_id = ? AND oldest_timestamp < "
                    "(SELECT MIN(server_ts) FROM chat_events WHERE room_id = g.room_id)",
                    {roomId}),
              1);

    // Opening the room is what sets off the back-paging; until then the gap just stays recorded.
    await(core->api().setActiveRoom(roomId));
    ASSERT_TRUE(countBecomes(12, "SELECT COUNT(*) FROM chat_events WHERE room_id = ? AND content_type = 'text'", {roomId}));
    // Whatever gap is left lies before everything that is held now.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_gap_infos g WHERE room_id = ? AND oldest_timestamp >= "
                    "(SELECT MIN(server_ts) FROM chat_events WHERE room_id = g.room_id AND content_type = 'text')",
                    {roomId}),
              0);
    // Messages fetched by back-paging must be searchable too, each with one row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE room_id = ?", {roomId}), 12);
}

TEST_F(MatrixSyncTest, HomeserverFailuresBecomeTheStreamErrorsTheProgramExpects)
{
    // One scripted failure: how many requests get the answer, and the word that must appear in the
    // stream's error.
    struct Case
    {
        const char* path;
        int status;
        json body;
        int times;
        const char* expected; // empty: sync carries on
    };
    // Whether a server error ends the sync depends on its count: a single 502 is ridden out, while
    // three 503 in a row exceed the two that are allowed. A 429 is waited out, here for 20 ms. The
    // refusals with 400 and 401 end the stream at the first answer.
    const Case cases[] = {
        {"/_matrix/client/v3/sync", 401, {{"errcode", "M_UNKNOWN_TOKEN"}, {"error", "Token expired"}}, 1, "unknown_token"},
        {"/_matrix/client/v3/account/whoami", 401, {{"errcode", "M_UNKNOWN_TOKEN"}, {"error", "Gone"}}, 1, "M_UNKNOWN_TOKEN"},
        {"/_matrix/client/v3/sync", 503, {{"errcode", "M_UNKNOWN"}, {"error", "down"}}, 3, "sync_failed"}, // one more than allowed
        {"/_matrix/client/v3/sync", 400, {{"errcode", "M_INVALID_PARAM"}, {"error", "bad"}}, 1, "M_INVALID_PARAM"},
        {"/_matrix/client/v3/sync", 429, {{"errcode", "M_LIMIT_EXCEEDED"}, {"error", "slow"}, {"retry_after_ms", 20}}, 1, ""},
        {"/_matrix/client/v3/sync", 502, {{"errcode", "M_UNKNOWN"}, {"error", "blip"}}, 1, ""},
    };
    seed({{"creator", "alice"}, {"members", {"bob"}}});
    for (const auto& c : cases) {
        // Scripted before the start, because whoami and the first sync request go out as part of
        // it.
        hs->script("GET", c.path, c.status, c.body, c.times);
        // The rounds share one seen. The last two cases expect neither an end nor an error after
        // four rounds that had both, so each start has to begin with a clean record.
        startSync();
        if (*c.expected) {
            ASSERT_TRUE(spinUntil([&] { return seen.done; }, std::chrono::seconds(10))) << c.path << " " << c.status;
            // Stops the test before the next line reads an error that is not there.
            ASSERT_TRUE(seen.error) << c.status;
            EXPECT_NE(seen.error->find(c.expected), std::string::npos) << *seen.error;
        } else {
            // Sync carries on past the failure: a message sent now arrives.
            const auto eventId = hs->say(bob, roomId, "after " + std::to_string(c.status));
            EXPECT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {eventId})) << c.status;
            // The streamed text is evaluated only when the check fails, which is when there is an
            // error to read.
            EXPECT_FALSE(seen.error) << *seen.error;
            EXPECT_FALSE(seen.done);
            // Only needed here: in the other branch the stream has already ended by itself.
            stopSync();
        }
    }
}

// A sync answer nested 100,000 deep is an error of that answer with its reason; the core
// goes on running.
TEST_F(MatrixSyncTest, ASyncAnswerNested100000DeepFailsTheSyncWithItsReason)
{
    seed({{"creator", "alice"}, {"members", {"bob"}}});
    // The brackets balance, so this is valid JSON and depth is the only thing wrong with it.
    const std::string deep =
        R"({"next_batch":"s9","rooms":{"join":{"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}}}";
    // With status 200 the failure has to come from reading the body, not from the HTTP answer.
    hs->script("GET", "/_matrix/client/v3/sync", 200, deep, 1);
    startSync();
    ASSERT_TRUE(spinUntil([&] { return seen.done; }, std::chrono::seconds(10)));
    ASSERT_TRUE(seen.error);
    EXPECT_NE(seen.error->find("sync_failed"), std::string::npos) << *seen.error;
    // The general code alone would not do; the message must also say what was wrong with the
    // answer.
    EXPECT_NE(seen.error->find("nested too deep"), std::string::npos) << *seen.error;
}

TEST_F(MatrixSyncTest, AKeyStoreOfAnotherLoginFailsTheStartWithItsCode)
{
    // One store belongs to another user, the other to the same user on another device, and each
    // has its own code.
    const struct
    {
        std::string account;
        const char* word;
        corelink::NativeCoreErrorCode code;
    } cases[] = {{"@mallory:other\nMDEV", "crypto_store_other_user", corelink::NativeCoreErrorCode::CryptoStoreOtherUser},
                 {"", "crypto_store_other_device", corelink::NativeCoreErrorCode::CryptoStoreOtherDevice}};
    for (const auto& c : cases) {
        // Where the table gives no account, one is built from alice's own id and a different
        // device. The wrapper is needed because a fatal failure inside the helper would otherwise
        // let the loop go on.
        ASSERT_NO_FATAL_FAILURE(earlierLogin(c.account.empty() ? alice.userId + "\nOLDDEVICE" : c.account));
        startSync();
        ASSERT_TRUE(spinUntil([&] { return seen.done; }, std::chrono::seconds(10)));
        ASSERT_TRUE(seen.error);
        EXPECT_NE(seen.error->find(c.word), std::string::npos) << *seen.error;
        // Both forms are checked: the word in the text and the typed code that callers can switch
        // on.
        EXPECT_EQ(seen.errorCode, c.code) << *seen.error;
        EXPECT_FALSE(seen.initialized());
        // Clears the foreign login, so that the next round inserts into a store without one and
        // the final start finds none either.
        await(matrix->connection().execute("DELETE FROM kv WHERE key = 'sync_account'"));
    }
    // The refused starts may leave nothing behind that keeps a proper one from working.
    startSync();
    ASSERT_TRUE(spinUntil([&] { return seen.initialized(); }, std::chrono::seconds(10)));
    // Gives a late error time to arrive before its absence is checked.
    settle();
    EXPECT_FALSE(seen.error) << *seen.error;
}

TEST_F(MatrixSyncTest, StopEndsAWaitingLongPollAtOnce)
{
    // The first value is the long poll's wait in milliseconds: 120000 is two minutes, far above
    // the two-second limits below, so a stop that sat out the poll would fail.
    control.setSyncTiming(120000, 0, 0, 0);
    seed({{"creator", "alice"}, {"members", {"bob"}}});
    startSync();
    waitUntilSynced();
    // Lets the core get into its next poll; otherwise the stop might meet no waiting request and
    // prove nothing.
    settle();
    // The next poll waits two minutes for news; the stop may not wait for it.
    EXPECT_NO_THROW(await(core->api().stopSync(), std::chrono::seconds(2)));
    EXPECT_TRUE(spinUntil([&] { return seen.done; }, std::chrono::seconds(2)));
    // A requested stop ends the stream, but it is not an error.
    EXPECT_FALSE(seen.error);
}

TEST_F(MatrixSyncTest, ACrashBetweenRowsAndPositionResumesWithoutLossOrDuplicates)
{
    seed({{"creator", "alice"}, {"members", {"bob"}}});
    startSync();
    waitUntilSynced();
    // Lets the sync come to rest first, so that the crash armed next hits the response with "one"
    // and not an earlier one.
    settle();

    // The rows of the next response are committed, the process dies before the position.
    control.crashAfterRows();
    const auto one = hs->say(bob, roomId, "one");
    ASSERT_TRUE(spinUntil([&] { return seen.done; }, std::chrono::seconds(10)));
    // The row is stored while the saved position is still before it, so the next start is sent
    // "one" again and must not double it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ?", {one}), 1);

    // A response whose rows cannot be written is not taken as done either.
    startSync();
    waitUntilSynced();
    // The repeated "one" has to be dealt with before the write failure is armed, or that failure
    // would hit the wrong response.
    settle();
    control.failRowWrites(1);
    const auto two = hs->say(bob, roomId, "two");
    ASSERT_TRUE(spinUntil([&] { return seen.done; }, std::chrono::seconds(10)));
    ASSERT_TRUE(seen.error);
    EXPECT_NE(seen.error->find("could not write rows"), std::string::npos) << *seen.error;
    // No row, and the position must not have moved either: if it had, the next start would never
    // be sent "two".
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ?", {two}), 0);

    startSync();
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {two}));
    // Shows that after catching up the sync also goes on to new messages.
    const auto three = hs->say(bob, roomId, "three");
    ASSERT_TRUE(countBecomes(1, "SELECT COUNT(*) FROM chat_events WHERE id = ?", {three}));
    // Three rows for three ids: "one" reached the core twice, "two" failed once, "three" came
    // normally.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id IN (?, ?, ?)", {one, two, three}), 3);
    // The search rows have to survive the same repeats, since a doubled one would show a message
    // twice in the results.
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE content IN ('one', 'two', 'three')"), 3);
}

TEST_F(MatrixSyncTest, AProcessKilledWhileSyncingResumesWithoutLossOrDuplicates)
{
    seed({{"creator", "alice"}, {"members", {"bob"}}});
    // A real process is used because killing it gives the core no chance to tidy up, which a
    // simulated crash inside the test could not show.
    QProcess probe;
    // The order must match what the probe reads from argv: seven arguments, which with the program
    // name make the eight its main insists on. It works on the same two database files that this
    // test opens.
    probe.start(QStringLiteral(PELLUM_TEST_SYNC_PROBE),
                {QString::fromStdString(StandInControl::libraryPath()), app->connection().filePath(),
                 matrix->connection().filePath(), QString::fromStdString(alice.userId),
                 QString::fromStdString(alice.deviceId), QString::fromStdString(hs->url()),
                 QString::fromStdString(alice.accessToken)});
    ASSERT_TRUE(probe.waitForStarted(5000));
    QByteArray out;
    // The word may arrive in pieces, so output is collected until it is complete. If the probe
    // ends early the wait fails and its error output is shown.
    while (!out.contains("syncing")) {
        ASSERT_TRUE(probe.waitForReadyRead(10000)) << probe.readAllStandardError().toStdString();
        out += probe.readAllStandardOutput();
    }
    std::vector<std::string> sent;
    std::string ids;
    for (int i = 0; i < 40; ++i) {
        sent.push_back(hs->say(bob, roomId, "note " + std::to_string(i)));
        // The kill falls after message 21 of 40, once at least five are stored. The other 19 are
        // posted while no sync runs at all.
        if (i == 20) {
            // Some of it is in; more is on its way while the process dies.
            ASSERT_TRUE(spinUntil([&] { return count("SELECT COUNT(*) FROM chat_events WHERE content LIKE 'note %'") >= 5; },
                                  std::chrono::seconds(10)));
            probe.kill();
            // The dead process must have let go of the database files before anything is counted
            // or started on them.
            ASSERT_TRUE(probe.waitForFinished(5000));
        }
    }
    const auto before = count("SELECT COUNT(*) FROM chat_events WHERE content LIKE 'note %'");
    // What the killed process had committed is still readable.
    EXPECT_GE(before, 5);
    hs->requests(); // the log so far belongs to the killed process

    // This run goes on from whatever rows and position the killed process left, with the test's
    // own core.
    startSync();
    ASSERT_TRUE(countBecomes(40, "SELECT COUNT(*) FROM chat_events WHERE content LIKE 'note %'"))
        << count("SELECT COUNT(*) FROM chat_events WHERE content LIKE 'note %'");
    // A total of 40 could hide a lost message behind a doubled one, so each id is counted by
    // itself.
    for (const auto& id : sent)
        EXPECT_EQ(count("SELECT COUNT(*) FROM chat_events WHERE id = ?", {id}), 1) << id;
    // The search index must match the rows one for one, also for messages that were in flight at
    // the kill.
    EXPECT_EQ(count("SELECT COUNT(*) FROM message_search WHERE content LIKE 'note %'"), 40);
}

} // namespace
} // namespace pellum::test
