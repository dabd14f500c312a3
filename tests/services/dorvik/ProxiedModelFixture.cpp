/*
 * Brings up a model server, a backend that points at it, a signed-in client and an initialised
 * routing repository before each test. The order is fixed by what each step needs: the backend
 * takes the model's port, the client the backend's URL, and the routing calls through the client.
 * Teardown stops the backend before the model it depends on.
 */
#include "tests/services/dorvik/ProxiedModelFixture.h"

#include "services/dorvik/data/BackendProcedures.h"
#include "services/supabase/SecretStore.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

void ProxiedModelTest::SetUp()
{
    DorvikStoreTest::SetUp();
    model::ModelOptions modelOptions;
    // Port 0 lets the system pick a free port; start() returns the one taken.
    modelOptions.port = 0;
    modelOptions.demo = false;
    m_model = std::make_unique<model::ModelServer>(modelOptions);
    auto options = backend::BackendOptions::inProcess(m_backendDir.path().toStdString());
    options.modelUrl = "http://127.0.0.1:" + std::to_string(m_model->start());
    m_backend = std::make_unique<backend::BackendServer>(options);
    m_port = m_backend->start();
    m_client = await(supabase::SupabaseClient::create(
        {m_backend->url(), "", std::make_shared<supabase::InMemorySecretStore>(), "supabase.session"}));
    await(m_client->auth().signInWithOtp("ada@example.com"));
    const auto code = m_backend->codeFor("ada@example.com");
    // A fatal failure here leaves SetUp early: the test body is skipped, but TearDown still runs.
    ASSERT_TRUE(code.has_value());
    ASSERT_TRUE(await(m_client->auth().verifyOtp("ada@example.com", *code)).session.has_value());

    dorvik::DorvikRoutingPorts ports;
    ports.initializeBackend = [] { return Future<void>::ready(); };
    ports.callProcedure = dorvik::backendProcedures([this]() -> supabase::SupabaseClient& { return *m_client; });
    ports.store = m_store.get();
    m_routing = std::make_unique<dorvik::DorvikRoutingRepository>(std::move(ports));
    await(m_routing->initialize());
}

void ProxiedModelTest::TearDown()
{
    settle();
    // The backend's clock offset is the process's: later tests start from the real time.
    m_backend->setClockOffset(std::chrono::seconds(0));
    m_backend->stop();
    m_model->stop();
    DorvikStoreTest::TearDown();
}

} // namespace pellum::test
