/*
 * Wires a lazily built controller to real services whose requests go to a local port, and offers
 * helpers that read back what was sent and shown. SetUp fills the repository ports from the base
 * fixture's store, client and routing, then builds the services and one finished extraction run.
 * The controller is made by the first call of controller(), so a test sets m_adjust before that
 * call. Its ports reach m_services through this when they are called, which is why TearDown drops
 * the controller first.
 */
#pragma once

// The assistant controller over the real AI service, in the routing mode, against the
// model stand-in behind the backend stand-in's proxy.
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "testing/model/ModelServer.h"
#include "tests/services/dorvik/ProxiedModelFixture.h"
#include "tests/services/dorvik/varnel/FakeStatusSource.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel::test {

class VarnelStandInTest : public ::pellum::test::ProxiedModelTest
{
protected:
    void SetUp() override
    {
        // Must come first: the store, routing and port number read below belong to the base
        // fixture, and two of them are passed on as raw pointers.
        ProxiedModelTest::SetUp();
        DorvikRepositoryPorts repository;
        repository.store = m_store.get();
        repository.inferenceMode = [] { return config::InferenceMode::routing; };
        repository.shippedBuild = false;
        // Retries start from 20 ms, so a test in which the service retries does not wait long.
        repository.inference.conversationRetry.baseDelay = std::chrono::milliseconds(20);
        repository.inference.mediaRetry.baseDelay = std::chrono::milliseconds(20);
        repository.inference.context.routingUpdatedAt = [this] { return m_routing->routingUpdatedAt(); };
        repository.routing = m_routing.get();
        // Read at every call, so a renewed session is picked up; a session must exist, since it is
        // dereferenced.
        repository.sessionToken = [this] {
            return std::optional<QString>(QString::fromStdString(m_client->auth().currentSession()->accessToken));
        };
        repository.projectUrl = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
        repository.userId = [] { return QStringLiteral("@ada:pellum.test"); };
        DorvikServicePorts service;
        service.initializeChat = [] { return Future<void>::ready(); };
        // Copied before the next line moves repository away, so both layers answer with the same
        // mode.
        service.inferenceMode = repository.inferenceMode;
        m_services = std::make_unique<DorvikServices>(std::move(service), std::move(repository));

        m_status->m_runs.push_back(std::make_shared<extraction::ExtractionRun>(
            [] {
                extraction::ExtractionRunMake make;
                make.organisation = QStringLiteral("org");
                make.uid = QStringLiteral("run-1");
                make.triggerSource = extraction::ExtractionTrigger::scheduled;
                make.status = extraction::ExtractionRunStatus::done;
                make.collections = Json::parse(R"([{"name":"Invoices"}])");
                make.draftsCreated = 4;
                make.chunksDone = 3;
                // 08:00 in local time on 9 March 2025, the day the status text is expected to
                // print.
                make.startedAt = utils::Instant(std::chrono::milliseconds(
                    QDateTime(QDate(2025, 3, 9), QTime(8, 0)).toMSecsSinceEpoch()));
                return make;
            }(),
            [] { return utils::nowInstant(); }));
    }
    void TearDown() override
    {
        // The controller's ports call into m_services, so it goes first, and settle() runs between
        // the two resets.
        m_controller.reset();
        ::pellum::test::settle();
        m_services.reset();
        ProxiedModelTest::TearDown();
    }

    VarnelController& controller()
    {
        if (!m_controller) {
            VarnelControllerPorts ports = m_harness.ports();
            ports.completeConversation = [this](ConversationPtr conversation, std::function<void()> onStep) {
                return m_services->service().completeConversation(std::move(conversation), std::move(onStep));
            };
            ports.initializeServices = [this] { return m_services->service().initialize(); };
            ports.moreTools = {};
            ports.extractionStatus = m_status;
            // Runs last, so it can replace any port set above; it runs once, and setting it after
            // the controller exists has no effect.
            if (m_adjust)
                m_adjust(ports);
            m_controller = std::make_unique<VarnelController>(std::move(ports));
        }
        return *m_controller;
    }

    // Matches the span name exactly, so requests named ask_ai_design are left out.
    std::vector<model::CapturedRequest> askRequests() const
    {
        std::vector<model::CapturedRequest> out;
        for (const model::CapturedRequest& request : m_model->requests()) {
            if (request.spanName == "ask_ai")
                out.push_back(request);
        }
        return out;
    }

    // Walks back from the newest message, so tool messages after the last assistant text are
    // passed over.
    std::string lastAssistantText()
    {
        const ConversationPtr conversation = controller().conversation();
        for (auto it = conversation->messages.rbegin(); it != conversation->messages.rend(); ++it) {
            if ((*it)->role() == DorvikLlmMessageRole::assistant)
                return textOf(*it);
        }
        return "<none>";
    }

    VarnelHarness m_harness;
    //! Changes the ports before the controller is made.
    std::function<void(VarnelControllerPorts&)> m_adjust;
    std::shared_ptr<FakeStatusSource> m_status = std::make_shared<FakeStatusSource>();
    std::unique_ptr<DorvikServices> m_services;
    std::unique_ptr<VarnelController> m_controller;
};

// Each piece is sent separately; the 1200 input tokens are what the compaction check expects.
inline model::ScriptedReply textReply(std::vector<std::string> pieces)
{
    model::ScriptedReply reply;
    reply.text = std::move(pieces);
    reply.inputTokens = 1200;
    reply.outputTokens = 40;
    return reply;
}

} // namespace pellum::dorvik::varnel::test
