/*
 * Runs a backend server inside the test process and hands out clients for it. SetUp() must come
 * first, since makeClient() reads the server's url and signIn() reads the one-time code back from
 * the same server.
 */
#pragma once

#include "services/supabase/SupabaseClient.h"
#include "testing/backend/BackendServer.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pellum::test {

//! A stand-in backend on a free loopback port, with its data in a temporary folder.
class BackendFixture : public ::testing::Test
{
protected:
    void SetUp() override { startBackend(); }
    void TearDown() override
    {
        // Settles first, while the server still exists, and drops the server after that.
        settle();
        m_server.reset();
    }

    // Runs before the server is built, so an override can still change its options.
    virtual void adjust(backend::BackendOptions&) {}

    void startBackend()
    {
        auto options = backend::BackendOptions::inProcess(m_dir.path().toStdString());
        adjust(options);
        m_server = std::make_unique<backend::BackendServer>(options);
        m_server->start();
    }

    std::shared_ptr<supabase::SupabaseClient> makeClient(std::shared_ptr<supabase::SecretStore> store = {})
    {
        // Without a store, each client gets its own, so two accounts never share a session entry.
        if (!store)
            store = std::make_shared<supabase::InMemorySecretStore>();
        return await(supabase::SupabaseClient::create({m_server->url(), "", store, "supabase.session"}));
    }

    //! Signs \a client in as \a email with the code the backend sent.
    supabase::Session signIn(supabase::SupabaseClient& client, const std::string& email)
    {
        await(client.auth().signInWithOtp(email));
        const auto code = m_server->codeFor(email);
        EXPECT_TRUE(code.has_value());
        const auto response = await(client.auth().verifyOtp(email, code.value_or("")));
        EXPECT_TRUE(response.session.has_value());
        return response.session.value_or(supabase::Session{});
    }

    // Declared before m_server, so the folder outlives the server that uses it.
    QTemporaryDir m_dir;
    std::unique_ptr<backend::BackendServer> m_server;
};

} // namespace pellum::test
