#include "tests/testing/homeserver/SignedInHomeserver.h"

#include <httplib.h>
#include <gtest/gtest.h>

namespace pellum::test {

using Json = nlohmann::json;

SignedInHomeserver::SignedInHomeserver(const std::string& dataDir)
{
    homeserver::HomeserverOptions options;
    // Port 0 lets the system choose a free port, which is why the calls below ask the server for
    // it.
    options.port = 0;
    options.inMemory = true;
    options.testEndpoints = true;
    options.bridge = false;
    options.dataDir = dataDir;
    m_server = std::make_unique<homeserver::HomeserverServer>(options);
    m_server->start();
    // The account comes from a test endpoint, so testEndpoints must be on; script() and
    // downloads() use such endpoints too.
    post("/_test/users", {{"username", "ann"}, {"password", "secret-ann"}});
    const Json login = post("/_matrix/client/v3/login", {{"type", "m.login.password"},
                                                        {"identifier", {{"type", "m.id.user"}, {"user", "ann"}}},
                                                        {"password", "secret-ann"}});
    // at() throws when the login gave no token, so no half-made object is left behind.
    m_token = login.at("access_token").get<std::string>();
}

SignedInHomeserver::~SignedInHomeserver() = default;

// Sends no token. A reply that is not JSON gives a discarded value instead of an exception, and no
// reply gives null.
Json SignedInHomeserver::post(const std::string& path, const Json& body)
{
    httplib::Client client("127.0.0.1", m_server->port());
    auto r = client.Post(path, body.dump(), "application/json");
    EXPECT_TRUE(r && r->status == 200) << path << ": " << (r ? r->body : std::string("no reply"));
    return r ? Json::parse(r->body, nullptr, false) : Json();
}

Json SignedInHomeserver::get(const std::string& path)
{
    httplib::Client client("127.0.0.1", m_server->port());
    auto r = client.Get(path, httplib::Headers{{"Authorization", "Bearer " + m_token}});
    EXPECT_TRUE(r && r->status == 200) << path << ": " << (r ? r->body : std::string("no reply"));
    return r ? Json::parse(r->body, nullptr, false) : Json();
}

std::string SignedInHomeserver::upload(const std::string& bytes, const std::string& type)
{
    httplib::Client client("127.0.0.1", m_server->port());
    const httplib::Headers headers{{"Authorization", "Bearer " + m_token}};
    auto r = client.Post("/_matrix/media/v3/upload", headers, bytes, type.c_str());
    EXPECT_TRUE(r && r->status == 200);
    // Unlike post() and get(), this throws when the reply is not JSON or has no content_uri.
    return r ? Json::parse(r->body).at("content_uri").get<std::string>() : std::string();
}

void SignedInHomeserver::script(const Json& reply)
{
    post("/_test/script", reply);
}

void SignedInHomeserver::clearScripts()
{
    httplib::Client client("127.0.0.1", m_server->port());
    auto r = client.Delete("/_test/script");
    EXPECT_TRUE(r && r->status == 200);
}

std::vector<Json> SignedInHomeserver::downloads()
{
    httplib::Client client("127.0.0.1", m_server->port());
    auto r = client.Get("/_test/requests");
    std::vector<Json> found;
    // An empty list can therefore also mean that the log could not be fetched.
    if (!r)
        return found;
    const Json log = Json::parse(r->body);
    // Keeps the log's order and picks entries whose path begins with the v1 download path.
    for (const Json& entry : log.at("requests"))
        if (entry.at("path").get<std::string>().rfind("/_matrix/client/v1/media/download/", 0) == 0)
            found.push_back(entry);
    return found;
}

} // namespace pellum::test
