#include "tests/native/varnel_core/HomeserverFixture.h"

#include "corelink/NativeCoreApi.h"
#include "corelink/NativeCorePanic.h"

#include <httplib.h>

#include <stdexcept>

namespace pellum::test {

using nlohmann::json;

std::string pathSegment(const std::string& raw)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : raw) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

HomeserverProcess::HomeserverProcess()
{
    m_process.setProgram(QStringLiteral(PELLUM_TEST_HOMESERVER));
    m_process.setArguments({QStringLiteral("--memory"), QStringLiteral("--port"), QStringLiteral("0"),
                            QStringLiteral("--test-endpoints")});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        throw std::runtime_error("the homeserver stand-in did not start");
    const QByteArray marker = "listening on ";
    QByteArray out;
    while (m_url.empty()) {
        if (!m_process.waitForReadyRead(10000))
            throw std::runtime_error("the homeserver stand-in did not say where it listens: " + out.toStdString()
                                     + m_process.readAllStandardError().toStdString());
        out += m_process.readAllStandardOutput();
        const auto at = out.indexOf(marker);
        const auto end = at < 0 ? -1 : out.indexOf('\n', at);
        if (end > 0)
            m_url = out.mid(at + marker.size(), end - at - marker.size()).trimmed().toStdString();
    }
}

HomeserverProcess::~HomeserverProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

json HomeserverProcess::request(const std::string& method, const std::string& path, const std::string& token,
                                const json& body)
{
    httplib::Client client(m_url);
    client.set_read_timeout(std::chrono::seconds(30));
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    auto result = method == "GET"      ? client.Get(path, headers)
                  : method == "DELETE" ? client.Delete(path, headers)
                  : method == "PUT"    ? client.Put(path, headers, body.dump(), "application/json")
                                       : client.Post(path, headers, body.dump(), "application/json");
    if (!result)
        throw std::runtime_error(method + " " + path + ": no answer");
    if (result->status < 200 || result->status >= 300)
        throw std::runtime_error(method + " " + path + ": " + std::to_string(result->status) + " " + result->body);
    return result->body.empty() ? json::object() : json::parse(result->body);
}

HomeserverProcess::Login HomeserverProcess::user(const std::string& name, const std::string& displayName,
                                                 const std::string& deviceId)
{
    request("POST", "/_test/users", {}, {{"username", name}, {"password", "secret-" + name}, {"displayname", displayName}});
    const auto login = request("POST", "/_matrix/client/v3/login", {},
                               {{"type", "m.login.password"},
                                {"identifier", {{"type", "m.id.user"}, {"user", name}}},
                                {"password", "secret-" + name},
                                {"device_id", deviceId}});
    return {login.at("user_id").get<std::string>(), login.at("access_token").get<std::string>(),
            login.at("device_id").get<std::string>()};
}

json HomeserverProcess::seedRoom(const json& fixture)
{
    return request("POST", "/_test/rooms", {}, fixture);
}

void HomeserverProcess::script(const std::string& method, const std::string& path, int status, const json& body,
                               int count, int delayMs)
{
    request("POST", "/_test/script", {},
            {{"method", method}, {"path", path}, {"prefix", true}, {"status", status}, {"body", body},
             {"count", count}, {"delay_ms", delayMs}});
}

json HomeserverProcess::requests()
{
    return request("GET", "/_test/requests", {}, {}).at("requests");
}

json HomeserverProcess::call(const std::string& method, const std::string& path, const Login& as, const json& body)
{
    return request(method, path, as.accessToken, body);
}

std::string HomeserverProcess::say(const Login& as, const std::string& roomId, const std::string& text)
{
    const auto answer = call("PUT",
                             "/_matrix/client/v3/rooms/" + pathSegment(roomId) + "/send/m.room.message/t"
                                 + std::to_string(++m_txn),
                             as, {{"msgtype", "m.text"}, {"body", text}});
    return answer.at("event_id").get<std::string>();
}

bool CoreSyncTest::Seen::initialized() const
{
    for (const auto& u : items)
        if (std::holds_alternative<corelink::chat::SyncUpdate_Initialized>(u))
            return true;
    return false;
}

bool CoreSyncTest::Seen::hasEvent(const std::string& roomId, const std::string& eventId) const
{
    for (const auto& u : items)
        if (const auto* e = std::get_if<corelink::chat::SyncUpdate_Event>(&u); e && e->roomId == roomId && e->eventId == eventId)
            return true;
    return false;
}

bool CoreSyncTest::Seen::hasIncoming(const std::string& roomId, const std::string& eventId) const
{
    for (const auto& u : items)
        if (const auto* e = std::get_if<corelink::chat::SyncUpdate_Incoming>(&u);
            e && e->roomId == roomId && e->eventId == eventId)
            return true;
    return false;
}

void CoreSyncTest::SetUp()
{
    control.reset();
    control.useHomeserverSync();
    // Short polls and back-off steps keep a stopped or failing sync quick; behaviour is the same.
    control.setSyncTiming(2000, 20, 2, 0);
    ASSERT_TRUE(dir.isValid());
    hs = std::make_unique<HomeserverProcess>();
    alice = hs->user("alice", "Alice", "ALICEDEV");
    bob = hs->user("bob", "Bob", "BOBDEV");
    app = std::make_unique<database::AppDatabase>(dir.path());
    matrix = std::make_unique<database::MatrixDatabase>(dir.path());
    // The program creates both files and their schemas before the core gets their paths.
    await(app->connection().select("SELECT 1"));
    await(matrix->connection().select("SELECT 1"));
    core = std::make_unique<corelink::NativeCore>();
    await(core->init());
    core->api().init(app->connection().filePath().toStdString(), matrix->connection().filePath().toStdString());
}

void CoreSyncTest::TearDown()
{
    if (subscription)
        subscription->cancel();
    control.reset();
    settle();
    await(app->close());
    await(matrix->close());
    hs.reset();
}

void CoreSyncTest::startSync()
{
    if (subscription)
        subscription->cancel();
    seen = {};
    stream.emplace(core->api().startSync(alice.userId, alice.deviceId, hs->url(), alice.accessToken));
    subscription = stream->listen([this](const corelink::chat::SyncUpdate& u) { seen.items.push_back(u); },
                                  [this](std::exception_ptr e) {
                                      seen.errorCode = corelink::NativeCoreException::codeOf(e);
                                      try {
                                          std::rethrow_exception(e);
                                      } catch (const std::exception& error) {
                                          seen.error = error.what();
                                      }
                                  },
                                  [this] { seen.done = true; });
}

void CoreSyncTest::stopSync()
{
    await(core->api().stopSync());
    ASSERT_TRUE(spinUntil([&] { return seen.done; }));
}

void CoreSyncTest::waitUntilSynced()
{
    ASSERT_TRUE(spinUntil([&] { return seen.initialized() && seen.items.size() > 1; }, std::chrono::seconds(10)))
        << seen.error.value_or("no error") << ", " << seen.items.size() << " updates";
}

database::Rows CoreSyncTest::rows(const std::string& sql, std::vector<database::Value> args)
{
    return await(app->connection().select(sql, std::move(args)));
}

std::int64_t CoreSyncTest::count(const std::string& sql, std::vector<database::Value> args)
{
    return rows(sql, std::move(args))[0].at(0).toInt();
}

bool CoreSyncTest::countBecomes(std::int64_t expected, const std::string& sql, std::vector<database::Value> args)
{
    return spinUntil([&] { return count(sql, args) == expected; }, std::chrono::seconds(10));
}

} // namespace pellum::test
