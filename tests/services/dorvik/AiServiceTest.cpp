// The AI service over the live backend against the model stand-in: the three media
// readings and message drafting as sent and as answered, the lifecycle, the live mode's key
// in the keystore, and the routing mode's start.
#include "core/errors/Errors.h"
#include "services/chat/models/ChatEvent.h"
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/data/LiveApiKey.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/services/DorvikServices.h"
#include "services/supabase/SecretStore.h"
#include "testing/model/ModelServer.h"
#include "testing/model/RequestChecks.h"
#include "tests/services/dorvik/DorvikStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace pellum::dorvik::test {
namespace ai_service_test {

using ::pellum::test::await;
using Json = nlohmann::ordered_json;

const char* const kKey = "sk-live-7f3a9c1e";

model::ScriptedReply reply(std::string text)
{
    // The text is a list of pieces; a single element means the whole answer comes as one piece.
    model::ScriptedReply r;
    r.text = {std::move(text)};
    return r;
}

//! The text part of the request's user message (OpenAI format).
std::string userText(const model::CapturedRequest& request)
{
    // Index 1 relies on the system message being at index 0. The content may be one plain string
    // or a list of typed parts, so both shapes are handled below.
    const Json& content = request.body["messages"][1]["content"];
    if (content.is_string())
        return content.get<std::string>();
    // A part without a type yields an empty string here and is skipped; the first text part wins.
    for (const Json& part : content)
        if (part.value("type", "") == "text")
            return part["text"].get<std::string>();
    // A readable marker makes a comparison in the caller fail with a clear difference instead of
    // an exception.
    return "<no text>";
}

std::string systemText(const model::CapturedRequest& request)
{
    // Unlike the user message, the system message has to be a plain string: get throws if it is a
    // list of parts.
    return request.body["messages"][0]["content"].get<std::string>();
}

// Wires a complete live-mode service stack to a local model server for each test. The ports hold
// lambdas that capture the fixture and read m_key, so m_key is declared ahead of m_services and
// outlives it on destruction.
class AiServiceTest : public ::pellum::test::DorvikStoreTest
{
protected:
    void SetUp() override
    {
        DorvikStoreTest::SetUp();
        model::ModelOptions options;
        // Port 0 asks for a free port, so the address is known only after start(); the base URL
        // further down is built from url() for that reason.
        options.port = 0;
        // With the demo off, answers are the ones a test queues. The proofreading test leaves this
        // at its default and gets an answer without queueing any.
        options.demo = false;
        options.apiKey = kKey;
        m_model = std::make_unique<model::ModelServer>(options);
        m_model->start();
        // The key has to be in the keystore before anything starts the service, because starting
        // is what loads it. The second port of LiveApiKey, a key for one run, stays empty so that
        // the keystore is the source.
        await(m_secrets->write(LiveApiKey::kSecretName, kKey));
        m_key = std::make_unique<LiveApiKey>(LiveApiKey::Ports{m_secrets, {}});

        DorvikRepositoryPorts repository;
        repository.store = m_store.get();
        repository.inferenceMode = [] { return config::InferenceMode::live; };
        repository.shippedBuild = false;
        // Short base delays keep a retried call from slowing the tests.
        repository.inference.conversationRetry.baseDelay = std::chrono::milliseconds(20);
        repository.inference.mediaRetry.baseDelay = std::chrono::milliseconds(20);
        // Loading is asynchronous and separate from reading: key() returns at once with whatever
        // the last load, store or forget left.
        repository.loadLiveApiKey = [this] { return m_key->load(); };
        repository.liveApiKey = [this] { return m_key->key(); };
        repository.liveBaseUrl = QString::fromStdString(m_model->url()) + QStringLiteral("/v1");
        repository.userId = [] { return QStringLiteral("@me:pellum.test"); };
        DorvikServicePorts service;
        service.initializeChat = [this] {
            ++m_chatStarts;
            return Future<void>::ready();
        };
        // Copied before the next line moves the repository ports away; both sides must agree on
        // the mode.
        service.inferenceMode = repository.inferenceMode;
        m_services = std::make_unique<DorvikServices>(std::move(service), std::move(repository));
    }
    void TearDown() override
    {
        ::pellum::test::settle();
        // The services go while the server is still up, so their teardown doesn't meet a stopped
        // endpoint.
        m_services.reset();
        m_model->stop();
        DorvikStoreTest::TearDown();
    }

    DorvikService& service() { return m_services->service(); }
    // Starts the current service and then asks for it again rather than keeping a reference, since
    // a wipe replaces the object. Calling it after a wipe starts the fresh one.
    DorvikService& started()
    {
        await(service().initialize());
        return service();
    }

    // Shared, because a test can build a second LiveApiKey over the same keystore and see the
    // effect through m_key.
    std::shared_ptr<supabase::InMemorySecretStore> m_secrets = std::make_shared<supabase::InMemorySecretStore>();
    std::unique_ptr<LiveApiKey> m_key;
    std::unique_ptr<model::ModelServer> m_model;
    std::unique_ptr<DorvikServices> m_services;
    int m_chatStarts = 0;
};

TEST_F(AiServiceTest, TheLiveKeyComesFromTheKeystoreAndIsInNoLogLine)
{
    ::pellum::test::LogCapture log;
    // Checked before the first start: a service that has not been initialised is reported as null,
    // not created on demand.
    EXPECT_EQ(m_services->initialisedService(), nullptr);
    m_model->enqueueReply(model::Format::openAi, reply("A red bicycle."));
    // The hex escape ends at P, which is no hex digit, so the image is the four bytes 0x89, P, N,
    // G. The start happens inside this expression, through started().
    EXPECT_EQ(await(started().describeImage(QByteArray("\x89PNG"), {}, {}, QStringLiteral("image/png"))),
              QStringLiteral("A red bicycle."));
    EXPECT_EQ(m_services->initialisedService(), &service());
    EXPECT_EQ(m_chatStarts, 1);
    const auto requests = m_model->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(requests[0].model, "big-pickle");
    // This positive check also proves that the capture works; without it the loop below would pass
    // on an empty log.
    EXPECT_TRUE(log.contains(QStringLiteral("DORVIK: the live mode's key was read from the keystore"))) << log.lines().join(u'\n').toStdString();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String(kKey))) << line.toStdString();
}

TEST(LiveApiKeyTest, TheKeyInUseIsOnlyTheOneTheUserGave)
{
    LiveApiKey key({std::make_shared<supabase::InMemorySecretStore>(), {}});
    EXPECT_EQ(key.key(), std::nullopt);
    // Storing trims the surrounding spaces and puts the key in use at once, with no load() in
    // between.
    await(key.store(QStringLiteral(" user-key ")));
    EXPECT_EQ(key.key(), std::optional<std::string>("user-key"));
    await(key.forget());
    EXPECT_EQ(key.key(), std::nullopt);
}

TEST_F(AiServiceTest, AKeyGivenForOneRunIsUsedAndNotStored)
{
    // The second port supplies a key for this run only. It is trimmed like a stored one and takes
    // precedence over the key already in the keystore.
    LiveApiKey key({m_secrets, [] { return std::optional<QString>(QStringLiteral(" sk-run-only ")); }});
    await(key.load());
    EXPECT_EQ(key.key(), std::optional<std::string>("sk-run-only"));
    // The keystore still holds the fixture's key, so loading the run's key did not overwrite it.
    EXPECT_EQ(m_secrets->peek(LiveApiKey::kSecretName), std::optional<std::string>(kKey));
    await(key.forget());
    EXPECT_FALSE(key.hasKey());
    // Forgetting also erases the stored key, although the key in use came from the run. The rest
    // of the test depends on that: m_key reads the same keystore and now finds nothing.
    EXPECT_EQ(m_secrets->peek(LiveApiKey::kSecretName), std::nullopt);
    // With no key anywhere the live provider sends none, and the endpoint refuses.
    await(m_key->load());
    EXPECT_EQ(m_key->key(), std::nullopt);
    // A try block instead of EXPECT_THROW, because the status code has to be inspected too.
    try {
        await(started().describeImage(QByteArray("x"), {}, {}, QStringLiteral("image/png")));
        ADD_FAILURE() << "a request without the key was answered";
    } catch (const ProviderException& e) {
        EXPECT_EQ(e.statusCode(), 401);
    }
}

TEST_F(AiServiceTest, AShippedBuildRefusesTheLiveMode)
{
    DorvikRepositoryPorts ports;
    ports.store = m_store.get();
    ports.inferenceMode = [] { return config::InferenceMode::live; };
    ports.shippedBuild = true;
    ports.userId = [] { return QString(); };
    DorvikRepository repository(std::move(ports), {});
    EXPECT_THROW(await(repository.initialize()), StateError);
    EXPECT_FALSE(repository.isInitialized());
    // A refused start leaves the repository unusable: asking for its media support throws as well,
    // rather than answering with an empty set.
    EXPECT_THROW(await(repository.mediaSupport()), StateError) << "nothing reaches a backend before a start";
}

TEST_F(AiServiceTest, MediaReadingsSendTheirLinesAndSystemPrompts)
{
    DorvikService& ai = started();
    for (int i = 0; i < 5; ++i)
        m_model->enqueueReply(model::Format::openAi, reply("Read."));
    // Caption and focus are trimmed, and each becomes its own line ahead of the closing
    // instruction.
    await(ai.describeImage(QByteArray("img"), QStringLiteral("  the new sign "), QStringLiteral(" prices "), QStringLiteral("image/jpeg")));
    // The duration is cut to whole seconds, not rounded: 59.9 is sent as 59.
    await(ai.transcribeAudio(QByteArray("ogg"), 59.9, QStringLiteral("Zeynep, Karaköy"), QStringLiteral("audio/wav")));
    // A duration of 0 and a blank list of names each drop their line, leaving the bare
    // instruction.
    await(ai.transcribeAudio(QByteArray("ogg"), 0, QStringLiteral("  "), QStringLiteral("audio/wav")));
    // A page count of 1 gives the singular "1 page"; the count of 0 in the next call leaves the
    // line out.
    await(ai.readDocument(QByteArray("%PDF"), QStringLiteral("invoice"), QStringLiteral("inv-7.pdf"), {}, 1));
    await(ai.readDocument(QByteArray("%PDF"), {}, {}, QStringLiteral("the total"), 0));
    const auto requests = m_model->requests();
    ASSERT_EQ(requests.size(), 5u);
    // The calls were awaited one by one, so request i belongs to entry i. Optional lines come in a
    // fixed order with the instruction last; for a document that is name, pages, then caption.
    const std::string expected[] = {
        "The message this image was sent with says: \"the new sign\"\nPay particular attention to: prices\nDescribe this image.",
        "This voice note is 59 seconds long.\nNames or terms likely to come up: Zeynep, Karaköy\nTranscribe this voice note.",
        "Transcribe this voice note.",
        "This document was sent as \"inv-7.pdf\".\nIt has 1 page.\nThe message it was sent with says: \"invoice\"\nRead this document.",
        "Pay particular attention to: the total\nRead this document.",
    };
    const char* spans[] = {"image_description", "voice_transcription", "voice_transcription", "document_read", "document_read"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(userText(requests[i]), expected[i]) << i;
        EXPECT_EQ(requests[i].spanName, spans[i]);
        EXPECT_EQ(model::requestProblem(model::Format::openAi, requests[i].body), std::nullopt) << requests[i].rawBody;
    }
    // The literal is exactly 63 characters long, so the length and the text have to change
    // together.
    EXPECT_EQ(systemText(requests[0]).substr(0, 63), "You describe images for another AI assistant that cannot see th");
    // The prompt asks for this marker when there is no speech; the next test feeds it back as an
    // answer.
    EXPECT_TRUE(systemText(requests[1]).ends_with("output exactly NO_SPEECH_DETECTED and nothing else.\n"));
    EXPECT_TRUE(systemText(requests[3]).find("- Prefix each page with \"Page N:\" so the assistant can say where something came from.\n")
                != std::string::npos);
    EXPECT_EQ(requests[0].header("x-model-use"), "image");
    // readDocument takes no MIME type, so the PDF type must be added on the way out. Searching the
    // dumped content finds it whichever part holds it.
    EXPECT_EQ(requests[3].body["messages"][1]["content"].dump().find("application/pdf") != std::string::npos, true);
}

TEST_F(AiServiceTest, WhatTheReadingsAnswer)
{
    DorvikService& ai = started();
    // The marker is recognised despite the blank lines around it, and the caller gets a sentence
    // instead of the raw marker.
    m_model->enqueueReply(model::Format::openAi, reply("\n\nNO_SPEECH_DETECTED\n\n"));
    EXPECT_EQ(await(ai.transcribeAudio(QByteArray("a"), 3, {}, QStringLiteral("audio/wav"))),
              QStringLiteral("No intelligible speech was found in this voice note."));
    m_model->enqueueReply(model::Format::openAi, reply("  Hello there.  "));
    EXPECT_EQ(await(ai.transcribeAudio(QByteArray("a"), 3, {}, QStringLiteral("audio/wav"))), QStringLiteral("Hello there."));
    m_model->enqueueReply(model::Format::openAi, reply(" \n "));
    try {
        await(ai.describeImage(QByteArray("i"), {}, {}, QStringLiteral("image/png")));
        ADD_FAILURE() << "a blank description was taken";
    } catch (const EmptyReplyException& e) {
        // The status is 200 because the HTTP call itself succeeded; only the text was blank after
        // trimming.
        EXPECT_EQ(e.statusCode(), 200);
    }
}

TEST_F(AiServiceTest, DraftingSendsItsPromptAndReadsTheAnswer)
{
    DorvikService& ai = started();
    const struct
    {
        const char* answer;
        // Unset means the answer must raise FormatError. An empty QString is still a set value and
        // stands for a valid but empty draft. A refusal or missing content comes back as a fixed
        // sentence, while a wrongly typed field, a non-object or plain prose throws.
        std::optional<QString> draft;
    } cases[] = {
        {R"({"valid":true,"content":"I will send the invoice tomorrow."})", QStringLiteral("I will send the invoice tomorrow.")},
        {R"({"valid":true,"content":""})", QString()},
        {R"({"valid":false})", QStringLiteral("Drafted message is invalid or missing content")},
        {R"({"valid":true})", QStringLiteral("Drafted message is invalid or missing content")},
        {R"({"valid":"yes","content":"x"})", std::nullopt},
        {R"(["valid"])", std::nullopt},
        {"Sure! Here it is.", std::nullopt},
    };
    for (const auto& c : cases) {
        m_model->enqueueReply(model::Format::openAi, reply(c.answer));
        if (c.draft) {
            EXPECT_EQ(await(ai.draftMessage({}, QStringLiteral("i will send the invoce tomorow"))), *c.draft) << c.answer;
        } else {
            EXPECT_THROW(await(ai.draftMessage({}, QStringLiteral("x"))), FormatError) << c.answer;
        }
    }
    // The first request is the one sent with the misspelt sentence; the throwing rows send only
    // "x".
    const model::CapturedRequest first = m_model->requests().front();
    // Compared exactly, with the two-space indents and the trailing newline and spaces. An empty
    // history is stated in words rather than left out.
    EXPECT_EQ(first.body["messages"][1]["content"].get<std::string>(),
              "  Here is the chat message history for context:\n\n  No messages available as chat history.\n\n"
              "  Here is the user input:\n\n  i will send the invoce tomorow\n\n"
              "  Please carefully analyze the user input, determine what needs to be done, and draft the message "
              "accordingly.\n  Use the chat history, if available, to infer relevant context and any missing details "
              "if needed.\n  ");
    EXPECT_TRUE(systemText(first).starts_with(
        "You are an AI assistant responsible for drafting a message according to the user's instructions.\n  "));
    EXPECT_EQ(first.spanName, "message_draft");
    EXPECT_EQ(first.body["reasoning_effort"], "low");
    EXPECT_EQ(first.body["response_format"]["json_schema"]["name"], "draft_message_response");
    // Only "valid" is required, so an answer without content fits the schema and must be handled
    // when it is read, as the fourth row does.
    EXPECT_EQ(first.body["response_format"]["json_schema"]["schema"]["required"], Json::array({"valid"}));
    EXPECT_EQ(model::requestProblem(model::Format::openAi, first.body), std::nullopt) << first.rawBody;
}

TEST_F(AiServiceTest, TheDemoModelProofreadsTheComposersDraft)
{
    model::ModelOptions options;
    options.port = 0;
    options.apiKey = kKey;
    model::ModelServer demo(options);
    demo.start();
    DorvikRepositoryPorts ports;
    ports.store = m_store.get();
    ports.inferenceMode = [] { return config::InferenceMode::live; };
    ports.shippedBuild = false;
    ports.loadLiveApiKey = [this] { return m_key->load(); };
    ports.liveApiKey = [this] { return m_key->key(); };
    ports.liveBaseUrl = QString::fromStdString(demo.url()) + QStringLiteral("/v1");
    ports.userId = [] { return QStringLiteral("@me:pellum.test"); };
    DorvikRepository repository(std::move(ports), {});
    await(repository.initialize());
    // The instruction and the user's text are separated by a blank line; only the text after it
    // comes back corrected, without the instruction.
    const QString input = QStringLiteral("Act as a professional proofreader. Fix all grammar, spelling, and punctuation.\n\n"
                                         "i will send the invoce tomorow");
    EXPECT_EQ(await(repository.draftMessage({}, input)), QStringLiteral("I will send the invoice tomorrow."))
        << demo.requests().back().rawBody;
    demo.stop();
}

TEST_F(AiServiceTest, DraftingReadsTheRoomAndAStopEndsTheCall)
{
    DorvikService& ai = started();
    chat::ChatEvent::Fields f;
    f.id = QStringLiteral("$a");
    f.roomId = QStringLiteral("!r:pellum.test");
    f.senderId = QStringLiteral("@ann:pellum.test");
    f.senderName = QStringLiteral("Ann");
    f.content = QStringLiteral("Can you send the invoice?");
    f.serverTs = QDateTime::currentDateTimeUtc();
    m_model->enqueueReply(model::Format::openAi, reply(R"({"valid":true,"content":"Yes."})"));
    EXPECT_EQ(await(ai.draftMessage({chat::ChatEvent(f)}, QStringLiteral("reply yes"))), QStringLiteral("Yes."));
    const std::string sent = m_model->requests().back().body["messages"][1]["content"].get<std::string>();
    // The event carries the current time, so the checks cover the text on either side of the
    // timestamp and not the value itself.
    EXPECT_NE(sent.find("<chat_message id=\"$a\"><time>"), std::string::npos) << sent;
    EXPECT_NE(sent.find("<sender name=\"Ann\"/><content>Can you send the invoice?</content></chat_message>"), std::string::npos);

    model::Script slow = model::ModelServer::errorScript(model::Format::openAi, 500, "late");
    // The reply is held back for 10 seconds while the wait below allows 5, so an end within that
    // time comes from the stop and not from the scripted 500.
    slow.headDelayMs = 10000;
    m_model->enqueue(model::Format::openAi, slow);
    std::stop_source stop;
    Future<QString> drafting = ai.draftMessage({}, QStringLiteral("x"), stop.get_token());
    // Waiting for the second request makes sure the call is in flight before it is stopped; the
    // first request was the "reply yes" draft.
    ASSERT_TRUE(::pellum::test::spinUntil([&] { return m_model->requests().size() == 2; }));
    stop.request_stop();
    EXPECT_THROW(await(drafting, std::chrono::seconds(5)), RequestCancelledException);
}

TEST_F(AiServiceTest, AWipeEmptiesTheReadingsKeepsTheRoutingAndStartsAFreshService)
{
    DorvikService& first = started();
    await(first.mediaReadingsDao().insertIfAbsent({QStringLiteral("mxc://x/1"), MediaModality::image, QStringLiteral("A cat."),
                                                   QStringLiteral("$e"), QStringLiteral("!r"), {}}));
    // A routing choice is stored alongside the reading so the test can show that the wipe removes
    // one and keeps the other.
    local().setRoutingDefaultModel(QStringLiteral("demo-kept"));
    ASSERT_EQ(query("SELECT * FROM dorvik_media_readings").size(), 1u);
    EXPECT_TRUE(await(first.wipe()));
    EXPECT_TRUE(query("SELECT * FROM dorvik_media_readings").empty());
    EXPECT_EQ(storedKv("routing_default_model"), "demo-kept");
    // Only the address of the old service is compared; after the wipe, callers have to fetch the
    // service again.
    EXPECT_NE(&service(), &first) << "a wipe ends in a reset";
    EXPECT_EQ(m_services->initialisedService(), nullptr);
    EXPECT_THROW(await(service().mediaSupport()), StateError) << "the fresh repository has no backend until started";
    EXPECT_EQ(await(started().mediaSupport()), (MediaModalities{MediaModality::image, MediaModality::audio, MediaModality::document}));
}

TEST_F(AiServiceTest, TheRoutingStartReturnsBeforeItsReloadAndSwallowsItsFailure)
{
    // Completers for calls left unanswered, so the test decides when and how the reload ends.
    // Declared before the routing repository, whose callback refers to it.
    std::vector<Completer<QJsonValue>> held;
    int calls = 0;
    DorvikRoutingPorts routingPorts;
    routingPorts.initializeBackend = [] { return Future<void>::ready(); };
    routingPorts.callProcedure = [&](QString, QString) {
        // The first call is answered at once to give the routing a valid state; later ones are
        // parked in held.
        if (++calls == 1)
            return Future<QJsonValue>::ready(QJsonDocument::fromJson(
                R"({"default":{"platform":"openai","model":"demo"},"small":{"platform":"openai","model":"demo"},)"
                R"("large":{"platform":"openai","model":"demo"},"updated_at":"2026-01-02T03:04:05Z"})").object());
        held.emplace_back();
        return held.back().future();
    };
    routingPorts.store = m_store.get();
    DorvikRoutingRepository routing(std::move(routingPorts));
    await(routing.initialize());
    // The immediate answer must be used up here, so that the call made by the service's start is
    // the one that gets parked.
    await(routing.getRoutingAccess());

    DorvikRepositoryPorts repository;
    repository.store = m_store.get();
    repository.inferenceMode = [] { return config::InferenceMode::routing; };
    // A plain pointer, given to both port sets; routing is declared before the services and so
    // outlives them.
    repository.routing = &routing;
    repository.sessionToken = [] { return std::optional<QString>(); };
    repository.projectUrl = QStringLiteral("http://127.0.0.1:1");
    repository.userId = [] { return QString(); };
    DorvikServicePorts servicePorts;
    servicePorts.initializeChat = [] { return Future<void>::ready(); };
    servicePorts.inferenceMode = repository.inferenceMode;
    servicePorts.routing = &routing;
    DorvikServices services(std::move(servicePorts), std::move(repository));
    // This wait can finish only if the start does not wait for the reload, whose future is still
    // open.
    await(services.service().initialize());
    EXPECT_TRUE(services.service().isInitialized());
    // An assertion that ends the test, since front() below needs an element. Exactly one parked
    // call also shows that the start reloads once although routing was already loaded.
    ASSERT_EQ(held.size(), 1u) << "the forced reload is running";
    ::pellum::test::LogCapture log;
    // The capture is already running, so whatever this failure logs is seen by the loop below,
    // which requires that the error's text stays out of the log.
    held.front().completeError(BackendError("HTTP 503"));
    ::pellum::test::settle();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(QLatin1String("503"))) << line.toStdString();
    // The failed reload does not undo the start.
    EXPECT_TRUE(services.service().isInitialized());
}

} // namespace ai_service_test
} // namespace pellum::dorvik::test
