// Notification text that the stand-in core renders from the chat rows of app.sqlite.
#include "corelink/NativeCoreApi.h"
#include "tests/corelink/CoreLinkFixture.h"
#include "tests/corelink/ModuleControl.h"

#include <sqlite3.h>

namespace pellum::test {
namespace {

using namespace corelink;
using corelink::notify::PushLabels;
using corelink::notify::PushNotification;

const PushLabels kLabels{"Photo", "Voice message", "Video", "File", "Sticker", "Location", "New message"};

class NotificationTest : public StandInTest
{
protected:
    // The tables are created through a separate connection, which is closed before startCore(), so
    // they exist when the core opens the database. Two rooms are filled: !team has a name, !dm has
    // NULL, and the rendering of titles depends on that difference.
    void SetUp() override
    {
        StandInTest::SetUp();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(appDb.c_str(), &db), SQLITE_OK);
        const char* schema =
            "CREATE TABLE chat_rooms(room_id TEXT PRIMARY KEY, name TEXT);"
            "CREATE TABLE chat_events(id TEXT PRIMARY KEY, room_id TEXT NOT NULL, sender_id TEXT NOT NULL,"
            " sender_name TEXT, content TEXT NOT NULL, content_type TEXT NOT NULL, server_ts INTEGER NOT NULL,"
            " send_status TEXT NOT NULL, decryption_failed INTEGER NOT NULL DEFAULT 0, metadata TEXT);";
        ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        startCore();
        // Rows arrive the way sync writes them: through the core's own connection.
        ASSERT_EQ(ModuleControl::coreExec("INSERT INTO chat_rooms VALUES ('!team', 'Team'), ('!dm', NULL);"
                                   "INSERT INTO chat_events(id, room_id, sender_id, sender_name, content, content_type,"
                                   " server_ts, send_status, decryption_failed, metadata) VALUES"
                                   " ('$t', '!team', '@bob:hs', 'Bob', 'Lunch?', 'text', 1, 'sent', 0, NULL),"
                                   " ('$i', '!team', '@bob:hs', 'Bob', 'cat.jpg', 'image', 2, 'sent', 0, NULL),"
                                   " ('$v', '!dm', '@bob:hs', 'Bob', 'v.ogg', 'audio', 3, 'sent', 0,"
                                   "  '{\"org.matrix.msc3245.voice\":{}}'),"
                                   " ('$a', '!dm', '@bob:hs', NULL, 'song.mp3', 'audio', 4, 'sent', 0, NULL),"
                                   " ('$x', '!team', '@bob:hs', 'Bob', '', 'encrypted', 5, 'sent', 1, NULL),"
                                   " ('$e', '!dm', '@bob:hs', 'Bob', 'waves', 'emote', 6, 'sent', 0, NULL),"
                                   " ('$own', '!team', '@ann:hs', 'Ann', 'mine', 'text', 7, 'sent', 0, NULL);"),
                  "");
    }
};

TEST_F(NotificationTest, TextIsRenderedFromTheEventRows)
{
    struct Case
    {
        const char* eventId;
        std::optional<PushNotification> expected;
    };
    // A named room gives its name as title and puts the sender in the text: "Team", "Bob: Lunch?".
    // Without a room name the sender becomes the title and the prefix is dropped. Audio counts as
    // a voice message only when its metadata has the voice key; $a lacks it and is shown as
    // "File". The row that failed to decrypt uses the "New message" label and is the only one with
    // the first flag set.
    const std::vector<Case> cases = {
        {"$t", PushNotification{"Team", "Bob: Lunch?", false, false}},
        {"$i", PushNotification{"Team", "Bob: Photo", false, false}},
        {"$v", PushNotification{"Bob", "Voice message", false, false}},
        {"$a", PushNotification{"@bob:hs", "File", false, false}}, // no display name: the user id
        {"$x", PushNotification{"Team", "Bob: New message", true, false}},
        {"$e", PushNotification{"Bob", "* Bob waves", false, false}},
        {"$missing", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(await(api().renderNotification(c.eventId, kLabels)), c.expected) << c.eventId;
}

TEST_F(NotificationTest, TheUsersOwnMessagesAreSuppressed)
{
    auto sync = api().startSync("@ann:hs", "DEV", "https://hs", "token");
    auto sub = sync.listen([](const chat::SyncUpdate&) {});
    // Syncing begins asynchronously after listen, so the test waits for the core to report it. The
    // core learns from startSync that the user is @ann:hs, the sender of $own.
    ASSERT_TRUE(spinUntil([&] { return control.status().syncing; }));
    const auto own = await(api().renderNotification("$own", kLabels));
    // An own message still yields a notification, marked as suppressed, whereas a missing event
    // yields none. Bob's $t, rendered under the same sync, stays unsuppressed.
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->suppressed);
    EXPECT_FALSE(await(api().renderNotification("$t", kLabels))->suppressed);
    sub.cancel();
}

TEST_F(NotificationTest, AStoppedCoreAnswersAbsent)
{
    // $t exists and would render in a running core, so the absent result comes from the shutdown
    // alone. The call completes normally instead of failing.
    await(api().shutdown());
    EXPECT_EQ(await(api().renderNotification("$t", kLabels)), std::nullopt);
}

} // namespace
} // namespace pellum::test
