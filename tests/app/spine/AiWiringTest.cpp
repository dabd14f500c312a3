// The assistant as the program composes it: every port whose service exists is bound, so
// that a port left unset in the composition fails here rather than in front of a user.
#include "app/bindings/AssistantStatusBindings.h"
#include "app/bindings/ExtractionSessionBindings.h"
#include "app/root/AppLifecycle.h"
#include "app/startup/AiWiring.h"
#include "app/startup/CompositionRoot.h"
#include "services/dorvik/varnel/VarnelController.h"
#include "services/dorvik/varnel/VarnelControllers.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/supabase/SecretStore.h"
#include "tests/services/dorvik/varnel/VarnelToolMentions.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <set>

namespace pellum::test {
namespace {

class AiWiringTest : public ::testing::Test
{
protected:
    static app::CompositionRoot::Overrides overrides()
    {
        app::CompositionRoot::Overrides o;
        o.secretStore = std::make_shared<supabase::InMemorySecretStore>();
        // Nothing here talks to the backend.
        o.backendUrl = "http://127.0.0.1:9";
        return o;
    }

    app::CompositionRoot root{overrides()};
};

TEST_F(AiWiringTest, TheAssistantsPortsWhoseServicesExistAreBound)
{
    const dorvik::varnel::VarnelControllerPorts ports = root.ai().controllerPorts();
    const std::vector<std::pair<const char*, bool>> bound{
        {"reportError", bool(ports.reportError)},
        {"inBackground", bool(ports.inBackground)},
        {"loadBusinessNote", bool(ports.loadBusinessNote)},
        {"mediaReadings", bool(ports.mediaReadings)},
        {"share.supportsCaption", bool(ports.share.supportsCaption)},
        {"share.sendAttachment", bool(ports.share.sendAttachment)},
        {"share.sendText", bool(ports.share.sendText)},
        {"collections.countEntities", bool(ports.collections.countEntities)},
        {"renderAttached", bool(ports.renderAttached)},
        {"readPath.linkedAccounts", bool(ports.readPath.linkedAccounts)},
        {"readPath.importingAccounts", bool(ports.readPath.importingAccounts)},
        {"readPath.visibleRooms", bool(ports.readPath.visibleRooms)},
        {"readPath.searchRooms", bool(ports.readPath.searchRooms)},
        {"readPath.nthNewest", bool(ports.readPath.nthNewest)},
        {"readPath.ownChats", bool(ports.readPath.ownChats)},
        {"readPath.start", bool(ports.readPath.start)},
        {"readPath.takeNew", bool(ports.readPath.takeNew)},
    };
    for (const auto& [name, isBound] : bound)
        EXPECT_TRUE(isBound) << name << " is left unset";
    // Before the AI layer's store is open there is no table of readings yet.
    EXPECT_EQ(ports.mediaReadings(), nullptr);
}

TEST_F(AiWiringTest, TheDesignHelpersPortsWhoseServicesExistAreBound)
{
    const dorvik::varnel::VarnelDesignPorts ports = root.ai().designPorts();
    const std::vector<std::pair<const char*, bool>> bound{
        {"research.lookAt", bool(ports.research.lookAt)},
        {"research.fileOf", bool(ports.research.fileOf)},
        {"research.readChat", bool(ports.research.readChat)},
        {"recordCount", bool(ports.recordCount)},
        {"countries", bool(ports.countries)},
        {"businessNote", bool(ports.businessNote)},
        {"prepare", bool(ports.prepare)},
    };
    for (const auto& [name, isBound] : bound)
        EXPECT_TRUE(isBound) << name << " is left unset";
    EXPECT_EQ(ports.recordCount(QStringLiteral("never-counted")), 0);

    const dorvik::varnel::VarnelCountryFacts facts = await(ports.countries());
    ASSERT_FALSE(facts.countries.empty()) << "the country list of the program";
    ASSERT_TRUE(facts.currencyOf);
}

// The assistant of the program offers its tools in the main list's order, and their texts
// name only tools of the list. draft_records is the one this composition does not bind: the
// program binds it over its native chat store.
TEST_F(AiWiringTest, TheAssistantOffersItsToolsInTheMainListsOrder)
{
    root.ai().setExtractionStatus(app::programExtractionStatus(root.chat(), root.collectionWiring()));
    root.ai().setRecordSearch(app::programRecordLookups(root.chat(), root.collectionWiring()), root.places());
    const std::vector<std::string> order{
        "search_records", "clear_filters", "extraction_status", "draft_records", "describe_image",
        "transcribe_voice_note", "read_document", "list_chats", "fetch_chat_messages", "search_chat_messages",
        "inspect_collection", "organise", "set_file_reading", "set_keep_up_to_date", "read_chats", "fill_records",
        "pick_chats", "answer_step", "suggest_next", "ask_user", "update_collection"};
    const std::set<std::string> boundByTheProgram{"draft_records"};
    std::vector<std::string> expected;
    for (const std::string& name : order) {
        if (!boundByTheProgram.count(name))
            expected.push_back(name);
    }
    const std::vector<dorvik::DorvikLlmTool> tools = root.ai().assistant().current().tools();
    std::vector<std::string> offered;
    for (const dorvik::DorvikLlmTool& tool : tools)
        offered.push_back(tool.name());
    EXPECT_EQ(offered, expected);

    // What the tools tell the model names only tools of this list.
    for (const dorvik::DorvikLlmTool& tool : tools) {
        QString text = QString::fromStdString(tool.description());
        if (tool.parameters())
            text += QString::fromStdString(tool.parameters()->toJson().dump());
        for (const std::string& said : dorvik::varnel::test::varnelToolsSaidIn(text))
            EXPECT_NE(std::find(offered.begin(), offered.end(), said), offered.end()) << tool.name() << " names " << said;
    }
}

// Turns that end while the application is paused or hidden are recorded as such: the
// assistant asks the program's lifecycle.
TEST_F(AiWiringTest, TheAssistantAsksTheProgramsLifecycleWhetherItIsInTheBackground)
{
    app::AppLifecycle lifecycle{app::AppLifecycle::Hooks{}};
    const dorvik::varnel::VarnelControllerPorts before = root.ai().controllerPorts();
    EXPECT_FALSE(before.inBackground()) << "without a lifecycle the program counts as in front";
    root.ai().setInBackground([&lifecycle] { return lifecycle.inBackground(); });
    const dorvik::varnel::VarnelControllerPorts ports = root.ai().controllerPorts();
    struct Case
    {
        app::LifecycleState state;
        bool background;
    };
    for (const Case c : {Case{app::LifecycleState::paused, true}, Case{app::LifecycleState::hidden, true},
                         Case{app::LifecycleState::inactive, false}})
    {
        lifecycle.changed(c.state);
        EXPECT_EQ(ports.inBackground(), c.background) << static_cast<int>(c.state);
        EXPECT_EQ(before.inBackground(), c.background) << "a controller made before is told too";
    }
}

} // namespace
} // namespace pellum::test
