/*
 * Runs a homeserver inside the test process and talks to it over HTTP as a client would. Requests
 * pass through call(), which turns JSON into text, and then callRaw(), which sends it; users,
 * rooms, messages and syncs are built on top of these. The port and data directory outlive the
 * server object, so a restart comes back at the same address with the same data. A server has to
 * be running before any request is made.
 */
#include "tests/testing/homeserver/HomeserverFixture.h"

#include <httplib.h>

namespace pellum::test {

void HomeserverFixture::startServer()
{
    homeserver::HomeserverOptions options;
    options.port = m_port;
    options.dataDir = m_dir.path().toStdString();
    options.backendJwtSecret = kSecret;
    options.testEndpoints = true;
    // Comes after the defaults and before the server is built, so a test class can override any of
    // them.
    adjust(options);
    m_server = std::make_unique<homeserver::HomeserverServer>(options);
    // Keeps the port that start() answers, so that a later start asks for the same one.
    m_port = m_server->start();
}

void HomeserverFixture::restartServer()
{
    // The old server has to be gone first; otherwise the new one would be built while it still
    // held the port and the data.
    m_server.reset();
    startServer();
}

Reply HomeserverFixture::call(const std::string& method, const std::string& path, const Json& body, const std::string& token)
{
    // A null body sends no text, while an empty object sends "{}".
    return callRaw(method, path, body.is_null() ? std::string() : body.dump(), token);
}

Reply HomeserverFixture::callRaw(const std::string& method, const std::string& path, const std::string& text,
                                 const std::string& token)
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(120, 0);
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    // Any method other than GET, POST and PUT is sent as DELETE, and GET leaves the text out.
    httplib::Result result = method == "GET"    ? client.Get(path, headers)
                             : method == "POST" ? client.Post(path, headers, text, "application/json")
                             : method == "PUT"  ? client.Put(path, headers, text, "application/json")
                                                : client.Delete(path, headers, text, "application/json");
    if (!result)
        return Reply{};
    // Parsing without exceptions marks a body that is not JSON as discarded. It becomes null
    // below, and the raw text stays available.
    Reply reply{result->status, Json::parse(result->body, nullptr, false), result->body,
                result->get_header_value("Content-Type")};
    if (reply.body.is_discarded())
        reply.body = nullptr;
    return reply;
}

MatrixUser HomeserverFixture::makeUser(const std::string& localpart)
{
    const Reply made = call("POST", "/_test/users", {{"username", localpart}, {"password", "secret-" + localpart}});
    EXPECT_EQ(made.status, 200) << made.raw;
    return login(localpart);
}

MatrixUser HomeserverFixture::login(const std::string& localpart, const std::string& deviceId)
{
    Json body = {{"type", "m.login.password"},
                 {"identifier", {{"type", "m.id.user"}, {"user", localpart}}},
                 {"password", "secret-" + localpart}};
    if (!deviceId.empty())
        body["device_id"] = deviceId;
    const Reply r = call("POST", "/_matrix/client/v3/login", body);
    EXPECT_EQ(r.status, 200) << r.raw;
    // The failed check above does not stop the test, so an empty user is answered instead of
    // reading missing fields.
    if (r.status != 200)
        return {};
    return {r.body["user_id"], r.body["device_id"], r.body["access_token"]};
}

std::string HomeserverFixture::makeRoom(const MatrixUser& owner, const std::vector<const MatrixUser*>& members,
                                        const Json& request)
{
    Json body = request;
    // Replaces any invite list the request brought along.
    body["invite"] = Json::array();
    for (const auto* m : members)
        body["invite"].push_back(m->userId);
    const Reply r = call("POST", "/_matrix/client/v3/createRoom", body, owner);
    EXPECT_EQ(r.status, 200) << r.raw;
    const std::string roomId = r.body.value("room_id", std::string());
    for (const auto* m : members)
        EXPECT_EQ(call("POST", "/_matrix/client/v3/join/" + roomId, Json::object(), *m).status, 200);
    return roomId;
}

std::string HomeserverFixture::sendText(const MatrixUser& user, const std::string& roomId, const std::string& body)
{
    // A fresh transaction id each time, since the server may take a repeated one for a resend.
    const Reply r = call("PUT", room(roomId) + "/send/m.room.message/txn" + std::to_string(++m_txn),
                         {{"msgtype", "m.text"}, {"body", body}}, user);
    EXPECT_EQ(r.status, 200) << r.raw;
    return r.body.value("event_id", std::string());
}

Reply HomeserverFixture::sync(const MatrixUser& user, const std::string& query)
{
    return call("GET", "/_matrix/client/v3/sync" + (query.empty() ? std::string() : "?" + query), nullptr, user);
}

} // namespace pellum::test
