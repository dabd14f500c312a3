#pragma once

#include "services/supabase/NativeCoreAuthSink.h"
#include "services/supabase/SupabaseClient.h"
#include "testing/backend/BackendServer.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pellum::test {

//! A native core that takes the backend session and does nothing with it, for tests that
//! run the backend client without the core.
struct QuietAuthSink : supabase::NativeCoreAuthSink
{
    void initSupabase(const std::string&, const std::string&) override {}
    void refreshSupabaseToken(const std::optional<std::string>&) override {}
};

//! Signs \a client in as \a email with the one-time code the in-process stand-in sent.
inline void signInWithCode(backend::BackendServer& server, supabase::SupabaseClient& client, const std::string& email)
{
    await(client.auth().signInWithOtp(email));
    const auto code = server.codeFor(email);
    ASSERT_TRUE(code.has_value());
    await(client.auth().verifyOtp(email, code.value_or("")));
}

} // namespace pellum::test
