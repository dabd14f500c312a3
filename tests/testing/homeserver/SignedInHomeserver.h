#pragma once

#include "testing/homeserver/HomeserverServer.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

//! \brief The homeserver stand-in in process, in memory, on a free port, with its test
//! endpoints and the user "ann" signed in: what the tests of chat media use of it.
class SignedInHomeserver
{
public:
    //! Keeps its (unused, in-memory) data under \a dataDir.
    explicit SignedInHomeserver(const std::string& dataDir);
    ~SignedInHomeserver();

    //! A POST without a token; the decoded answer, a test failure unless it is 200.
    nlohmann::json post(const std::string& path, const nlohmann::json& body);
    //! A GET as ann; the decoded answer, a test failure unless it is 200.
    nlohmann::json get(const std::string& path);
    //! Stores \a bytes as ann; its content URI.
    std::string upload(const std::string& bytes, const std::string& type = "application/octet-stream");
    //! Scripts a reply (the fields of /_test/script).
    void script(const nlohmann::json& reply);
    void clearScripts();
    //! The media downloads the homeserver saw, oldest first.
    std::vector<nlohmann::json> downloads();

    const std::string& token() const { return m_token; }
    std::string url() const { return m_server->url(); }
    int port() const { return m_server->port(); }

private:
    std::unique_ptr<homeserver::HomeserverServer> m_server;
    std::string m_token;
};

} // namespace pellum::test
