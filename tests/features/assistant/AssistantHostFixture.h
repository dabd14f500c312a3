// The assistant view's host over a controller with fake neighbours, for the tests of the
// host and of its card states: a started controller, the host over it, and the model's
// calls put into the conversation as the model made them.
#pragma once

#include "features/assistant/AssistantHost.h"
#include "features/assistant/AssistantTranscriptModel.h"
#include "features/assistant/VarnelAppLinks.h"
#include "features/assistant/state/AssistantActivityState.h"
#include "features/assistant/state/AssistantPlanCardsState.h"
#include "features/assistant/state/AssistantQuestionState.h"
#include "features/assistant/state/AssistantSetupStepsState.h"
#include "features/assistant/state/AssistantSuggestionsState.h"
#include "features/assistant/state/AssistantTranscriptState.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelDesign.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/AutopilotEdits.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::assistant::test {
namespace assistant_host_fixture {

using namespace dorvik;
using namespace dorvik::varnel;
using dorvik::varnel::test::VarnelHarness;
using ::pellum::test::await;
using ::pellum::test::settle;
using ::pellum::test::spinUntil;

inline std::vector<std::string> kinds(const AssistantTranscriptModel& model)
{
    std::vector<std::string> out;
    for (const AssistantRow& row : model.rows())
        out.push_back(row.kind.toStdString() + ":" + row.text.toStdString());
    return out;
}

//! In-app links over one collection, "Orders", that record their moves in \a moves ("go
//! /home/chat", "hide").
inline std::shared_ptr<const VarnelAppLinks> recordingLinks(QStringList& moves)
{
    VarnelAppLinkPorts ports;
    ports.collections = [] { return std::vector<std::pair<QString, QString>>{{QStringLiteral("c1"), QStringLiteral("Orders")}}; };
    ports.isOwner = [] { return true; };
    ports.settingsSectionShown = [](const QString&, bool) { return false; };
    ports.go = [&moves](const QString& location) { moves << QStringLiteral("go ") + location; };
    ports.push = [&moves](const QString& location) { moves << QStringLiteral("push ") + location; };
    ports.hideAssistant = [&moves] { moves << QStringLiteral("hide"); };
    ports.openingCollection = [](const QString&) {};
    return std::make_shared<const VarnelAppLinks>(std::move(ports));
}

class AssistantHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller = h.started();
        AssistantHost::Ports ports;
        ports.controller = [this]() -> VarnelController& { return *controller; };
        ports.text = [](const QString& key) { return key; };
        ports.plural = [](const QString& key, qint64 count) { return key + QLatin1Char('#') + QString::number(count); };
        // The pickers search the pickable chats by name, in their order.
        VarnelRoomPickerState::Ports rooms;
        rooms.searchRoomIds = [this](QString query) {
            std::vector<QString> ids;
            for (const chat::ChatRoom& room : pickable)
                if (room.displayName().contains(query, Qt::CaseInsensitive))
                    ids.push_back(room.id());
            return Future<std::vector<QString>>::ready(std::move(ids));
        };
        rooms.fetchRoomsByIds = [this](QSet<QString> ids) {
            std::map<QString, chat::ChatRoom> found;
            for (const chat::ChatRoom& room : pickable)
                if (ids.contains(room.id()))
                    found.emplace(room.id(), room);
            return Future<std::map<QString, chat::ChatRoom>>::ready(std::move(found));
        };
        ports.rooms = rooms;
        ports.appLinks = recordingLinks(opened);
        host = std::make_unique<AssistantHost>(ports);
        host->refresh();
    }
    void TearDown() override { settle(); }

    //! Puts an ask_user call with \a arguments into the conversation as the model made it.
    void modelAsks(const Json& arguments) { modelCalls("ask-1", controller->askUserTool(), arguments); }

    //! Puts a call \a id of \a tool with \a arguments into the conversation as the model
    //! made it, with the tool's answer.
    void modelCalls(const std::string& id, const DorvikLlmTool& tool, const Json& arguments)
    {
        const ConversationPtr conversation = controller->conversation();
        auto call = std::make_shared<DorvikLlmToolCall>(id, tool.name(), arguments.dump());
        DorvikLlmMessage::AssistantParts parts;
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
        const ToolAnswer answer = await(tool.handler()(id, arguments, {}, conversation));
        call->setSuccess({});
        conversation->addMessage(DorvikLlmMessage::tool(id, answer.text, tool));
    }

    //! Puts an organise call into the conversation that showed \a plan with \a message.
    void showPlan(const CollectionPlanPtr& plan, std::optional<QString> message)
    {
        showOutcome(std::any(VarnelPlanProposal{plan, std::move(message)}));
    }

    //! Puts an organise call into the conversation whose result is \a outcome.
    void showOutcome(std::any outcome)
    {
        const ConversationPtr conversation = controller->conversation();
        conversation->addMessage(DorvikLlmMessage::user("organise my chats"));
        auto call = std::make_shared<DorvikLlmToolCall>("org-1", "organise", "{}");
        DorvikLlmMessage::AssistantParts parts;
        parts.toolCalls = std::make_shared<ToolCallList>(ToolCallList{call});
        conversation->addMessage(DorvikLlmMessage::assistant(std::move(parts)));
        call->status = DorvikLlmToolCallStatus::success;
        call->result = std::move(outcome);
        conversation->addMessage(DorvikLlmMessage::tool("org-1", "Waiting for the user to answer.",
                                                        DorvikLlmTool("organise", "d", {}, {})));
        host->refresh();
    }

    VarnelHarness h;
    std::unique_ptr<VarnelController> controller;
    std::unique_ptr<AssistantHost> host;
    //! The chats the pickers offer.
    std::vector<chat::ChatRoom> pickable;
    //! The moves of the in-app links followed.
    QStringList opened;
};

inline chat::ChatRoom roomNamed(const char* id, const char* name)
{
    chat::ChatRoom::Fields fields;
    fields.name = QString::fromUtf8(name);
    return chat::ChatRoom(QString::fromUtf8(id), fields);
}

} // namespace assistant_host_fixture
} // namespace pellum::assistant::test
