/*
 * Builds the accounts, workspaces and collection that the collection tests share, and the short
 * calls they use to reach them. SetUp() signs in three accounts and fills the ids that record()
 * and the tests later put into their requests. Requests then leave by two paths: rpc() and push()
 * go through an account's client, while get(), send() and rows() write the URL themselves and
 * carry the account's access token through a plain HTTP client.
 */
#pragma once

#include "services/supabase/HttpClient.h"
#include "services/supabase/SupabaseErrors.h"
#include "tests/services/supabase/BackendFixture.h"

#include <QtCore/QUrl>

#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

namespace pellum::test {

//! A workspace with one collection, its owner, a second member and an outsider with a
//! workspace of their own, on the stand-in backend.
class CollectionBackendFixture : public BackendFixture
{
protected:
    using json = nlohmann::json;

    // Keeps the client next to the session it signed in with: calls through the client and
    // handwritten requests with the token act as the same user.
    struct Account
    {
        std::shared_ptr<supabase::SupabaseClient> client;
        supabase::Session session;
        std::string id() const { return session.user.id; }
    };

    void SetUp() override
    {
        // The order matters: the server must run before accounts sign in, workspaces need their
        // owner's client, and the membership row and the collection need the ids made before them.
        BackendFixture::SetUp();
        m_owner = account("owner@example.com");
        m_member = account("member@example.com");
        m_outsider = account("outsider@example.com");
        m_org = workspace(m_owner, "Acme");
        m_otherOrg = workspace(m_outsider, "Elsewhere");
        // Written straight into the table, past the client. The column name user is quoted because
        // it is a reserved word in SQL.
        m_server->seed("INSERT INTO user_orgs (\"user\", organisation, role, superadmin, created_at) VALUES ('"
                       + m_member.id() + "', '" + m_org + "', 'member', 0, '2024-01-01T00:00:00.000000+00:00')");
        m_collection = "c0000000-0000-4000-8000-000000000001";
        rpc(m_owner, "collections_create_bulk", {{"p_collections", json::array({collection(m_collection, m_org, "Leads")})}});
    }

    // Each call makes a new client with its own secret store, so the three accounts stay signed in
    // side by side.
    Account account(const std::string& email)
    {
        Account a;
        a.client = makeClient();
        a.session = signIn(*a.client, email);
        return a;
    }

    std::string workspace(const Account& a, const std::string& name)
    {
        const json row = await(
            a.client->schema("public").from("organisations").insert({{"name", name}, {"country", "DE"}}).single().execute());
        return row["uid"];
    }

    // Static, so a test can name any uid and workspace, including ones the caller has no right to.
    static json collection(const std::string& uid, const std::string& org, const std::string& name)
    {
        return {{"uid", uid},
                {"organisation", org},
                {"prefix", "LD"},
                {"name", name},
                {"icon", nullptr},
                {"description", "People to call"},
                {"config",
                 {{"share_format", ""},
                  {"fields", json::array({{{"uid", "f-name"}, {"index", 0}, {"name", "Name"}, {"type", "text"}}})},
                  {"media", {{"max_files", 3}}}}}};
    }

    // Carries the fields of a live record in the shared collection; tests overwrite or erase keys
    // to build the other cases. With reviewed set to false the record is a draft.
    json record(const std::string& uid, bool reviewed = true) const
    {
        return {{"uid", uid},           {"organisation", m_org}, {"collection", m_collection}, {"deleted_on", nullptr},
                {"reference", "R-1"},   {"chats", json::array()}, {"reviewed", reviewed},    {"run", nullptr},
                {"conversation", nullptr}};
    }

    // The field name appears twice, beside the value and inside it.
    static json text(const std::string& field, const std::string& value)
    {
        return {{"field", field}, {"value", {{"field", field}, {"string", value}}}};
    }

    json rpc(const Account& a, const std::string& name, json params) const
    {
        return await(a.client->schema("public").rpc(name, std::move(params)));
    }

    // expectExists tells the backend that the caller believes the row is already stored; a missing
    // row then answers "gone" instead of being inserted.
    json push(const Account& a, json rec, json values = json::array(), bool expectExists = false) const
    {
        return rpc(a, "v1_records_push", {{"p_record", std::move(rec)}, {"p_values", std::move(values)},
                                          {"p_expect_exists", expectExists}});
    }

    //! The backend error of a call that must fail.
    template<typename Call>
    supabase::PostgrestException failure(Call&& call) const
    {
        // Only a PostgrestException counts as the expected refusal. Another exception type passes
        // through and fails the test by itself.
        try {
            call();
        } catch (const supabase::PostgrestException& e) {
            return e;
        }
        ADD_FAILURE() << "the call did not fail";
        // Reached after the failure is recorded; the placeholder lets the caller's check on the
        // code go on and fail too.
        return supabase::PostgrestException("none", 0, "");
    }

    //! A table read with a query written by hand (nested logic trees the client does not
    //! build); values are percent-encoded here.
    supabase::HttpResponse get(const Account& a, const std::string& table,
                               const std::vector<std::pair<std::string, std::string>>& query)
    {
        // The empty braces make a null json, which send() takes as no body.
        return send(a, "GET", table, query, {});
    }

    //! A table request with a query written by hand; a body is sent as an upsert that
    //! merges duplicates and returns the rows.
    supabase::HttpResponse send(const Account& a, const QByteArray& method, const std::string& table,
                                const std::vector<std::pair<std::string, std::string>>& query, const json& body)
    {
        std::string text;
        // Only the values are encoded, so keys must be plain. The pair {"or", "(a,b)"} becomes
        // or=%28a%2Cb%29, and further pairs are joined with an ampersand.
        for (const auto& [key, value] : query)
            text += (text.empty() ? "" : "&") + key + "="
                    + QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
        supabase::HttpRequest request;
        request.url = QUrl(QString::fromStdString(m_server->url() + "/rest/v1/" + table + "?" + text), QUrl::StrictMode);
        request.headers.emplace_back("Authorization", QByteArray::fromStdString("Bearer " + a.session.accessToken));
        request.method = method;
        if (!body.is_null()) {
            request.body = QByteArray::fromStdString(body.dump());
            request.headers.emplace_back("Content-Type", "application/json");
            request.headers.emplace_back("Prefer", "resolution=merge-duplicates,return=representation");
        }
        return await(m_http.send(request));
    }

    json rows(const Account& a, const std::string& table, const std::vector<std::pair<std::string, std::string>>& query)
    {
        const auto response = get(a, table, query);
        EXPECT_EQ(response.status, 200) << response.body.toStdString();
        // Parsing with exceptions off gives a discarded value for a body that is not JSON, so the
        // test goes on to its own checks.
        return json::parse(response.body.toStdString(), nullptr, false);
    }

    supabase::HttpClient m_http;
    Account m_owner;
    Account m_member;
    Account m_outsider;
    std::string m_org;
    std::string m_otherOrg;
    std::string m_collection;
};

} // namespace pellum::test
