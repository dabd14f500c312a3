#pragma once

#include "testing/homeserver/HomeserverServer.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace pellum::test {

using Json = nlohmann::ordered_json;

//! An answer: the status and the body as JSON (null when it is none).
struct Reply
{
    int status = 0;
    Json body;
    std::string raw;
    std::string contentType;
};

//! A signed-in client of the stand-in.
struct MatrixUser
{
    std::string userId;
    std::string deviceId;
    std::string token;
};

//! A homeserver stand-in on a free loopback port with its database in a temporary folder.
class HomeserverFixture : public ::testing::Test
{
protected:
    void SetUp() override { startServer(); }
    void TearDown() override { m_server.reset(); }

    virtual void adjust(homeserver::HomeserverOptions&) {}
    void startServer();
    //! Stops and starts again on the same database, as after a restart.
    void restartServer();

    Reply call(const std::string& method, const std::string& path, const Json& body = nullptr,
               const std::string& token = {});
    Reply call(const std::string& method, const std::string& path, const Json& body, const MatrixUser& user)
    {
        return call(method, path, body, user.token);
    }
    //! A call whose body is \a text as it stands, JSON or not.
    Reply callRaw(const std::string& method, const std::string& path, const std::string& text,
                  const std::string& token = {});
    //! A new account with a password, signed in on a new device.
    MatrixUser makeUser(const std::string& localpart);
    MatrixUser login(const std::string& localpart, const std::string& deviceId = {});
    //! A room of \a owner that \a members joined.
    std::string makeRoom(const MatrixUser& owner, const std::vector<const MatrixUser*>& members = {},
                         const Json& request = Json::object());
    std::string sendText(const MatrixUser& user, const std::string& roomId, const std::string& body);
    Reply sync(const MatrixUser& user, const std::string& query = {});

    homeserver::HomeserverServer& server() { return *m_server; }
    static std::string room(const std::string& roomId) { return "/_matrix/client/v3/rooms/" + roomId; }

    static constexpr const char* kSecret = "homeserver-test-secret-0123456789";

private:
    QTemporaryDir m_dir;
    std::unique_ptr<homeserver::HomeserverServer> m_server;
    int m_port = 0;
    int m_txn = 0;
};

} // namespace pellum::test
