// The backend stand-in's workspace contacts: pushed by members (upsert by uid, channels
// replaced, creator from the token, other workspaces' uids refused), read back by keyset
// pages with deleted rows, readable and embeddable by members only and never written
// through the table interface.
#include "tests/services/supabase/CollectionBackendFixture.h"

namespace pellum::test {
namespace {

using nlohmann::json;

class ContactBackendTest : public CollectionBackendFixture
{
protected:
    // Pushes into the fixture's workspace unless another one is named, which lets a test push as a
    // member of a different workspace.
    json pushContacts(const Account& a, json contacts, const std::string& org = {})
    {
        return rpc(a, "v1_contacts_push", {{"p_org", org.empty() ? m_org : org}, {"p_contacts", std::move(contacts)}});
    }
    // The cursor keys in "after" are merged into the parameters, so an empty object reads from the
    // start. A limit of 0 leaves p_limit out, and the backend's own page size applies.
    json page(const Account& a, json after = json::object(), int limit = 0)
    {
        json params = {{"p_org", m_org}};
        params.update(after);
        if (limit)
            params["p_limit"] = limit;
        return rpc(a, "v1_contacts_page", params);
    }
};

TEST_F(ContactBackendTest, APushUpsertsByUidAndReplacesTheChannels)
{
    const json first = pushContacts(
        m_member, json::array({{{"uid", "k-1"}, {"name", "Ada"}, {"source", "user"},
                                {"channels", json::array({{{"channel_type", "phone"}, {"value", "+447700900123"}, {"is_primary", true}},
                                                          {{"channel_type", "email"}, {"value", "ada@example.org"}}})}}}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0]["id"].is_number_integer());
    EXPECT_EQ(first[0]["org_uid"], m_org);
    EXPECT_EQ(first[0]["created_by"], m_member.id()) << "the creator comes from the token";
    // The email channel was pushed without is_primary and comes back with false filled in.
    EXPECT_EQ(first[0]["contact_channels"],
              json::array({{{"channel_type", "phone"}, {"value", "+447700900123"}, {"is_primary", true}},
                           {{"channel_type", "email"}, {"value", "ada@example.org"}, {"is_primary", false}}}));
    EXPECT_TRUE(first[0]["deleted_at"].is_null());

    // A different member pushes the same uid. The row keeps its id, and its two channels give way
    // to the single one sent here.
    const json second = pushContacts(m_owner, json::array({{{"uid", "k-1"}, {"name", "Ada L."},
                                                            {"channels", json::array({{{"channel_type", "email"}, {"value", "a@x.org"}}})}}}));
    EXPECT_EQ(second[0]["id"], first[0]["id"]);
    EXPECT_EQ(second[0]["name"], "Ada L.");
    EXPECT_EQ(second[0]["created_by"], m_member.id()) << "the creator stays";
    EXPECT_EQ(second[0]["contact_channels"].size(), 1u);
    // The timestamps are compared as text, which gives time order because both come in the same
    // format.
    EXPECT_GT(second[0]["updated_at"].get<std::string>(), first[0]["updated_at"].get<std::string>());

    // One bad item fails the whole push: nothing of it is stored.
    EXPECT_EQ(failure([&] {
                  // The first item is well formed; the second has neither a name nor a channel
                  // type. Reading on from k-1 afterwards must find nothing, not even k-2.
                  pushContacts(m_owner, json::array({{{"uid", "k-2"}, {"name", "Bo"}},
                                                     {{"uid", "k-3"}, {"channels", json::array({{{"value", "x"}}})}}}));
              }).code(),
              "22023");
    EXPECT_TRUE(page(m_owner, {{"p_after_uid", "k-1"}, {"p_after_updated_at", second[0]["updated_at"]}}).empty());
}

TEST_F(ContactBackendTest, OnlyMembersPushAndReadAndAnotherWorkspacesUidIsRefused)
{
    pushContacts(m_owner, json::array({{{"uid", "k-1"}, {"name", "Ada"}}}));
    EXPECT_EQ(failure([&] { pushContacts(m_outsider, json::array({{{"uid", "k-9"}}})); }).code(), "42501");
    EXPECT_EQ(failure([&] { page(m_outsider); }).code(), "42501");
    // The outsider may push into their own workspace, so this gets past the membership check. It
    // fails as a duplicate key, because a uid is unique across workspaces.
    EXPECT_EQ(failure([&] { pushContacts(m_outsider, json::array({{{"uid", "k-1"}, {"name", "Mine"}}}), m_otherOrg); }).code(),
              "23505");
    // Reading the table directly hides the rows and answers an empty list, where the page
    // procedure refuses with an error.
    EXPECT_TRUE(rows(m_outsider, "contacts", {{"select", "*"}}).empty());
    EXPECT_EQ(rows(m_member, "contacts", {{"select", "uid,contact_channels(*)"}}).size(), 1u);
    // The table is read only: writes go through the push.
    EXPECT_EQ(send(m_owner, "POST", "contacts", {}, {{"uid", "k-5"}, {"org_uid", m_org}}).status, 403);
}

TEST_F(ContactBackendTest, PagesWalkTheContactsInUpdateOrderWithDeletedOnes)
{
    pushContacts(m_owner, json::array({{{"uid", "k-a"}, {"name", "A"}}, {{"uid", "k-b"}, {"name", "B"}},
                                       {{"uid", "k-c"}, {"name", "C"}}}));
    // Deleting counts as an update, so k-a moves from the front of the order to the end.
    pushContacts(m_owner, json::array({{{"uid", "k-a"}, {"deleted", true}}}));
    std::vector<std::string> seen;
    json after = json::object();
    // With two rows a page the walk reads k-b and k-c, then the deleted k-a, then an empty page
    // that ends it. The bound of ten stops a cursor that fails to advance from looping forever.
    for (int guard = 0; guard < 10; ++guard) {
        const json rows = page(m_member, after, 2);
        if (rows.empty())
            break;
        EXPECT_LE(rows.size(), 2u);
        for (const json& row : rows)
            seen.push_back(row["uid"].get<std::string>() + (row["deleted_at"].is_null() ? "" : " deleted"));
        // Both parts of the last row's position are handed on. The uid separates contacts that
        // share an updated_at, as rows of one push may.
        after = {{"p_after_updated_at", rows.back()["updated_at"]}, {"p_after_uid", rows.back()["uid"]}};
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"k-b", "k-c", "k-a deleted"}));
}

} // namespace
} // namespace pellum::test
