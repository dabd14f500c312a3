// Who reads and writes a workspace's invites and the workspace itself on the stand-in: the
// owner, an admin and a plain member of the workspace, the invitee and a stranger; and the
// test control that fills a team.
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/supabase/BackendFixture.h"

#include <httplib.h>

namespace pellum::test {
namespace {

using namespace supabase;
using nlohmann::json;

// Five people with a client each, all on one server, so a row written by one is judged through the
// eyes of another. Each test starts with the owner, an accepted admin, an accepted member and one
// open invite. Refusals show in two ways: a forbidden insert throws, while a forbidden read,
// update or delete succeeds with no rows.
class TeamAccessTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // The order matters: the workspace needs the owner's session, and each invite needs both
        // the owner and the workspace uid.
        owner = signedIn("owner@example.com");
        workspace = await(db(owner).from("organisations").insert({{"name", "Team"}, {"country", "DE"}}).single().execute());
        // An admin and a plain member, each through an accepted invite.
        admin = joined("admin@example.com", "admin");
        member = joined("member@example.com", "member");
        // Left unaccepted on purpose, so that every test has an open invite to read or delete.
        invite("invitee@example.com");
        invitee = signedIn("invitee@example.com");
        stranger = signedIn("stranger@example.com");
    }

    // A client holds one session, so each address gets its own; signing in on a shared client
    // would replace the previous person.
    std::shared_ptr<SupabaseClient> signedIn(const std::string& email)
    {
        auto client = makeClient();
        signIn(*client, email);
        return client;
    }
    static PostgrestClient db(const std::shared_ptr<SupabaseClient>& client) { return client->schema("public"); }

    // Sends as the owner and returns the inserted row, whose id is needed to accept the invite.
    json invite(const std::string& email, const std::string& role = "member")
    {
        return await(db(owner)
                         .from("user_invites")
                         .insert({{"organisation_uid", workspace["uid"]}, {"email", email}, {"role", role}})
                         .single()
                         .execute());
    }
    // The invite has to exist before it is accepted, and the acceptance runs in the invited
    // person's own session, not the owner's.
    std::shared_ptr<SupabaseClient> joined(const std::string& email, const std::string& role)
    {
        const json sent = invite(email, role);
        auto client = signedIn(email);
        await(db(client).rpc("accept_user_invite", {{"p_invite_id", sent["id"]}}));
        return client;
    }
    //! The addresses of the open invites of the workspace that \a client reads.
    std::vector<std::string> openInvites(const std::shared_ptr<SupabaseClient>& client)
    {
        // The filter on accepted_at drops the invites that the admin and the member used to join.
        // Sorting by address lets callers compare whole lists.
        const json rows = await(db(client)
                                    .from("user_invites")
                                    .select("email")
                                    .eq("organisation_uid", workspace["uid"])
                                    .is("accepted_at", nullptr)
                                    .order("email")
                                    .execute());
        std::vector<std::string> out;
        for (const json& row : rows)
            out.push_back(row["email"].get<std::string>());
        return out;
    }

    std::shared_ptr<SupabaseClient> owner, admin, member, invitee, stranger;
    json workspace;
};

TEST_F(TeamAccessTest, ManagersReadTheTeamsInvitesTheInviteeOnlyTheirsAndNobodyElseAny)
{
    // A second open invite makes the managers' list differ from the invitee's; with one alone the
    // two would look the same.
    invite("later@example.com");
    // In the order the query sorts by, "invitee" before "later".
    const std::vector<std::string> all{"invitee@example.com", "later@example.com"};
    // An empty list means that the read succeeds and yields no rows, not that it is refused with
    // an error.
    const struct
    {
        const char* who;
        std::shared_ptr<SupabaseClient> client;
        std::vector<std::string> reads;
    } cases[] = {
        {"owner", owner, all},
        {"admin", admin, all},
        {"member", member, {}},
        {"invitee", invitee, {"invitee@example.com"}},
        {"stranger", stranger, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        EXPECT_EQ(openInvites(c.client), c.reads);
    }
}

TEST_F(TeamAccessTest, InvitesAreWrittenByManagersAndDeletedByThemOrTheInvitee)
{
    // A plain member cannot invite; an admin can, and the row names the admin as inviter.
    EXPECT_THROW(await(db(member)
                           .from("user_invites")
                           .insert({{"organisation_uid", workspace["uid"]}, {"email", "x@example.com"}}, false)
                           .execute()),
                 PostgrestException);
    const json byAdmin = await(db(admin)
                                   .from("user_invites")
                                   .insert({{"organisation_uid", workspace["uid"]}, {"email", "Bob@Example.COM"}})
                                   .single()
                                   .execute());
    EXPECT_EQ(byAdmin["email"], "bob@example.com");
    EXPECT_NE(byAdmin["invited_by_uid"], nullptr);
    EXPECT_TRUE(byAdmin["accepted_at"].is_null());
    // The insert gave no expiry, so the backend has set one itself.
    EXPECT_FALSE(byAdmin["expires_at"].is_null());

    // No filter is needed: the invitee reads exactly one invite, their own, which is what single()
    // asks for.
    const json mine = await(db(invitee).from("user_invites").select("id").single().execute());
    // A delete without the right to it is no error; it matches no rows and answers an empty list.
    // These two attempts come before the permitted deletes, because once the row is gone an empty
    // answer would prove nothing.
    EXPECT_TRUE(await(db(member).from("user_invites").remove().eq("id", mine["id"]).execute()).empty());
    EXPECT_TRUE(await(db(stranger).from("user_invites").remove().eq("id", mine["id"]).execute()).empty());
    EXPECT_EQ(await(db(admin).from("user_invites").remove().eq("id", byAdmin["id"]).execute()).size(), 1u);
    EXPECT_EQ(await(db(invitee).from("user_invites").remove().eq("id", mine["id"]).execute()).size(), 1u);
    // Both invites are gone, the admin's by the admin and the other by the invitee.
    EXPECT_TRUE(openInvites(owner).empty());
}

TEST_F(TeamAccessTest, OnlyTheOwnerRenamesOrDeletesTheWorkspace)
{
    for (const auto& [who, client] : {std::pair{"admin", admin}, std::pair{"member", member}}) {
        SCOPED_TRACE(who);
        EXPECT_TRUE(
            await(db(client).from("organisations").update({{"name", "Taken"}}).eq("uid", workspace["uid"]).execute())
                .empty());
        EXPECT_TRUE(await(db(client).from("organisations").remove().eq("uid", workspace["uid"]).execute()).empty());
    }
    // Read back as the owner: the name is unchanged and single() still finds the row, so neither
    // the updates nor the deletes took effect.
    EXPECT_EQ(await(db(owner).from("organisations").select("name").eq("uid", workspace["uid"]).single().execute())["name"],
              "Team");
    const json renamed
        = await(db(owner).from("organisations").update({{"name", "Renamed"}}).eq("uid", workspace["uid"]).execute());
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0]["name"], "Renamed");
    // Last, since it removes the row that the steps before it work on.
    EXPECT_EQ(await(db(owner).from("organisations").remove().eq("uid", workspace["uid"]).execute()).size(), 1u);
}

TEST_F(TeamAccessTest, TheSeedControlAddsNamedMembersThatTheTeamReads)
{
    // The control lies outside the Supabase API, so it is called with a bare HTTP client. Its
    // result is false when no answer arrived, hence the check before each use of the status.
    httplib::Client http(m_server->url());
    // Eighty characters, looked up in full further down, so a name cut short on the way would not
    // be found.
    const std::string longName(80, 'x');
    const json body{{"organisation_uid", workspace["uid"]}, {"names", {"Ada Lovelace", longName}}};
    httplib::Result seeded = http.Post("/__test/seed_members", body.dump(), "application/json");
    ASSERT_TRUE(seeded);
    ASSERT_EQ(seeded->status, 200) << seeded->body;
    const json answer = json::parse(seeded->body);
    EXPECT_EQ(answer["members"].size(), 2u);
    ASSERT_EQ(answer["emails"].size(), 2u);
    // A seeded member signs in by code with the address answered, as that member.
    auto ada = signedIn(answer["emails"][0].get<std::string>());
    // The answer lists members and addresses in the same order, so entry 0 of each is one person.
    // Finding the row by that id shows that the sign-in reached the seeded account.
    const json own = await(db(ada)
                               .from("user_orgs")
                               .select("user, role")
                               .eq("organisation", workspace["uid"])
                               .eq("user", answer["members"][0])
                               .execute());
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0]["role"], "member");
    // With a count in place of names the control makes up the names itself; "Member 3" below is
    // one of these.
    seeded = http.Post("/__test/seed_members", json{{"organisation_uid", workspace["uid"]}, {"count", 3}}.dump(),
                       "application/json");
    ASSERT_TRUE(seeded);
    ASSERT_EQ(seeded->status, 200) << seeded->body;

    // Read as the plain member, who sees the whole team; users(full_name) embeds the related user
    // row in each membership row.
    const json rows = await(
        db(member).from("user_orgs").select("role, users(full_name)").eq("organisation", workspace["uid"]).execute());
    // The owner, the admin, the member and the five seeded.
    ASSERT_EQ(rows.size(), 8u);
    std::vector<std::string> names;
    // full_name may be null for people who joined by signing in, and get<std::string> throws on
    // null, so the type is tested first.
    for (const json& row : rows)
        if (row["role"] == "member" && row["users"]["full_name"].is_string())
            names.push_back(row["users"]["full_name"].get<std::string>());
    EXPECT_NE(std::find(names.begin(), names.end(), longName), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Member 3"), names.end());

    // An unknown workspace is answered with 404 and not created on the fly.
    seeded = http.Post("/__test/seed_members", json{{"organisation_uid", "no-such"}, {"count", 1}}.dump(),
                       "application/json");
    ASSERT_TRUE(seeded);
    EXPECT_EQ(seeded->status, 404);
}

} // namespace
} // namespace pellum::test
