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
#include "app/startup/AnalyticsWiring.h"
#include "services/analytics/service/AnalyticsRecord.h"
#include "services/dorvik/inference/rest/core/AiAnalytics.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/ToolSchemaCheck.h"

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <set>

namespace pellum::test {
namespace {

// GoogleTest makes a new fixture for each test, so every test composes its own root, and the
// setters called on root.ai() in one test do not reach another.
class AiWiringTest : public ::testing::Test
{
protected:
    // Static because it runs in the initialiser of root, while the fixture itself is still being
    // built.
    static app::CompositionRoot::Overrides overrides()
    {
        app::CompositionRoot::Overrides o;
        // Secrets stay in memory, so a run neither reads nor changes those stored on the machine.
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
    // Each row converts a port to bool, which tells whether something is bound without calling it.
    // The rows are written by hand, so a port added to the struct is covered once it has a row
    // here.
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
    // The loop goes on after a failure, so one run names all the unset ports of the list instead
    // of stopping at the first.
    for (const auto& [name, isBound] : bound)
        EXPECT_TRUE(isBound) << name << " is left unset";
    // Before the AI layer's store is open there is no table of readings yet.
    EXPECT_EQ(ports.mediaReadings(), nullptr);
}

TEST_F(AiWiringTest, TheDesignHelpersPortsWhoseServicesExistAreBound)
{
    const dorvik::varnel::VarnelDesignPorts ports = root.ai().designPorts();
    // The same kind of table as for the assistant's ports. The research ports are a nested group,
    // hence the prefix in their names.
    const std::vector<std::pair<const char*, bool>> bound{
        {"research.lookAt", bool(ports.research.lookAt)},
        {"research.fileOf", bool(ports.research.fileOf)},
        {"research.timeline", bool(ports.research.timeline)},
        {"research.prepare", bool(ports.research.prepare)},
        {"research.searchHits", bool(ports.research.searchHits)},
        {"research.eventById", bool(ports.research.eventById)},
        {"research.userId", bool(ports.research.userId)},
        {"research.cards", bool(ports.research.cards)},
        {"research.cachedReading", bool(ports.research.cachedReading)},
        {"recordCount", bool(ports.recordCount)},
        {"countries", bool(ports.countries)},
        {"businessNote", bool(ports.businessNote)},
        {"prepare", bool(ports.prepare)},
    };
    for (const auto& [name, isBound] : bound)
        EXPECT_TRUE(isBound) << name << " is left unset";
    // Goes beyond being bound: the port is called, and a collection that has no count answers 0
    // instead of throwing.
    EXPECT_EQ(ports.recordCount(QStringLiteral("never-counted")), 0);

    // This port answers with a future, so its result has to be awaited before the facts can be
    // looked at.
    const dorvik::varnel::VarnelCountryFacts facts = await(ports.countries());
    ASSERT_FALSE(facts.countries.empty()) << "the country list of the program";
    ASSERT_TRUE(facts.currencyOf);
}

// The assistant of the program offers its tools in the main list's order, and their texts
// name only tools of the list. draft_records is the one this composition does not bind: the
// program binds it over its native chat store.
TEST_F(AiWiringTest, TheAssistantOffersItsToolsInTheMainListsOrder)
{
    // The extraction status and the record search are handed over before current() is first
    // called, and the tool list is read from what current() returns.
    root.ai().setExtractionStatus(app::programExtractionStatus(root.chat(), root.collectionWiring()));
    root.ai().setRecordSearch(app::programRecordLookups(root.chat(), root.collectionWiring()), root.places());
    // This order is the expectation itself. Of the 21 names one is taken out below, which leaves
    // 20; a tool that is added, dropped or moved in the program has to be changed here as well.
    const std::vector<std::string> order{
        "search_records", "clear_filters", "extraction_status", "draft_records", "describe_image",
        "transcribe_voice_note", "read_document", "list_chats", "fetch_chat_messages", "search_chat_messages",
        "inspect_collection", "organise", "set_file_reading", "set_keep_up_to_date", "read_chats", "fill_records",
        "pick_chats", "answer_step", "suggest_next", "ask_user", "update_collection"};
    const std::set<std::string> boundByTheProgram{"draft_records"};
    std::vector<std::string> expected;
    // Skipping names while walking the list keeps the order of the rest: describe_image follows
    // directly on extraction_status once draft_records is left out.
    for (const std::string& name : order) {
        if (!boundByTheProgram.count(name))
            expected.push_back(name);
    }
    const std::vector<dorvik::DorvikLlmTool> tools = root.ai().assistant().current().tools();
    std::vector<std::string> offered;
    for (const dorvik::DorvikLlmTool& tool : tools)
        offered.push_back(tool.name());
    // Comparing whole vectors catches a missing tool, an extra one and two that changed places.
    EXPECT_EQ(offered, expected);

    // What the tools tell the model names only tools of this list.
    for (const dorvik::DorvikLlmTool& tool : tools) {
        // The parameters are searched along with the description, since the texts inside the
        // schema can name other tools too.
        QString text = QString::fromStdString(tool.description());
        if (tool.parameters())
            text += QString::fromStdString(tool.parameters()->toJson().dump());
        // The names are looked up among the tools offered, not in the full order above, so a text
        // that sends the model to draft_records fails here as well.
        for (const std::string& said : dorvik::varnel::test::varnelToolsSaidIn(text))
            EXPECT_NE(std::find(offered.begin(), offered.end(), said), offered.end()) << tool.name() << " names " << said;
    }
}

// Debian's JSON Schema reader reads each tool's parameters as a valid Draft 7 schema whose
// objects are all closed, as a provider's strict mode wants them.
TEST_F(AiWiringTest, EveryToolsParametersAreAClosedDraft7Schema)
{
    // The same two setters as in the order test, so that the schemas checked are those of the same
    // set of tools.
    root.ai().setExtractionStatus(app::programExtractionStatus(root.chat(), root.collectionWiring()));
    root.ai().setRecordSearch(app::programRecordLookups(root.chat(), root.collectionWiring()), root.places());
    QJsonArray tools;
    for (const dorvik::DorvikLlmTool& tool : root.ai().assistant().current().tools()) {
        // A tool without parameters takes none; nothing is sent for them.
        QJsonObject definition{{QStringLiteral("name"), QString::fromStdString(tool.name())}};
        if (tool.parameters()) {
            // The schema passes from the assistant's JSON type to Qt's by way of its text, because
            // the reader takes Qt JSON.
            const QByteArray schema = QByteArray::fromStdString(tool.parameters()->toJson().dump());
            definition.insert(QStringLiteral("parameters"), QJsonDocument::fromJson(schema).object());
        }
        tools.append(definition);
    }
    // With no tools there would be no schema to judge, and an accepted reading would prove
    // nothing.
    ASSERT_FALSE(tools.isEmpty());
    // Tools are passed without any "calls", so this reading judges the schemas alone and no
    // arguments.
    const ToolSchemaReading reading = readToolSchemas({{QStringLiteral("tools"), tools}});
    EXPECT_TRUE(reading.accepted) << reading.output.toStdString();
}

// The reader behind the check above refuses what it should: an open object, a schema that is
// not Draft 7, arguments that do not fit, and (when calls are wanted) none at all.
TEST_F(AiWiringTest, TheToolSchemaReaderRefusesOpenSchemasAndArgumentsThatDoNotFit)
{
    const auto schemaOf = [](const char* json) {
        const QJsonDocument document = QJsonDocument::fromJson(json);
        // A typing error in one of the schemas of this test shows up here as such and is not
        // mistaken for a refusal by the reader. EXPECT is used because ASSERT cannot stand in a
        // function that returns a value.
        EXPECT_TRUE(document.isObject()) << json;
        return document.object();
    };
    // Closed at both levels, the outer object and the items of steps. "ask" is required and
    // "steps" is not, while each step that is given must have its label.
    const QJsonObject closed = schemaOf(
        R"({"type":"object","properties":{"ask":{"type":"string"},"steps":{"type":"array","items":)"
        R"({"type":"object","properties":{"label":{"type":"string"}},"required":["label"],"additionalProperties":false}}},)"
        R"("required":["ask"],"additionalProperties":false})");
    // Builds the reader's input for one tool, "t". Null arguments leave "calls" out altogether;
    // otherwise there is one call that repeats the tool's schema. The arguments stay text and are
    // not parsed here, so that broken JSON can reach the reader.
    const auto given = [&](const QJsonObject& schema, const char* arguments) {
        QJsonObject out{{QStringLiteral("tools"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("t")},
                                                                         {QStringLiteral("parameters"), schema}}}}};
        if (arguments)
            out.insert(QStringLiteral("calls"), QJsonArray{QJsonObject{{QStringLiteral("tool"), QStringLiteral("t")},
                                                                       {QStringLiteral("arguments"), QString::fromUtf8(arguments)},
                                                                       {QStringLiteral("parameters"), schema}}});
        return out;
    };
    struct Case
    {
        const char* what;
        QJsonObject given;
        // Whether the input must hold calls. The first and the last case use the same schema with
        // this set, and the last is refused because no call is given.
        bool wantCalls;
        bool accepted;
        // A part of the reader's output, not the whole of it.
        const char* says;
    };
    // Each refused case is meant to break one rule. The schema of type "record" is closed, so that
    // its type is what gets it refused. With {"ask":"Where next?","steps":[{}]} the required "ask"
    // is there, but the first step has no label, which the reader reports at steps/0. The call of
    // a tool without parameters is built by hand, as given() always writes a schema: there {"x":1}
    // has to be refused against null parameters.
    const std::vector<Case> cases{
        {"closed schema, fitting call", given(closed, R"({"ask":"Where next?","steps":[{"label":"Open chats"}]})"), true, true,
         "1 schemas, 1 calls read"},
        {"nested object left open", given(schemaOf(R"({"type":"object","properties":{"o":{"type":"object"}},"additionalProperties":false})"), nullptr),
         false, false, "the object at .o is not closed"},
        {"top object left open", given(schemaOf(R"({"type":"object","properties":{}})"), nullptr), false, false,
         "the object at (top) is not closed"},
        {"not a Draft 7 schema", given(schemaOf(R"({"type":"record","additionalProperties":false})"), nullptr), false, false,
         "not a Draft 7 schema"},
        {"a step without its label", given(closed, R"({"ask":"Where next?","steps":[{}]})"), false, false,
         "the arguments at steps/0 do not fit"},
        {"arguments that are not JSON", given(closed, "{\"ask\":"), false, false, "the arguments are not JSON"},
        {"a call of a tool offered without parameters",
         QJsonObject{{QStringLiteral("tools"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("t")}}}},
                     {QStringLiteral("calls"), QJsonArray{QJsonObject{{QStringLiteral("tool"), QStringLiteral("t")},
                                                                      {QStringLiteral("arguments"), QStringLiteral("{\"x\":1}")},
                                                                      {QStringLiteral("parameters"), QJsonValue::Null}}}}},
         true, false, "the arguments at (top) do not fit"},
        {"no calls when calls are wanted", given(closed, nullptr), true, false, "no tool calls were given"},
    };
    for (const Case& c : cases) {
        const ToolSchemaReading reading = readToolSchemas(c.given, c.wantCalls);
        EXPECT_EQ(reading.accepted, c.accepted) << c.what << ": " << reading.output.toStdString();
        // Checking the text as well as the verdict makes sure that an input is refused for the
        // reason its case is about and not for another.
        EXPECT_TRUE(reading.output.contains(QLatin1String(c.says))) << c.what << ": " << reading.output.toStdString();
    }
}

// Turns that end while the application is paused or hidden are recorded as such: the
// assistant asks the program's lifecycle.
TEST_F(AiWiringTest, TheAssistantAsksTheProgramsLifecycleWhetherItIsInTheBackground)
{
    app::AppLifecycle lifecycle{app::AppLifecycle::Hooks{}};
    // Taken before the lifecycle is handed over and kept on purpose: the loop below asks this copy
    // again to show that the port looks up the current function at each call.
    const dorvik::varnel::VarnelControllerPorts before = root.ai().controllerPorts();
    EXPECT_FALSE(before.inBackground()) << "without a lifecycle the program counts as in front";
    // The function refers to the local lifecycle and does not own it, so the ports may be asked
    // only while this test body runs.
    root.ai().setInBackground([&lifecycle] { return lifecycle.inBackground(); });
    const dorvik::varnel::VarnelControllerPorts ports = root.ai().controllerPorts();
    struct Case
    {
        app::LifecycleState state;
        bool background;
    };
    // The inactive state comes last, after two background states, so the answer has to go back to
    // false and cannot simply stay true.
    for (const Case c : {Case{app::LifecycleState::paused, true}, Case{app::LifecycleState::hidden, true},
                         Case{app::LifecycleState::inactive, false}})
    {
        lifecycle.changed(c.state);
        EXPECT_EQ(ports.inBackground(), c.background) << static_cast<int>(c.state);
        EXPECT_EQ(before.inBackground(), c.background) << "a controller made before is told too";
    }
}

// The shell's opening of the assistant goes through the assistant's sink: the surface leads
// (and stays for the assistant's later events), then the shell's properties in their order;
// no session while the assistant is not active.
TEST_F(AiWiringTest, TheAssistantsOpeningCarriesItsSurfaceAndNoSessionWhileNotActive)
{
    // A reference to the program's own record, which fills as events arrive, so the waits below
    // can poll it.
    const analytics::AnalyticsRecord& record = root.analytics().record();
    const analytics::AnalyticsProperties shell{{QStringLiteral("entry_point"), "shortcut"},
                                               {QStringLiteral("has_unseen_reply"), false},
                                               {QStringLiteral("has_conversation"), false},
                                               {QStringLiteral("is_running"), false}};
    // The case without a controller has to come first: current() makes one, and the root keeps its
    // state between the two rounds.
    for (const bool madeController : {false, true}) {
        if (madeController)
            root.ai().assistant().current(); // made, not started: not active
        // The event arrives some time after the call. Waiting for the count to grow beyond this
        // value keeps the second round from taking the first round's event for its own.
        const std::size_t before = record.named(QStringLiteral("ai_chat_opened")).size();
        root.ai().assistantOpened(QStringLiteral("sheet"), shell);
        ASSERT_TRUE(spinUntil([&] { return record.named(QStringLiteral("ai_chat_opened")).size() > before; }));
        // The surface plus the shell's four properties, five in all. No session id is among them,
        // so the comparison fails if one is sent along.
        analytics::AnalyticsProperties expected{{QStringLiteral("surface"), "sheet"}};
        expected.merge(shell);
        EXPECT_EQ(record.named(QStringLiteral("ai_chat_opened")).back(), expected) << madeController;
        // Holds in both rounds: making the controller does not by itself start a conversation.
        EXPECT_FALSE(root.ai().assistantHasConversation());
    }
    // No surface is given here, yet "sheet" is expected below: it is remembered from the last
    // assistantOpened call. The session id, by contrast, comes from the event itself.
    root.ai().analytics()->track("ai_terms_answered", dorvik::Json{{"$ai_session_id", "c-1"}, {"result", "accepted"}});
    ASSERT_TRUE(spinUntil([&] { return !record.named(QStringLiteral("ai_terms_answered")).empty(); }));
    EXPECT_EQ(record.named(QStringLiteral("ai_terms_answered")).back(),
              (analytics::AnalyticsProperties{{QStringLiteral("$ai_session_id"), "c-1"},
                                              {QStringLiteral("surface"), "sheet"},
                                              {QStringLiteral("result"), "accepted"}}));
}

} // namespace
} // namespace pellum::test
