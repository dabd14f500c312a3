// A draft_records-shaped tool over a collection of all fourteen kinds, offered to the
// demo model of the model-provider stand-in through the OpenAI-compatible format.

#include "DorvikFixtures.h"
#include "DraftingFixtures.h"
#include "ModelStandInFixture.h"

#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/SchemaField.h"
#include "services/dorvik/drafting/DraftFieldSchemas.h"
#include "services/dorvik/inference/rest/providers/OpenAiProvider.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "testing/model/RequestChecks.h"

#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik {

namespace draft_schema_stand_in_test {

// The chat is built so that one record needs two messages: Anna's photo comes first, her offer
// follows a minute later, and the closing thanks from the user holds no facts. The ids, the tag's
// coordinates and the wording of rent and date are all compared literally below, so a change here
// has to be carried into those expectations.
const char* const kChat =
    R"(<chat_message id="$photo1:pellum.test"><time>5 Mar 2026 3:07 PM</time><sender name="Anna Berg" phone="+4915112345678"/><content><image id="mxc://pellum.test/photo1">flat.jpg</image></content></chat_message>)"
    "\n"
    R"(<chat_message id="$offer1:pellum.test"><time>5 Mar 2026 3:08 PM</time><sender name="Anna Berg" phone="+4915112345678"/><content>Flat for rent in Kastanienallee, €1,200 a month, free from 1 April 2026. Call +49 30 1234567<location label="Kastanienallee 12, Berlin" lat="52.5386" lng="13.4096"/></content></chat_message>)"
    "\n"
    R"(<chat_message id="$thanks:pellum.test"><time>5 Mar 2026 3:09 PM</time><sender name="Tom" is_user="true"/><content>Thanks!</content></chat_message>)";

} // namespace draft_schema_stand_in_test

using namespace draft_schema_stand_in_test;

TEST(DraftSchemaStandIn, TheDemoModelFillsTheSchemaOfEveryKindFromAChat)
{
    test::DraftingEnvironment workspace;
    const collection::Collection listings = test::everyKindCollection();
    const DorvikLlmTool tool = test::draftRecordsShapedTool(listings, "listings");

    model::ModelOptions serverOptions;
    // Port 0 is the usual way to ask the operating system for a free port, so nothing here may
    // assume a fixed one. The provider's address is built from demo.url() after start().
    serverOptions.port = 0;
    model::ModelServer demo(serverOptions);
    demo.start();
    auto conversation = DorvikLlmConversation::withSystemPrompt("You draft records from chats.");
    conversation->addTools({tool});
    conversation->addMessage(DorvikLlmMessage::user(kChat));
    OpenAiProvider provider(ProviderContext{}, LanguageModel{QStringLiteral("demo")},
                            QString::fromStdString(demo.url()) + "/v1", QStringLiteral("sk-local"));
    // Waits for the whole step, so the exchange is over before the server is stopped and its
    // captured requests are read.
    const StepResult result = ::pellum::test::await(provider.callModel(conversation, {}));
    demo.stop();

    // ASSERT rather than EXPECT, because front() on the next line needs at least one request. It
    // also shows that the provider asked once, with no second attempt.
    ASSERT_EQ(demo.requests().size(), 1u);
    const model::CapturedRequest request = demo.requests().front();
    EXPECT_EQ(model::requestProblem(model::Format::openAi, request.body), std::nullopt) << request.rawBody;
    // The parameters have to reach the wire just as the tool holds them; a provider that rewrote
    // the schema on the way would fail here.
    EXPECT_EQ(request.body["tools"][0]["function"]["parameters"], tool.parameters()->toJson());
    // Typed fields ask for strict, but the schema has optional properties, so it goes out
    // without strict, which the API would refuse.
    EXPECT_EQ(request.body["tools"][0]["function"]["strict"], false);

    const ToolCallList calls = result.message()->toolCalls();
    ASSERT_EQ(calls.size(), 1u) << result.message()->toString();
    EXPECT_EQ(calls[0]->name, "draft_records");
    const std::optional<Json> arguments = calls[0]->arguments();
    ASSERT_TRUE(arguments) << calls[0]->argumentsText;
    // Comparing with an empty list, instead of only testing for emptiness, makes a failure print
    // the problems that validate returned.
    EXPECT_EQ(tool.parameters()->validate(*arguments, ""), std::vector<std::string>{}) << arguments->dump(2);

    const Json& records = (*arguments)["records"]["listings"];
    ASSERT_EQ(records.size(), 1u) << "one message holds facts";
    EXPECT_EQ(records[0]["message_ids"], Json::parse(R"(["$photo1:pellum.test", "$offer1:pellum.test"])"))
        << "the photo's message is the record's too";
    const Json& fields = records[0]["fields"];
    EXPECT_EQ(fields["rent"], Json::parse(R"({"amount": 1200.0, "currency": "EUR"})"));
    // The chat says "1 April 2026"; the value is expected in year-month-day form, so "2026-04-01".
    EXPECT_EQ(fields["available_from"], "2026-04-01");
    EXPECT_EQ(fields["address"], Json::parse(R"({"lat": 52.5386, "lng": 13.4096})")) << "copied from the tag";
    EXPECT_EQ(fields["photos"], Json::parse(R"(["$photo1:pellum.test"])"))
        << "the sender's photo just before, named by its message";
    // The contact is expected by reference to the message whose sender it is, and not by the name
    // or phone number in that tag.
    EXPECT_EQ(fields["landlord"], Json::parse(R"({"sender": "$offer1:pellum.test"})"));
    EXPECT_FALSE(fields.contains("agent")) << "team members are not offered";
    EXPECT_FALSE(fields.contains("extras")) << "the chat names none of its options";
    int parsed = 0;
    for (const collection::SchemaFieldPtr& field : listings.fields()) {
        const std::string key = field->key().toStdString();
        // The contains test comes first, so fields[key] below is read only for keys the model
        // filled in. Absent fields are passed over silently, which is why the count after the loop
        // matters.
        if (!fields.contains(key) || !DraftFieldSchemas::isDraftable(*field))
            continue;
        switch (field->type()) {
        case collection::FieldType::location:
        case collection::FieldType::file:
        case collection::FieldType::contact:
        case collection::FieldType::multiContact:
            continue; // drafting forms, resolved from the chat rather than parsed
        default:
            break;
        }
        // An exception from one field becomes a non-fatal failure that names its key and value, so
        // the remaining fields are still tried.
        try {
            EXPECT_TRUE(field->parseLlmValue(fields[key], QStringLiteral("draft-1"), workspace.environment())) << key;
            ++parsed;
        } catch (const std::exception& e) {
            ADD_FAILURE() << key << ": " << e.what() << " for " << fields[key].dump();
        }
    }
    // Guards against a loop that passes by skipping. Of the fourteen fields, Address, Photos,
    // Landlord and Viewers leave through the switch, Agent and Team are member fields, Extras is
    // absent, and Rooms is not among the six expected. A field whose parsing throws is not counted
    // either.
    EXPECT_EQ(parsed, 6) << "title, rent, furnished, kind, stage and available_from in " << fields.dump();
}

} // namespace pellum::dorvik
