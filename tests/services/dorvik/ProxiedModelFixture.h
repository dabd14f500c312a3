#pragma once

#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/supabase/SupabaseClient.h"
#include "testing/backend/BackendServer.h"
#include "testing/model/ModelServer.h"
#include "tests/services/dorvik/DorvikStoreFixture.h"

#include <QtCore/QTemporaryDir>

#include <memory>

namespace pellum::test {

//! A backend whose routing proxy streams from the model stand-in (without its demo model),
//! a user signed in to it, and the routing from the backend's procedure in the real local
//! store.
class ProxiedModelTest : public DorvikStoreTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    QTemporaryDir m_backendDir;
    std::unique_ptr<model::ModelServer> m_model;
    std::unique_ptr<backend::BackendServer> m_backend;
    std::unique_ptr<dorvik::DorvikRoutingRepository> m_routing;
    std::shared_ptr<supabase::SupabaseClient> m_client;
    int m_port = 0;
};

} // namespace pellum::test
