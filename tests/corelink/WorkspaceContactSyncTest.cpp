// The stand-in core's exchange of workspace contacts with an in-process backend stand-in:
// contacts marked for sync are pushed (then no longer marked, with the backend's id and
// times), another member's contacts are pulled from the stored position on (channels as
// identifiers, deleted ones removed), a local edit waiting to be sent is kept, and a
// backend that refuses leaves the tables as they were.
#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCoreException.h"
#include "testing/backend/BackendServer.h"
#include "tests/corelink/ContactTables.h"
#include "tests/corelink/CoreLinkFixture.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace pellum::test {
namespace {

using nlohmann::json;

// Two accounts share one organisation. The first is signed in through the core and syncs with
// syncContacts(); the second talks to the backend directly over HTTP and stands for another
// member's device.
class WorkspaceContactSyncTest : public StandInTest
{
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // Both databases get their tables before the core starts, as nothing later in the fixture
        // makes them.
        run(appDb, contact_tables::kContactTables);
        run(matrixDb, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT)");
        backend::BackendOptions options;
        // Port 0 lets the system pick a free one. The address is therefore known only after
        // start(), and url() is read after it.
        options.port = 0;
        options.inMemory = true;
        options.dataDir = dir.filePath(QStringLiteral("backend")).toStdString();
        options.testEndpoints = true;
        server = std::make_unique<backend::BackendServer>(options);
        server->start();
        http = std::make_unique<httplib::Client>(server->url());
        me = signIn("me@example.org");
        other = signIn("other@example.org");
        // The reply is a list of the created rows, hence the [0]. The core's own calls use this
        // uid later through sync().
        org = post("/rest/v1/organisations", me, {{"name", "Acme"}, {"country", "GB"}})[0]["uid"];
        // The second account is made a member directly in the backend's database, with the role
        // 'member' and no superadmin right.
        server->seed("INSERT INTO user_orgs (\"user\", organisation, role, superadmin, created_at) VALUES ('" + other.second
                     + "', '" + org + "', 'member', 0, '2024-01-01T00:00:00.000000+00:00')");
        startCore();
        // From here the core acts as the first account: it needs the server's address and then
        // that account's access token.
        api().initSupabase(server->url(), "anon");
        api().refreshSupabaseToken(me.first);
    }
    void TearDown() override
    {
        server->stop();
        StandInTest::TearDown();
    }

    static void run(const std::string& path, const std::string& sql) { contact_tables::runSql(path, sql); }
    std::vector<std::string> rows(const std::string& sql) const { return contact_tables::sqlRows(appDb, sql); }

    //! (access token, user id) of a fresh account.
    std::pair<std::string, std::string> signIn(const std::string& email)
    {
        // Signing in takes two steps: ask for a one-time code, then trade it for a session.
        auto sent = http->Post("/auth/v1/otp", json({{"email", email}}).dump(), "application/json");
        EXPECT_TRUE(sent && sent->status == 200);
        // The code is read from the server in the same process, so no mail has to be sent or read.
        const auto code = server->codeFor(email).value_or("");
        auto verified = http->Post("/auth/v1/verify", json({{"email", email}, {"token", code}, {"type", "email"}}).dump(),
                                   "application/json");
        EXPECT_TRUE(verified && verified->status == 200);
        // Without an answer the expectation above has already failed. Parsing "{}" then gives two
        // empty strings instead of reading through a null result.
        const json session = json::parse(verified ? verified->body : "{}");
        return {session.value("access_token", ""), session.value("user", json::object()).value("id", "")};
    }
    json post(const std::string& path, const std::pair<std::string, std::string>& who, const json& body)
    {
        // The Prefer header asks the backend to send back the rows it wrote; SetUp() reads the new
        // organisation's uid from them.
        const httplib::Headers headers{{"Authorization", "Bearer " + who.first}, {"Prefer", "return=representation"}};
        auto answer = http->Post(path, headers, body.dump(), "application/json");
        // Accepts the whole 2xx range: 201 / 100 is 2, and so is 204 / 100.
        EXPECT_TRUE(answer && answer->status / 100 == 2) << (answer ? answer->body : "no answer");
        // The last argument turns parse exceptions off, so a successful answer with an empty body
        // gives a discarded value and does not throw.
        return json::parse(answer ? answer->body : "null", nullptr, false);
    }
    // Writes contacts to the backend without passing through the core, so the local tables learn
    // of them only at the next sync().
    json pushAs(const std::pair<std::string, std::string>& who, json contacts)
    {
        return post("/rest/v1/rpc/v1_contacts_push", who, {{"p_org", org}, {"p_contacts", std::move(contacts)}});
    }
    // True when the exchange changed something. False stands both for nothing new and for having
    // no session; a refusal by the backend comes as an exception.
    bool sync() { return await(api().syncContacts(org, "GB")); }

    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<httplib::Client> http;
    std::pair<std::string, std::string> me;
    std::pair<std::string, std::string> other;
    std::string org;
};

TEST_F(WorkspaceContactSyncTest, LocalChangesArePushedAndAnotherMembersContactsPulled)
{
    // A contact that was never sent: marked, without a remote id, and with times of 5, far below
    // any real one, so that the backend's times can be told apart. Its number has spaces around it
    // and its second identifier a scheme that the backend has no channel for.
    run(appDb, "INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, remote_created_at, remote_updated_at, "
               "needs_sync, local_updated_at, source) VALUES (1, 'k-mine', '', '" + org + "', 'Dora', 5, 5, 1, 5, 'user');"
               "INSERT INTO supabase_contact_identifiers (id, contact_id, scheme, value, is_primary) VALUES "
               "(1, 1, 'tel', ' +447700900123 ', 1), (2, 1, 'x-unknown', 'zz', 0)");
    // The other member's contact has an email and a fax channel. The email alone is expected among
    // the local identifiers.
    pushAs(other, json::array({{{"uid", "k-theirs"}, {"name", "Ola"}, {"source", "ai"}, {"origin_record", "rec-1"},
                                {"channels", json::array({{{"channel_type", "email"}, {"value", "ola@example.org"}},
                                                          {{"channel_type", "fax"}, {"value", "1"}}})}}}));
    EXPECT_TRUE(sync());

    // SQLite gives comparisons as 0 or 1 and the helper joins columns with '|', so "0|1|1" means:
    // not marked, remote id filled in, time replaced.
    const auto mine = rows("SELECT needs_sync, remote_id <> '', remote_created_at > 1000 FROM supabase_contacts WHERE uid = 'k-mine'");
    EXPECT_EQ(mine, std::vector<std::string>{"0|1|1"}) << "sent: no longer marked, with the backend's id and times";
    // Read back as the other member, which shows what the backend stored and not what the local
    // table says.
    const json stored = post("/rest/v1/rpc/v1_contacts_page", other, {{"p_org", org}});
    ASSERT_EQ(stored.size(), 2u);
    // The order of the page is not relied on; the contact is picked by its uid.
    const json& pushed = stored[0]["uid"] == "k-mine" ? stored[0] : stored[1];
    // The backend records the signed-in account as the creator, though the local row named none.
    EXPECT_EQ(pushed["created_by"], me.second);
    EXPECT_EQ(pushed["contact_channels"],
              json::array({{{"channel_type", "tel"}, {"value", "+447700900123"}, {"is_primary", true}}}))
        << "channels trimmed; schemes without a channel left out";

    EXPECT_EQ(rows("SELECT name, source, origin_record, needs_sync, created_by = '" + other.second
                   + "' FROM supabase_contacts WHERE uid = 'k-theirs'"),
              std::vector<std::string>{"Ola|ai|rec-1|0|1"});
    EXPECT_EQ(rows("SELECT i.scheme, i.value FROM supabase_contact_identifiers i JOIN supabase_contacts c ON c.id = i.contact_id "
                   "WHERE c.uid = 'k-theirs'"),
              std::vector<std::string>{"email|ola@example.org"});
    // A second run straight away finds nothing to send and nothing new to fetch.
    EXPECT_FALSE(sync()) << "nothing changed since the stored position";

    // The other member renames theirs; then both edit it, this device's edit goes out last.
    pushAs(other, json::array({{{"uid", "k-theirs"}, {"name", "Ola B."}}}));
    EXPECT_TRUE(sync());
    EXPECT_EQ(rows("SELECT name FROM supabase_contacts WHERE uid = 'k-theirs'"), std::vector<std::string>{"Ola B."});
    // A local edit is the new value together with needs_sync = 1; without the mark the contact
    // would not be sent and the pull would replace the name.
    run(appDb, "UPDATE supabase_contacts SET name = 'Mine now', needs_sync = 1, local_updated_at = 9 WHERE uid = 'k-theirs'");
    pushAs(other, json::array({{{"uid", "k-theirs"}, {"name", "Theirs"}}}));
    // The backend holds "Theirs" at this point. The push overwrites it with "Mine now", and the
    // pull that follows reads that same name back. Pulling first would have put the local edit at
    // risk.
    EXPECT_TRUE(sync());
    EXPECT_EQ(rows("SELECT name, needs_sync FROM supabase_contacts WHERE uid = 'k-theirs'"), std::vector<std::string>{"Mine now|0"})
        << "the local edit went out before the pull and is what stands";

    // A deletion travels as a flag on the contact, so it can be pulled like any other change; the
    // local row is then removed.
    pushAs(other, json::array({{{"uid", "k-theirs"}, {"deleted", true}}}));
    EXPECT_TRUE(sync());
    EXPECT_TRUE(rows("SELECT uid FROM supabase_contacts WHERE uid = 'k-theirs'").empty()) << "deleted on the backend";
}

TEST_F(WorkspaceContactSyncTest, TheExchangeNeedsASessionButNoClientKey)
{
    pushAs(other, json::array({{{"uid", "k-theirs"}, {"name", "Ola"}}}));
    // The order counts: the first two cases must leave the table empty, and the last one stores
    // the contact and moves the position on. A case without a session placed after it would find a
    // count of 1.
    const struct
    {
        const char* key;
        bool signedIn;
        bool pulled;
    } cases[] = {
        {"", false, false},
        {"anon", false, false},
        {"", true, true},
    };
    for (const auto& c : cases) {
        api().initSupabase(server->url(), c.key);
        // Passing no token takes away the session that SetUp() gave the core.
        api().refreshSupabaseToken(c.signedIn ? std::optional<std::string>(me.first) : std::nullopt);
        // Without a session the sync answers false and does not throw.
        EXPECT_EQ(sync(), c.pulled) << "key '" << c.key << "', signed in " << c.signedIn;
        EXPECT_EQ(rows("SELECT COUNT(*) FROM supabase_contacts WHERE uid = 'k-theirs'"),
                  std::vector<std::string>{c.pulled ? "1" : "0"});
    }
}

TEST_F(WorkspaceContactSyncTest, ABackendThatRefusesIsACoreErrorAndTheTablesStay)
{
    // The contact is marked for sync in an organisation that the account does not belong to, so
    // the push is what the backend refuses.
    run(appDb, "INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, remote_created_at, remote_updated_at, "
               "needs_sync, local_updated_at) VALUES (1, 'k-mine', '', 'org-not-mine', 'Dora', 5, 5, 1, 5)");
    // Called on the spot to turn the exception into its message. If nothing is thrown, the text
    // "no failure" makes the check below fail and shows why.
    const auto failure = [&] {
        try {
            await(api().syncContacts("org-not-mine", "GB"));
        } catch (const corelink::NativeCoreException& e) {
            return std::string(e.message());
        }
        return std::string("no failure");
    }();
    // rfind() with position 0 tests for a prefix: the text must begin with these words, and
    // whatever follows the status is left open.
    EXPECT_EQ(failure.rfind("contact_sync_failed: contacts_backend_failed: v1_contacts_push answered 403", 0), 0u) << failure;
    // The mark is still there, so the contact is not lost and goes out with a later sync.
    EXPECT_EQ(rows("SELECT needs_sync FROM supabase_contacts"), std::vector<std::string>{"1"});
}

} // namespace
} // namespace pellum::test
