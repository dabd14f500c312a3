/*
 * Runs a new in-process model server for each test and sends it one fixed chat body through
 * LlmHttpClient. Streamed events are gathered in m_events, and the wait helpers poll the server's
 * recorded requests for up to ten seconds.
 */
#include "tests/services/dorvik/ModelStandInFixture.h"

#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

const char* const kChatBody = R"({"model":"demo","messages":[{"role":"user","content":"hi"}],"stream":true})";

void ModelStandInTest::SetUp()
{
    model::ModelOptions options;
    options.port = 0;
    options.demo = false;
    m_model = std::make_unique<model::ModelServer>(options);
    m_model->start();
}

void ModelStandInTest::TearDown()
{
    // Cancelling comes first and settle lets its effects run, so that open streams can end before
    // the server stops; their event callback points into this fixture.
    m_cancel->cancel();
    settle();
    m_model->stop();
}

QUrl ModelStandInTest::chatUrl() const
{
    return QUrl(QString::fromStdString(m_model->url()) + "/v1/chat/completions");
}

Future<dorvik::StreamResult> ModelStandInTest::streamChat(dorvik::HttpHeaders headers)
{
    // A content type set by the caller wins; the default only fills the gap.
    if (!headers.contains("Content-Type"))
        headers.set("Content-Type", "application/json");
    return dorvik::LlmHttpClient::stream(m_cancel, QString::fromLatin1(kChatBody), std::move(headers), chatUrl(),
                                         dorvik::StreamReading::events([this](const QString& e) { m_events << e; }));
}

model::Script eventScript(std::vector<std::string> parts, model::Ending ending, int status)
{
    model::Script script;
    script.status = status;
    script.headers = {{"Content-Type", "text/event-stream"}};
    for (auto& part : parts)
        script.pieces.push_back({std::move(part), 0});
    script.ending = ending;
    return script;
}

model::Script silentScript()
{
    model::Script script;
    // The stand-in's pause ends as soon as the client goes away.
    script.headDelayMs = 10 * 60 * 1000;
    return script;
}

bool ModelStandInTest::requestsArrived(std::size_t count)
{
    return spinUntil([&] { return m_model->requests().size() >= count; }, std::chrono::seconds(10));
}

bool ModelStandInTest::clientLeft(std::size_t index)
{
    return spinUntil(
        [&] {
            // The size is tested before indexing, since that request may not have arrived yet and
            // the wait has to go on.
            const auto requests = m_model->requests();
            return requests.size() > index && requests[index].clientClosedEarly;
        },
        std::chrono::seconds(10));
}

} // namespace pellum::test
