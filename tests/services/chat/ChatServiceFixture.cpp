#include "tests/services/chat/ChatServiceFixture.h"

#include "testing/common/TokenSigner.h"

#include <httplib.h>

#include <QtCore/QDateTime>

namespace pellum::test {

namespace {

// Wraps an object in a shared_ptr whose deleter does nothing, so dropping the last copy frees
// nothing. The object must outlive each copy, because the pointer keeps nothing alive.
template<typename T>
std::shared_ptr<T> borrowed(T& object)
{
    return std::shared_ptr<T>(&object, [](T*) {});
}

} // namespace

QString ChatServiceTest::backendToken(const std::string& subject)
{
    const standin::TokenSigner signer(standin::kDevelopmentJwtSecret);
    // Seconds, not milliseconds: the token expires one hour after it is made.
    const auto exp = QDateTime::currentSecsSinceEpoch() + 3600;
    return QString::fromStdString(signer.sign({{"sub", subject}, {"exp", exp}}));
}

void ChatServiceTest::SetUp()
{
    ChatStoreTest::SetUp();
    hs = std::make_unique<HomeserverProcess>();
    connectivity = std::make_shared<network::FakeConnectivitySource>();
    // The kind of connection is set before initialize, so NetworkUtils starts out with Wi-Fi.
    connectivity->kinds = {network::ConnectionKind::wifi};
    network = std::make_unique<network::NetworkUtils>(connectivity);
    await(network->initialize());
    clock = std::make_unique<async::FakeClock>();
    backendSession = backendToken("0b7c3a52-8d7e-4f4e-9a5a-2f1d2c3b4a59");
    buildRepository();
}

// The order matters: the service reaches the repository by reference and the repository reaches
// the local store the same way, so users go before what they use. The writes are awaited while the
// store still exists, and the base goes last because the store borrows its connections.
void ChatServiceTest::TearDown()
{
    service.reset();
    settleWrites();
    repository.reset();
    local.reset();
    clock.reset();
    ChatStoreTest::TearDown();
}

void ChatServiceTest::settleWrites()
{
    // On the first build from SetUp there is no store yet, and nothing is awaited.
    if (local)
        await(local->writesSettled(), std::chrono::seconds(60));
}

void ChatServiceTest::buildRepository()
{
    // The settings' writes start without being awaited and wait for the core's write
    // turn; one still waiting when its store goes would resume into freed memory (or
    // hold the turn in the next test's core) once a loaded machine grants it late.
    settleWrites();
    chat::LocalChatRepository::Dependencies deps;
    // These lambdas look the connection up at each call instead of capturing it once.
    deps.app = [this] { return borrowed(app->connection()); };
    deps.matrix = [this] { return borrowed(matrix->connection()); };
    deps.turn = borrowed<chat::ChatWriteTurn>(*turn);
    deps.secrets = borrowed<chat::ChatSecretStore>(secrets);
    deps.workspaceUid = [] { return QStringLiteral("ws-1"); };
    deps.onWorkspaceChange = [this](const std::string& name, std::function<void()> cb) {
        // Kept by name, so a second registration under the same name replaces the first. A test
        // fires a workspace change by calling the entry.
        workspaceCallbacks[name] = std::move(cb);
    };
    local = std::make_unique<chat::LocalChatRepository>(std::move(deps));
    chat::ChatRepository::Dependencies repo;
    // Dereferences local at call time, so the repository uses whichever store the fixture holds
    // then. The homeserver URL below is different: it is read once, here, so hs must already be
    // running.
    repo.local = [this]() -> chat::LocalChatRepository& { return *local; };
    repo.backendToken = [this] { return backendSession; };
    repo.deviceName = [] { return QStringLiteral("testbox"); };
    repo.profileName = [this] { return profileName; };
    repo.homeserver = QUrl(QString::fromStdString(hs->url()));
    repo.track = [this](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& props) {
        tracked.emplace_back(analytics::wireName(event).toStdString(), props);
    };
    repository = std::make_unique<chat::ChatRepository>(std::move(repo));
}

void ChatServiceTest::buildService(const std::function<void(chat::ChatService::Dependencies&)>& adjust)
{
    chat::ChatService::Dependencies deps;
    deps.repository = [this]() -> chat::ChatRepository& { return *repository; };
    deps.core = [this]() -> corelink::NativeCoreApi& { return core->api(); };
    // A plain pointer: network stays owned by the fixture and must outlive the service.
    deps.network = network.get();
    deps.track = [this](analytics::AnalyticsEvent event, const analytics::AnalyticsProperties& props) {
        tracked.emplace_back(analytics::wireName(event).toStdString(), props);
    };
    deps.logout = [this] { ++logouts; };
    // Suite-wide changes come first, so where both set the same field, the one from adjust wins.
    if (moreDependencies)
        moreDependencies(deps);
    if (adjust)
        adjust(deps);
    service = std::make_unique<chat::ChatService>(std::move(deps));
}

// Alternates between real waiting and fake time for up to 200 rounds, and returns early once done
// holds. It also returns when the rounds run out, so the caller still has to check the result.
std::vector<long long> ChatServiceTest::driveUntil(const std::function<bool()>& done)
{
    std::vector<long long> waits;
    for (int round = 0; round < 200 && !done(); ++round) {
        // Real replies (the homeserver's, the core's) get their chance before fake time moves.
        spinUntil([&] { return done(); }, std::chrono::milliseconds(100));
        if (done())
            break;
        // With no timer to fire, moving the clock would achieve nothing, so it waits up to 20 real
        // seconds for the end or a new timer. Such a round adds no entry to the waits.
        if (clock->pendingTimers() == 0) {
            spinUntil([&] { return done() || clock->pendingTimers() > 0; }, std::chrono::seconds(20));
            continue;
        }
        const auto before = clock->now();
        const auto pending = clock->pendingTimers();
        // Steps one millisecond at a time until fewer timers are pending than before, so the
        // recorded wait is the exact delay: a lone 250 ms timer takes 250 steps.
        while (clock->pendingTimers() >= pending && !done())
            clock->advance(std::chrono::milliseconds(1));
        waits.push_back((clock->now() - before).count());
        settle();
    }
    return waits;
}

HomeserverProcess::Login ChatServiceTest::signInAs(const std::string& name, const std::string& displayName)
{
    const auto login = hs->user(name, displayName, "DEV" + name);
    // The local store has to be ready before it is given the token and the user id.
    await(repository->ensureLocalReady(), std::chrono::seconds(20));
    local->setAccessToken(QString::fromStdString(login.accessToken));
    local->setUserId(QString::fromStdString(login.userId));
    return login;
}

void ChatServiceTest::script(const nlohmann::json& reply)
{
    httplib::Client client(hs->url());
    auto result = client.Post("/_test/script", reply.dump(), "application/json");
    // A fatal assertion leaves only this helper; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(result && result->status == 200);
}

std::vector<nlohmann::json> ChatServiceTest::requestsTo(const std::string& path)
{
    std::vector<nlohmann::json> out;
    for (const auto& r : hs->requests())
        if (r.value("path", std::string()) == path)
            out.push_back(r);
    return out;
}

std::vector<StandInControl::LoggedCall> ChatServiceTest::coreCalls(const std::string& name) const
{
    std::vector<StandInControl::LoggedCall> out;
    for (auto& c : control.calls())
        if (c.name == name)
            out.push_back(c);
    return out;
}

} // namespace pellum::test
