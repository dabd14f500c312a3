// The short-map-link resolver: its chains through the map-link stand-in over TLS, its time
// limit, its cache and shared resolutions, and the limits on how many links one batch of
// messages may make it follow.
#include "services/chat/models/ChatEvent.h"
#include "services/location/service/HttpMapLinkResolver.h"
#include "services/location/service/QtMapLinkClient.h"
#include "services/location/utils/GeoFinder.h"
#include "testing/maplinks/MapLinkServer.h"
#include "tests/services/location/MessageEvents.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

namespace pellum::test {
namespace {

using location::Coordinates;
using location::HttpMapLinkResolver;
using location::MapLinkClient;
using location::MapLinkHop;
using maplinks_standin::MapLinkServer;

// The place that the successful chains of the server end at. Taking it from the server's own
// constants keeps both sides in step.
const Coordinates kPlace{MapLinkServer::kPlaceLat, MapLinkServer::kPlaceLng};

// The path must begin with a slash, since it is appended directly to the host and would otherwise
// become part of the host name.
QUrl shortLink(const std::string& path)
{
    return QUrl(QStringLiteral("https://maps.app.goo.gl") + QString::fromStdString(path));
}

chat::ChatEvent messageOf(const QString& body, chat::ChatContentType type = chat::ChatContentType::text)
{
    return messageEvent(type, body);
}

// Runs a real client and resolver against a local TLS server. The members are destroyed in reverse
// order, resolver first, which matters because its client factory reaches back into clients
// through this.
class MapLinkResolverServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        maplinks_standin::MapLinkOptions options;
        // Ten times the 300 ms limit that the slow-answer test sets, so that the limit clearly
        // expires first.
        options.slowAnswer = std::chrono::milliseconds(3000);
        server = std::make_unique<MapLinkServer>(options);
        server->start();
        location::QtMapLinkClients::Routing routing;
        // Sends each name the server answers for to its local address. The URLs keep their public
        // host names, so the host rules apply as usual while no connection leaves the machine.
        for (const std::string& name : options.names)
            routing.aliases.insert(QString::fromStdString(name), QString::fromStdString(server->address()));
        // The server's certificate is signed by its own authority, which has to be trusted
        // explicitly or the TLS handshake would fail.
        routing.trusted = QSslCertificate::fromData(QByteArray::fromStdString(server->caPem()), QSsl::Pem);
        clients = std::make_unique<location::QtMapLinkClients>(routing);
        resolver = makeResolver(std::chrono::milliseconds(3000));
    }

    void TearDown() override { server->stop(); }

    // Builds a resolver with an empty cache, so a test can replace the one from SetUp to get
    // another time limit. The factory reads clients only when it is called, and clients must
    // therefore outlive the resolver.
    std::unique_ptr<HttpMapLinkResolver> makeResolver(std::chrono::milliseconds limit)
    {
        HttpMapLinkResolver::Options options;
        options.client = [this] { return clients->make(); };
        options.timeLimit = limit;
        return std::make_unique<HttpMapLinkResolver>(std::move(options));
    }

    std::unique_ptr<MapLinkServer> server;
    std::unique_ptr<location::QtMapLinkClients> clients;
    std::unique_ptr<HttpMapLinkResolver> resolver;
};

TEST_F(MapLinkResolverServerTest, EachChainAndTheRequestsItTakes)
{
    // The last column is the number of requests that reach the server for the first resolution. A
    // refused hop still costs the request that revealed it, which is why "/away" and "/plain"
    // count one and not zero.
    const struct
    {
        const char* path;
        std::optional<Coordinates> expected;
        int requests;
    } cases[] = {
        {"/r301", kPlace, 1},      {"/r302", kPlace, 1},     {"/r303", kPlace, 1},
        {"/r307", kPlace, 1},      {"/r308", kPlace, 1},
        // The consent page is passed through to its target without a request.
        {"/consent", kPlace, 1},
        {"/missing", std::nullopt, 1},
        // A hop over plain http, to another site or to a look-alike domain is not taken.
        {"/plain", std::nullopt, 1},
        {"/away", std::nullopt, 1},
        {"/lookalike", std::nullopt, 1},
        // Three requests reach a place; a fourth is never sent.
        {"/hops3", kPlace, 3},
        {"/hops4", std::nullopt, 3},
        {"/via-page", kPlace, 2},
    };
    for (const auto& c : cases) {
        // Counts start afresh for each row, otherwise the totals would include the rows before.
        server->resetCounts();
        EXPECT_EQ(await(resolver->resolve(shortLink(c.path))), c.expected) << c.path;
        EXPECT_EQ(server->totalRequests(), c.requests) << c.path;
        // Answered again from the cache, failures too.
        EXPECT_EQ(await(resolver->resolve(shortLink(c.path))), c.expected) << c.path;
        // For a failed link, cached returns the same empty value as for a link never asked. The
        // unchanged request total is what shows that the failure was remembered.
        EXPECT_EQ(resolver->cached(shortLink(c.path)), c.expected) << c.path;
        EXPECT_EQ(server->totalRequests(), c.requests) << c.path;
    }
    EXPECT_EQ(server->requests("/ml"), 0);
}

TEST_F(MapLinkResolverServerTest, AShortLinkWrittenWithPlainHttpIsAskedOverHttps)
{
    // The http spelling is used for both calls, so the cache has to find the entry under it as
    // well. The request is counted by the TLS server, which shows that the scheme was raised
    // before connecting.
    const QUrl plain(QStringLiteral("http://maps.app.goo.gl/r301"));
    EXPECT_EQ(await(resolver->resolve(plain)), kPlace);
    EXPECT_EQ(resolver->cached(plain), kPlace);
    EXPECT_EQ(server->requests("/r301"), 1);
}

TEST_F(MapLinkResolverServerTest, LinksThatAreNoShortLinksAreNotRequested)
{
    // Three different reasons to refuse: a foreign host, a map host that is no short link, and
    // goo.gl outside /maps. Each ends without a place and before any request.
    for (const char* link : {"https://example.org/r301", "https://www.google.com/maps/r301", "http://goo.gl/other"})
        EXPECT_EQ(await(resolver->resolve(QUrl(QString::fromLatin1(link)))), std::nullopt) << link;
    EXPECT_EQ(server->totalRequests(), 0);
}

TEST_F(MapLinkResolverServerTest, AServerWithoutATrustedCertificateGivesNoPlace)
{
    // The same server and name as in the fixture, but without its authority among the trusted
    // certificates, so only the trust differs from the working setup.
    location::QtMapLinkClients::Routing routing;
    routing.aliases.insert(QStringLiteral("maps.app.goo.gl"), QString::fromStdString(server->address()));
    // Declared before the resolver because the factory holds it by reference; locals are destroyed
    // in reverse order, so it outlives its user.
    location::QtMapLinkClients untrusting(routing);
    HttpMapLinkResolver::Options options;
    options.client = [&untrusting] { return untrusting.make(); };
    HttpMapLinkResolver strict(std::move(options));
    EXPECT_EQ(await(strict.resolve(shortLink("/r301"))), std::nullopt);
    // isCached tells a stored failure from a link that was never tried, which the empty result
    // alone can't.
    EXPECT_TRUE(strict.isCached(shortLink("/r301")));
}

TEST_F(MapLinkResolverServerTest, ASlowAnswerRunsOverTheLimit)
{
    resolver = makeResolver(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(await(resolver->resolve(shortLink("/slow"))), std::nullopt);
    // The bound lies between the 300 ms limit and the 3000 ms answer. Staying below it proves that
    // the limit ended the wait, with slack for a busy machine.
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(resolver->isCached(shortLink("/slow")));
    EXPECT_EQ(await(resolver->resolve(shortLink("/slow"))), std::nullopt);
    EXPECT_EQ(server->requests("/slow"), 1);
}

TEST_F(MapLinkResolverServerTest, CallersOfOneLinkShareItsChain)
{
    // All three calls start before the first await. Awaiting the first one earlier would let the
    // cache answer the others, and sharing a running chain would go untested.
    Future<std::optional<Coordinates>> first = resolver->resolve(shortLink("/hops3"));
    Future<std::optional<Coordinates>> second = resolver->resolve(shortLink("/hops3"));
    // The link is written without a scheme and with an exclamation mark behind it, so it must be
    // brought to the same form as the other two to join their chain.
    Future<void> inMessages = resolver->resolveIn(std::vector<chat::ChatEvent>{messageOf(QStringLiteral("at maps.app.goo.gl/hops3!"))});
    EXPECT_EQ(await(first), kPlace);
    EXPECT_EQ(await(second), kPlace);
    await(inMessages);
    // The chain takes three requests, and a second run of it would raise these counts to two.
    EXPECT_EQ(server->requests("/hops3"), 1);
    EXPECT_EQ(server->requests("/hops1"), 1);
}

TEST_F(MapLinkResolverServerTest, AShortLinkNamesAPlaceOnceResolved)
{
    const chat::ChatEvent message = messageOf(QStringLiteral("we meet here: https://maps.app.goo.gl/consent."));
    // Reads only what is cached and starts no request, since find needs its answer at once. Links
    // must have gone through resolve or resolveIn beforehand, as the empty result before resolveIn
    // shows.
    const location::GeoFinder::ShortLinkLookup lookup = [this](const QUrl& link) { return resolver->cached(link); };
    EXPECT_TRUE(location::GeoFinder::find(message, lookup).empty());
    await(resolver->resolveIn(std::vector<chat::ChatEvent>{message}));
    const auto places = location::GeoFinder::find(message, lookup);
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].toTag(), QStringLiteral("<location lat=\"48.85837\" lng=\"2.294481\" source=\"link\"/>"));
}

//! A client that answers from the test, counting what it is asked.
class ScriptedClient final : public MapLinkClient
{
public:
    // The state lives outside the client because the factory makes a new client per call; sharing
    // it lets the test see what all of them were asked. With hold off, each request gets a 404 at
    // once. With hold on, requests wait in pending until the test completes them, and the test
    // lowers running itself.
    struct Script
    {
        std::vector<QUrl> asked;
        std::vector<async::Completer<MapLinkHop>> pending;
        bool hold = false;
        int running = 0;
        int mostRunning = 0;
    };

    explicit ScriptedClient(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    // Records the URL in both modes, but counts running requests only while holding. With one
    // already open, the increment gives two and raises mostRunning to two before the new future is
    // handed out.
    Future<MapLinkHop> get(const QUrl& url) override
    {
        m_script->asked.push_back(url);
        if (!m_script->hold)
            return Future<MapLinkHop>::ready(MapLinkHop{404, {}});
        m_script->mostRunning = std::max(m_script->mostRunning, ++m_script->running);
        m_script->pending.emplace_back();
        return m_script->pending.back().future();
    }
    void close() override {}

private:
    std::shared_ptr<Script> m_script;
};

// The factory shares ownership of the script, so it stays alive for as long as the resolver may
// still create clients.
HttpMapLinkResolver::Options scripted(const std::shared_ptr<ScriptedClient::Script>& script)
{
    HttpMapLinkResolver::Options options;
    options.client = [script] { return std::make_shared<ScriptedClient>(script); };
    return options;
}

TEST(MapLinkResolver, TheThousandAndFirstLinkEvictsTheFirst)
{
    auto script = std::make_shared<ScriptedClient::Script>();
    HttpMapLinkResolver resolver(scripted(script));
    // The inclusive bound makes 1001 links, one more than the cache holds. Awaiting them one at a
    // time fixes the order of insertion, so the first link is certain to be the oldest. They all
    // end in a 404, so failures fill the cache just as places do.
    for (int i = 0; i <= 1000; ++i)
        await(resolver.resolve(shortLink("/l" + std::to_string(i))));
    EXPECT_EQ(resolver.cacheCount(), 1000u);
    EXPECT_FALSE(resolver.isCached(shortLink("/l0")));
    EXPECT_TRUE(resolver.isCached(shortLink("/l1")));
    EXPECT_TRUE(resolver.isCached(shortLink("/l1000")));
    EXPECT_EQ(script->asked.size(), 1001u);
}

TEST(MapLinkResolver, ABatchFollowsOnlySoManyLinksAndSoManyAtOnce)
{
    auto script = std::make_shared<ScriptedClient::Script>();
    script->hold = true;
    HttpMapLinkResolver::Options options = scripted(script);
    // The three limits differ, so each leaves its own trace in the result: three links from the
    // first message, seven in the batch, two open at once.
    options.perMessage = 3;
    options.perBatch = 7;
    options.concurrency = 2;
    HttpMapLinkResolver resolver(std::move(options));

    // Names each link by message and position, such as m4x1 for the second link of message 4, so
    // the expected list below reads directly. The trailing space separates the links.
    const auto linksOf = [](int message, int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QStringLiteral("https://maps.app.goo.gl/m%1x%2 ").arg(message).arg(i);
        return text;
    };
    // The third message repeats its two links. Were the repeats counted, it would use up three of
    // the batch's seven, leaving one for the fourth message instead of two.
    std::vector<chat::ChatEvent> batch{messageOf(linksOf(1, 6)), messageOf(linksOf(2, 4), chat::ChatContentType::audio),
                                       messageOf(linksOf(3, 2) + linksOf(3, 2)), messageOf(linksOf(4, 5)),
                                       messageOf(linksOf(5, 5))};
    Future<void> done = resolver.resolveIn(batch);
    // The index of the next request to answer. The loop waits until one beyond it appears or the
    // batch ends, then completes those that are open, which makes room for the next ones.
    std::size_t answered = 0;
    while (!done.isReady()) {
        // An assertion rather than an expectation, so that a stalled batch ends the test instead
        // of looping forever.
        ASSERT_TRUE(spinUntil([&] { return script->pending.size() > answered || done.isReady(); }));
        while (answered < script->pending.size()) {
            // Lowered before completing, because the completion can start the next request, which
            // would otherwise be counted beside the one just finished.
            --script->running;
            script->pending[answered++].complete(MapLinkHop{404, {}});
        }
    }
    QStringList asked;
    for (const QUrl& url : script->asked)
        asked.append(url.path());
    // Three of the first message, none of the voice note, the two distinct ones of the
    // third, two of the fourth: seven in all, two at a time.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("/m1x0"), QStringLiteral("/m1x1"), QStringLiteral("/m1x2"),
                                  QStringLiteral("/m3x0"), QStringLiteral("/m3x1"), QStringLiteral("/m4x0"),
                                  QStringLiteral("/m4x1")}));
    // Equality checks both directions: three would break the limit, and one would mean that the
    // links were followed singly.
    EXPECT_EQ(script->mostRunning, 2);
    EXPECT_TRUE(resolver.isCached(shortLink("/m4x1")));
    // A link skipped because of the limits leaves no entry, so it isn't mistaken for one that
    // failed.
    EXPECT_FALSE(resolver.isCached(shortLink("/m4x2")));
}

} // namespace
} // namespace pellum::test
