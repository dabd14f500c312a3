/*
 * Builds the backend client during initialisation and keeps the native core's access token in step
 * with the auth session. The accessors all go through client(), which throws StateError until
 * initialisation has completed. A listener forwards later session changes to the core until the
 * destructor removes it.
 */
#include "services/supabase/SupabaseService.h"

#include "core/errors/Errors.h"

namespace pellum::supabase {

SupabaseService::SupabaseService(Dependencies dependencies)
    : Initializer("SupabaseService"), m_dependencies(std::move(dependencies))
{
}

SupabaseService::~SupabaseService()
{
    // m_client is set last in onInitialize, so when it exists m_listener holds a registered
    // listener.
    if (m_client)
        m_client->auth().removeAuthStateListener(m_listener);
}

Future<void> SupabaseService::onInitialize()
{
    SupabaseClient::Options options;
    options.url = m_dependencies.url;
    options.anonKey = m_dependencies.anonKey;
    options.secretStore = m_dependencies.secretStore;
    Future<std::shared_ptr<SupabaseClient>> creation = SupabaseClient::create(std::move(options));
    std::shared_ptr<SupabaseClient> client = co_await creation;
    const std::shared_ptr<NativeCoreAuthSink> core = m_dependencies.nativeCore;
    if (!core)
        throw StateError("Native core not loaded");
    // The core gets the address and key first, then the current token, then later changes. Nothing
    // is awaited between reading the session and registering the listener.
    core->initSupabase(m_dependencies.url, m_dependencies.anonKey);
    const auto& session = client->auth().currentSession();
    core->refreshSupabaseToken(session ? std::optional<std::string>(session->accessToken) : std::nullopt);
    // The callback captures the core's shared pointer and not this service, so it keeps the core
    // alive while registered.
    m_listener = client->auth().onAuthStateChange([core](const AuthState& state) {
        core->refreshSupabaseToken(state.session ? std::optional<std::string>(state.session->accessToken)
                                                 : std::nullopt);
    });
    m_client = std::move(client);
}

SupabaseClient& SupabaseService::client() const
{
    if (!m_client)
        throw StateError("The backend client is not initialised; initialise SupabaseService first");
    return *m_client;
}

AuthClient& SupabaseService::auth() const
{
    return client().auth();
}

std::optional<Session> SupabaseService::session() const
{
    return auth().currentSession();
}

std::optional<User> SupabaseService::currentUser() const
{
    return auth().currentUser();
}

// None means nobody is signed in; before initialisation the call throws StateError instead.
std::optional<std::string> SupabaseService::currentUserId() const
{
    auto user = currentUser();
    if (!user)
        return std::nullopt;
    return user->id;
}

PostgrestClient SupabaseService::publicSchema() const
{
    return client().schema("public");
}

PostgrestClient SupabaseService::config() const
{
    return client().schema("config");
}

PostgrestClient SupabaseService::ai() const
{
    return client().schema("ai");
}

} // namespace pellum::supabase
