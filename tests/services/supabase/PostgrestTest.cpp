/*
 * Runs the query client against a test backend, from building a request to reading its answer.
 * Most tests sign in an owner, create workspaces and then filter, change or call procedures
 * through PostgrestClient. Errors fall into distinct types: ArgumentError for input refused by the
 * client, PostgrestException for a refusal by the backend, FormatError for an answer of the wrong
 * shape and BackendNetworkError when offline. Other tests check that ownership, membership and
 * invites follow the signed-in account, not the values a client sends.
 */
#include "core/errors/Errors.h"
#include "services/supabase/SupabaseErrors.h"
#include "testing/backend/TimeText.h"
#include "tests/services/supabase/BackendFixture.h"

namespace pellum::test {
namespace {

using namespace supabase;
using nlohmann::json;

// Gives each test one signed-in owner. The uid is kept so that tests can compare it with the owner
// columns in returned rows.
class PostgrestTest : public BackendFixture
{
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        m_owner = makeClient();
        m_ownerId = signIn(*m_owner, "owner@example.com").user.id;
    }

    // single() makes the answer one object instead of an array, so callers can read row["uid"]
    // directly. Every workspace made here has country DE, which the tests with grouped conditions
    // rely on.
    json createWorkspace(SupabaseClient& client, const std::string& name)
    {
        return await(client.schema("public").from("organisations").insert({{"name", name}, {"country", "DE"}}).single().execute());
    }

    std::shared_ptr<SupabaseClient> m_owner;
    std::string m_ownerId;
};

TEST_F(PostgrestTest, HostileFilterValuesRoundTripAsData)
{
    // Each value holds something that could be mistaken for filter syntax, a quote, an escape, a
    // wildcard or URL text if it were not encoded. The last one ends in a backslash, which could
    // swallow a closing quote.
    const std::vector<std::string> names = {"a,b",         "(x)",        "say \"hi\"", "back\\slash", "it's",
                                            "a.eq.b",      "&or=(1)",    "x)or(y",     "100% + _",   "é ü 漢",
                                            "name=eq.zzz", "trailing\\"};
    for (const auto& name : names)
        createWorkspace(*m_owner, name);
    // One row beyond the list, so 13 rows exist for 12 names. Excluding one name with neq must
    // then leave 12, which equals names.size().
    createWorkspace(*m_owner, "plain");
    const PostgrestClient db = m_owner->schema("public");
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const json eq = await(db.from("organisations").select("name").eq("name", name).execute());
        ASSERT_EQ(eq.size(), 1u);
        EXPECT_EQ(eq[0]["name"], name);
        // The second list entry matches no row. A comma inside name that split the list would lose
        // the match for a value such as "a,b".
        const json in = await(db.from("organisations").select("name").in("name", {name, "nothing"}).execute());
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0]["name"], name);
        // No workspace has the uid "none", so the one expected row can come only from the name
        // branch.
        const json either = await(db.from("organisations")
                                      .select("name")
                                      .orWhere({{"name", "eq", name}, {"uid", "eq", "none"}})
                                      .execute());
        ASSERT_EQ(either.size(), 1u);
        EXPECT_EQ(either[0]["name"], name);
        const json notIt = await(db.from("organisations").select("name").neq("name", name).execute());
        EXPECT_EQ(notIt.size(), names.size());
    }
}

TEST_F(PostgrestTest, AnAndGroupInsideOrWhereKeepsItsValuesAsData)
{
    for (const std::string name : {"a,b)", "plain", "x", "y"})
        createWorkspace(*m_owner, name);
    const PostgrestClient db = m_owner->schema("public");
    // (name = "a,b)" and country = DE) or name = x: a value that closes the group early
    // would widen or break the filter.
    const json rows = await(db.from("organisations")
                                .select("name")
                                .orWhere({Condition::allOf({{"name", "eq", "a,b)"}, {"country", "eq", "DE"}}),
                                          {"name", "eq", "x"}})
                                .order("name")
                                .execute());
    // All four rows are in DE, so "plain" and "y" would show up here if the country condition
    // slipped out of its group and became a branch of the or.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"], "a,b)");
    EXPECT_EQ(rows[1]["name"], "x");
    // "plain" exists but its country is DE, so both members of the group must hold for a match. A
    // group treated as an or would return the row.
    const json none = await(db.from("organisations")
                                .select("name")
                                .orWhere({Condition::allOf({{"name", "eq", "plain"}, {"country", "eq", "FR"}})})
                                .execute());
    EXPECT_TRUE(none.empty());
    // These three throw while the query is being built; nothing is executed. A hand-made "and"
    // without members, an empty allOf() and a bad column name inside a nested group are each
    // refused.
    EXPECT_THROW(db.from("organisations").orWhere({Condition{"", "and", nullptr}}), ArgumentError);
    EXPECT_THROW(Condition::allOf({}), ArgumentError);
    EXPECT_THROW(db.from("organisations").orWhere({Condition::allOf({{"name;drop", "eq", "x"}})}), ArgumentError);
}

TEST_F(PostgrestTest, NegatedFiltersAndATwoColumnConflictTarget)
{
    createWorkspace(*m_owner, "a,b)");
    const json plain = createWorkspace(*m_owner, "plain");
    const PostgrestClient db = m_owner->schema("public");
    // Only "plain" gets a context, which leaves the other row null for the negated null check
    // below. Without single() the update answers with an array of the changed rows.
    const json described = await(
        db.from("organisations").update({{"ai_business_context", "Sells \"x\""}}).eq("uid", plain["uid"]).execute());
    ASSERT_EQ(described.size(), 1u);
    const json withContext =
        await(db.from("organisations").select("name").notFilter("ai_business_context", "is", nullptr).execute());
    ASSERT_EQ(withContext.size(), 1u);
    EXPECT_EQ(withContext[0]["name"], "plain");
    // The list value "a,b)" must stay one entry; if it broke at the comma, its row would no longer
    // be excluded and two rows would come back.
    const json others =
        await(db.from("organisations").select("name").notFilter("name", "in", json::array({"a,b)", "x"})).execute());
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0]["name"], "plain");
    // Compares the exact query text: the select defaults to *, written as %2A, the negation goes
    // in front of the operator, and the comma in the value becomes %2C.
    EXPECT_EQ(db.from("organisations").notFilter("name", "eq", "a,b").encodedQuery(),
              QByteArray("select=%2A&name=not.eq.a%2Cb"));
    // An operator has to be a known one, and "in" needs an array, so a bare string is refused
    // instead of being taken as a list of one.
    EXPECT_THROW(db.from("organisations").notFilter("name", "nope", "x"), ArgumentError);
    EXPECT_THROW(db.from("organisations").notFilter("name", "in", "x"), ArgumentError);

    // Settings keyed by workspace and user: the second write lands on the same row.
    const json first = {{"organisation", plain["uid"]}, {"user_uid", m_ownerId}, {"enabled", false}};
    const json stored = await(db.from("extraction_agents").upsert(first, "organisation,user_uid").execute());
    ASSERT_EQ(stored.size(), 1u);
    json second = first;
    second["enabled"] = true;
    // Both conflict columns match the stored row, so the write updates it. The unchanged uid and
    // the final count of one show that no second row was inserted.
    const json again = await(db.from("extraction_agents").upsert(second, "organisation,user_uid").execute());
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0]["uid"], stored[0]["uid"]);
    EXPECT_EQ(again[0]["enabled"], true);
    EXPECT_EQ(await(db.from("extraction_agents").select("uid").execute()).size(), 1u);
    // Each name in the conflict target is checked separately: a space inside a name is refused,
    // and so is the empty name left by a trailing comma.
    EXPECT_THROW(db.from("extraction_agents").upsert(first, "organisation,user uid"), ArgumentError);
    EXPECT_THROW(db.from("extraction_agents").upsert(first, "organisation,"), ArgumentError);
}

TEST_F(PostgrestTest, BadColumnNamesNeverReachTheRequest)
{
    const PostgrestClient db = m_owner->schema("public");
    // None of these calls reaches execute(), so the exceptions come from building the query. Sort
    // direction is a separate argument of order(), which is why "name desc" is refused as a column
    // name.
    EXPECT_THROW(db.from("organisations").eq("name;drop", "x"), ArgumentError);
    EXPECT_THROW(db.from("organisations").order("name desc"), ArgumentError);
    EXPECT_THROW(db.from("organisations; --"), ArgumentError);
    // A column the backend does not know is refused there, not guessed.
    try {
        // The name is well formed, so it passes the client's check and the refusal comes from the
        // backend. 42703 is the PostgreSQL code for an undefined column.
        await(db.from("organisations").eq("nonexistent", "x").execute());
        FAIL();
    } catch (const PostgrestException& e) {
        EXPECT_EQ(e.code(), "42703");
    }
}

TEST_F(PostgrestTest, FiltersOrderLimitAndRange)
{
    for (const char* name : {"delta", "alpha", "charlie", "bravo"})
        createWorkspace(*m_owner, name);
    const PostgrestClient db = m_owner->schema("public");
    // range() counts from zero and includes both ends. Sorted, the names are alpha, bravo,
    // charlie, delta, so 1 to 2 gives bravo and charlie.
    const json ordered = await(db.from("organisations").select("name").order("name").range(1, 2).execute());
    ASSERT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered[0]["name"], "bravo");
    EXPECT_EQ(ordered[1]["name"], "charlie");
    const json desc = await(db.from("organisations").select("name").order("name", false).limit(1).execute());
    EXPECT_EQ(desc[0]["name"], "delta");
    // With alpha, bravo, charlie and delta, two names come after bravo and one before it; the
    // inclusive forms add bravo itself, giving 3 and 2.
    EXPECT_EQ(await(db.from("organisations").select("name").gt("name", "bravo").execute()).size(), 2u);
    EXPECT_EQ(await(db.from("organisations").select("name").gte("name", "bravo").execute()).size(), 3u);
    EXPECT_EQ(await(db.from("organisations").select("name").lt("name", "bravo").execute()).size(), 1u);
    EXPECT_EQ(await(db.from("organisations").select("name").lte("name", "bravo").execute()).size(), 2u);
    // All four names contain an "a". like is case-sensitive, so "A%" finds nothing, while ilike
    // finds alpha.
    EXPECT_EQ(await(db.from("organisations").select("name").like("name", "%a%").execute()).size(), 4u);
    EXPECT_EQ(await(db.from("organisations").select("name").like("name", "A%").execute()).size(), 0u);
    EXPECT_EQ(await(db.from("organisations").select("name").ilike("name", "A%").execute()).size(), 1u);
    // Rows that were only inserted have a null updated_at.
    EXPECT_EQ(await(db.from("organisations").select("name").is("updated_at", nullptr).execute()).size(), 4u);
}

TEST_F(PostgrestTest, SingleObjectFailsOnNoneOrSeveralRows)
{
    createWorkspace(*m_owner, "one");
    createWorkspace(*m_owner, "two");
    const PostgrestClient db = m_owner->schema("public");
    EXPECT_EQ(await(db.from("organisations").select("name").eq("name", "one").single().execute())["name"], "one");
    // As like patterns, "none" matches no row and "%" matches both. single() reports the two cases
    // with the same status and code.
    for (const char* name : {"none", "%"}) {
        SCOPED_TRACE(name);
        try {
            await(db.from("organisations").select("name").like("name", name).single().execute());
            FAIL();
        } catch (const PostgrestException& e) {
            EXPECT_EQ(e.status(), 406);
            EXPECT_EQ(e.code(), "PGRST116");
        }
    }
    // maybeSingle() turns no match into null, but several matches are still an error.
    EXPECT_TRUE(await(db.from("organisations").eq("name", "none").maybeSingle().execute()).is_null());
    EXPECT_THROW(await(db.from("organisations").maybeSingle().execute()), PostgrestException);
}

TEST_F(PostgrestTest, TimestampsCarryMicrosecondsAndCompareWithMillisecondText)
{
    const json row = createWorkspace(*m_owner, "timed");
    const std::string createdAt = row["created_at"];
    // The fixed width matters here, because the text is cut by position below.
    ASSERT_EQ(createdAt.size(), std::string("2024-01-01T00:00:00.000000+00:00").size());
    const auto micros = *backend::timetext::parse(createdAt);
    // The same instant cut to milliseconds with "Z" lies at or before the row.
    const std::string ms = backend::timetext::format(micros - micros % 1000).substr(0, 23) + "Z";
    const PostgrestClient db = m_owner->schema("public");
    EXPECT_EQ(await(db.from("organisations").gte("created_at", ms).execute()).size(), 1u);
    // The row was never updated, so its updated_at is null and a gt comparison does not match it;
    // the other branch asks for a date far in the future.
    EXPECT_EQ(await(db.from("organisations")
                        .orWhere({{"created_at", "gt", "2999-01-01T00:00:00.000Z"}, {"updated_at", "gt", ms}})
                        .execute())
                  .size(),
              0u);
}

TEST_F(PostgrestTest, UpdateUpsertDeleteAndTheDeletionFeed)
{
    const json row = createWorkspace(*m_owner, "before");
    const PostgrestClient db = m_owner->schema("public");
    const json updated = await(db.from("organisations")
                                   .update({{"name", "after"}, {"updated_at", "2030-01-01T00:00:00.000Z"}})
                                   .eq("uid", row["uid"])
                                   .select("uid")
                                   .single()
                                   .execute());
    // select("uid") narrows the returned row, so the whole object equals one with just that key.
    EXPECT_EQ(updated, json({{"uid", row["uid"]}}));
    const json upserted = await(db.from("users").upsert({{"full_name", "Owner"}, {"uid", m_ownerId}}, "uid").execute());
    ASSERT_EQ(upserted.size(), 1u);
    const json again = await(db.from("users").upsert({{"full_name", "Owner 2"}, {"uid", m_ownerId}}, "uid").execute());
    // The same id with a new full_name shows that the upsert on uid changed the existing row
    // instead of adding one.
    EXPECT_EQ(again[0]["id"], upserted[0]["id"]);
    EXPECT_EQ(again[0]["full_name"], "Owner 2");

    // A delete answers with the removed rows and leaves an entry in sync_deletions. The entry
    // names the table with its schema and holds the uid of the deleted row in "record".
    const json removed = await(db.from("organisations").remove().eq("uid", row["uid"]).execute());
    ASSERT_EQ(removed.size(), 1u);
    const json feed = await(db.from("sync_deletions")
                                .select("*")
                                .eq("table", "public.organisations")
                                .gt("created_at", "2000-01-01T00:00:00.000Z")
                                .execute());
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(feed[0]["record"], row["uid"]);
}

TEST_F(PostgrestTest, OwnerAndMembershipComeFromTheSession)
{
    const json row = await(m_owner->schema("public")
                               .from("organisations")
                               .insert({{"name", "mine"}, {"country", "DE"}, {"superadmin_uid", "someone-else"}})
                               .single()
                               .execute());
    // The backend puts the session's user in place of the superadmin_uid that was sent. Creating
    // the workspace also adds the creator's membership row, read next.
    EXPECT_EQ(row["superadmin_uid"], m_ownerId);
    const json members = await(m_owner->schema("public")
                                   .from("user_orgs")
                                   .select("*, users(*)")
                                   .eq("organisation", row["uid"])
                                   .execute());
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["user"], m_ownerId);
    EXPECT_EQ(members[0]["superadmin"], true);
    // Handing the workspace to someone else through a plain update is refused.
    EXPECT_THROW(await(m_owner->schema("public")
                           .from("organisations")
                           .update({{"superadmin_uid", "someone-else"}})
                           .eq("uid", row["uid"])
                           .execute()),
                 PostgrestException);
}

TEST_F(PostgrestTest, AnotherUsersWorkspaceIsNeitherReadableNorWritable)
{
    const json row = createWorkspace(*m_owner, "private");
    auto other = makeClient();
    signIn(*other, "other@example.com");
    const PostgrestClient db = other->schema("public");
    EXPECT_TRUE(await(db.from("organisations").select("*").execute()).empty());
    // Writes to rows the account cannot see match nothing and return an empty array rather than an
    // error. The owner therefore reads the row back below to confirm that it was neither renamed
    // nor deleted.
    EXPECT_TRUE(await(db.from("organisations").update({{"name", "taken"}}).eq("uid", row["uid"]).execute()).empty());
    EXPECT_TRUE(await(db.from("organisations").remove().eq("uid", row["uid"]).execute()).empty());
    EXPECT_TRUE(await(db.from("user_orgs").select("*").execute()).empty());
    EXPECT_EQ(await(m_owner->schema("public").from("organisations").eq("uid", row["uid"]).single().execute())["name"],
              "private");
    // Nobody signed in reads nothing.
    auto anonymous = makeClient();
    EXPECT_TRUE(await(anonymous->schema("public").from("organisations").execute()).empty());
}

TEST_F(PostgrestTest, InvitesAreCheckedAgainstTheSignedInAccount)
{
    const json workspace = createWorkspace(*m_owner, "team");
    const PostgrestClient ownerDb = m_owner->schema("public");
    await(ownerDb.from("user_invites")
              .insert({{"organisation_uid", workspace["uid"]},
                       {"email", "Invitee@Example.com"},
                       {"role", "member"},
                       {"invited_by_uid", "forged"}},
                      false)
              .execute());
    // An invite cannot be created as already accepted.
    EXPECT_THROW(await(ownerDb.from("user_invites")
                           .insert({{"organisation_uid", workspace["uid"]},
                                    {"email", "x@example.com"},
                                    {"accepted_at", "2020-01-01T00:00:00Z"}},
                                   false)
                           .execute()),
                 PostgrestException);

    auto stranger = makeClient();
    signIn(*stranger, "stranger@example.com");
    // A stranger who even rewrites their profile e-mail neither sees nor accepts the invite.
    await(stranger->schema("public").from("users").update({{"email", "invitee@example.com"}}, false).eq("uid",
        stranger->auth().currentUser()->id).execute());
    EXPECT_TRUE(await(stranger->schema("public").from("user_invites").select("*").execute()).empty());
    auto invitee = makeClient();
    signIn(*invitee, "invitee@example.com");
    const json invites = await(invitee->schema("public")
                                   .from("user_invites")
                                   .select("*, users!invited_by_uid(full_name), organisations!organisation_uid(name, logo)")
                                   .execute());
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0]["invited_by_uid"], m_ownerId);
    EXPECT_EQ(invites[0]["organisations"]["name"], "team");
    EXPECT_FALSE(invites[0]["expires_at"].is_null());
    const json id = invites[0]["id"];
    // A try block instead of EXPECT_THROW, because the status matters: for this account the invite
    // is reported as not found.
    try {
        await(stranger->schema("public").rpc("accept_user_invite", {{"p_invite_id", id}}));
        FAIL() << "someone else's invite must not be accepted";
    } catch (const PostgrestException& e) {
        EXPECT_EQ(e.status(), 404);
    }
    // The delete must match no row, since the invitee still has to accept the same invite below.
    EXPECT_TRUE(await(stranger->schema("public").from("user_invites").remove().eq("id", id).execute()).empty());

    const json answer = await(invitee->schema("public").rpc("accept_user_invite", {{"p_invite_id", id}}));
    EXPECT_EQ(answer["organisation_uid"], workspace["uid"]);
    EXPECT_EQ(await(invitee->schema("public").from("organisations").select("name").execute())[0]["name"], "team");
    // An invite works once; accepting it again fails.
    EXPECT_THROW(await(invitee->schema("public").rpc("accept_user_invite", {{"p_invite_id", id}})), PostgrestException);
}

TEST_F(PostgrestTest, AccountProcedures)
{
    const PostgrestClient db = m_owner->schema("public");
    // Sign-up left the account's bare row: the address, no name, no username.
    const json bare = await(db.rpc("users_get_current_user", json::object(), true));
    EXPECT_EQ(bare["uid"], m_ownerId);
    EXPECT_EQ(bare["email"], "owner@example.com");
    EXPECT_TRUE(bare["full_name"].is_null());
    EXPECT_TRUE(bare["username"].is_null());
    await(db.from("users").update({{"full_name", "Ada"}, {"username", "ada"}}, false).eq("uid", m_ownerId).execute());
    const json me = await(db.rpc("users_get_current_user", json::object(), true));
    EXPECT_EQ(me["full_name"], "Ada");
    // The name "Ada L" yields "ada_l". The username "ada" was taken by the update above, and the
    // second suggestion carries a digit: "ada1".
    const json names = await(db.rpc("generate_unique_username", {{"p_email", "ada@example.com"}, {"p_name", "Ada L"}}));
    ASSERT_TRUE(names.is_array());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "ada_l");
    EXPECT_EQ(names[1], "ada1");
    // The same procedure name is refused when called through the config schema instead of public.
    EXPECT_THROW(await(m_owner->schema("config").rpc("accept_user_invite", {{"p_invite_id", 1}})), PostgrestException);
}

// readAnswer() is static and takes plain bytes, so this test needs neither the fixture nor a
// client. Empty or blank text reads as null, while broken JSON or HTML gives FormatError.
TEST(PostgrestAnswerTest, AnAnswerTextReadsAsRpcReadsIt)
{
    struct Case
    {
        const char* text;
        const char* read; // the value's JSON text; nullptr when the text is refused
    };
    // The brackets balance, so this is well-formed JSON that is refused for its depth of 1100. The
    // string has to outlive the table, which keeps only a pointer to its characters.
    const std::string deep = std::string(1100, '[') + std::string(1100, ']');
    const std::vector<Case> cases = {
        {"", "null"},
        {" \n", "null"},
        {R"([{"uid":"a","n":1}])", R"([{"n":1,"uid":"a"}])"},
        {R"({"k":[true,null]})", R"({"k":[true,null]})"},
        {"[1,", nullptr},
        {"<html>", nullptr},
        {deep.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text).substr(0, 20));
        if (!c.read) {
            EXPECT_THROW(PostgrestClient::readAnswer(QByteArray(c.text)), FormatError);
            continue;
        }
        // Compares parsed values, so key order and spacing in the text do not matter.
        EXPECT_EQ(PostgrestClient::readAnswer(QByteArray(c.text)), json::parse(c.read));
    }
}

TEST_F(PostgrestTest, AProcedureAnswerTakenAsTextReadsAsTheParsedAnswer)
{
    const PostgrestClient db = m_owner->schema("public");
    const json params = {{"p_email", "ada@example.com"}, {"p_name", "Ada L"}};
    const QByteArray text = await(db.rpcText("generate_unique_username", params));
    // Calling the procedure twice with the same parameters gives the same suggestions, which makes
    // the two answers comparable.
    EXPECT_EQ(PostgrestClient::readAnswer(text), await(db.rpc("generate_unique_username", params)));
    EXPECT_THROW(await(m_owner->schema("config").rpcText("accept_user_invite", {{"p_invite_id", 1}})), PostgrestException);
    EXPECT_THROW(await(db.rpcText("no such procedure!")), ArgumentError);
}

TEST_F(PostgrestTest, WrongShapesAndFailuresSurfaceAsErrors)
{
    createWorkspace(*m_owner, "w");
    const PostgrestClient db = m_owner->schema("public");
    // remaining = 1 limits the fault to one matching request, so it is used up by the next read
    // and does not disturb later ones.
    m_server->addFault([] { pellum::backend::Fault f; f.pathPrefix = "/rest/v1/organisations"; f.method = "GET"; f.wrongShape = true; f.remaining = 1; return f; }());
    EXPECT_THROW(await(db.from("organisations").maybeSingle().execute()), FormatError);
    m_server->addFault([] { pellum::backend::Fault f; f.pathPrefix = "/rest/v1/"; f.status = 500; f.remaining = 1; return f; }());
    try {
        await(db.from("organisations").execute());
        FAIL();
    } catch (const PostgrestException& e) {
        EXPECT_EQ(e.status(), 500);
    }
    m_server->setOffline(true);
    // Being offline has its own exception type, distinct from the status 500 above, which arrived
    // as an answer from the backend.
    EXPECT_THROW(await(db.from("organisations").execute()), BackendNetworkError);
    m_server->setOffline(false);
    // The same client works again once the backend is reachable, and the workspace created at the
    // start is still there.
    EXPECT_EQ(await(db.from("organisations").execute()).size(), 1u);
}

} // namespace
} // namespace pellum::test
