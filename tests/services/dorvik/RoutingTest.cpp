/*
 * Checks how routing answers from the backend are parsed, turned into media routes, cached in the
 * local store and served again. The first tests cover pure functions: modality lists, MIME types,
 * policy gates, and reading the JSON built by answer(). The fixture then runs the repository on a
 * queue of scripted answers and a clock held in m_now, so a test decides what each fetch returns
 * and when the cache expires. Most fixture tests fill the cache first, disturb one thing, and
 * count the recorded procedure calls to learn whether the cache or the backend served the request.
 */
#include "services/collection/models/MediaPolicy.h"
#include "services/dorvik/data/DorvikRoutingRepository.h"
#include "services/dorvik/data/LocalDorvikRepository.h"
#include "services/dorvik/models/DorvikRoutingAccess.h"
#include "services/dorvik/models/MediaModality.h"
#include "tests/services/dorvik/DorvikStoreFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <deque>

namespace pellum::test {
namespace {

using namespace dorvik;

TEST(MediaModalityTest, ParsesKnownNamesOnceInOrder)
{
    // Each entry exercises one rule: " image" is trimmed and kept, "Audio" is dropped because
    // names are case-sensitive, the number 3 is skipped, and the second "image" is a duplicate.
    // Image and document remain, in list order.
    const QJsonArray list{" image", "Audio", 3, "document", "image"};
    EXPECT_EQ(parseMediaModalities(list), (MediaModalities{MediaModality::image, MediaModality::document}));
    EXPECT_EQ(encodeMediaModalities({MediaModality::audio, MediaModality::image}), "audio,image");
    EXPECT_EQ(decodeMediaModalities(" audio , document"), (MediaModalities{MediaModality::audio, MediaModality::document}));
    // An empty text has to give an empty list, because that is how a route without modalities is
    // stored and read back from the cache.
    EXPECT_TRUE(decodeMediaModalities("").empty());
}

TEST(MediaModalityTest, KindOfAMimeType)
{
    struct Case
    {
        QString mime;
        std::optional<MediaModality> kind;
    };
    // Matching ignores case, outer spaces and anything after the semicolon. An application type is
    // not a document merely by its prefix: PDF counts, msword has no modality.
    const std::vector<Case> cases = {
        {"Image/PNG; name=x.png", MediaModality::image},
        {" audio/ogg ", MediaModality::audio},
        {"application/pdf; charset=binary", MediaModality::document},
        {"video/mp4", std::nullopt},
        {"application/msword", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediaModalityFromMimeType(c.mime), c.kind) << c.mime.toStdString();
    EXPECT_EQ(bareMimeType(" Image/PNG ; q=1"), "image/png");
}

TEST(MediaModalityTest, GatesFollowTheCollectionsPolicy)
{
    collection::MediaPolicy policy;
    // Only audio is switched off, so the open image and pdf gates also pin down that a default
    // policy allows both.
    policy.audio = false;
    EXPECT_TRUE(gateOpen(MediaModalityGate::image, policy));
    EXPECT_FALSE(gateOpen(MediaModalityGate::audio, policy));
    EXPECT_TRUE(gateOpen(MediaModalityGate::pdf, policy));
    EXPECT_EQ(mediaModalityGateName(MediaModalityGate::pdf), "pdf");
}

// Builds a complete answer in which two parts can be varied: the small route's platform and the
// image route's model. It carries deliberate noise as well: "audio" is a string instead of an
// object and "ignored" is an unknown key, and neither may become a route or make reading fail.
QJsonObject answer(const QString& smallPlatform = "vertex", const QString& imageModel = "img-1")
{
    return QJsonDocument::fromJson(QStringLiteral(R"({
        "default": {"platform": "openai", "model": "big-1", "modalities": ["image", "document"]},
        "small": {"platform": "%1", "model": "small-1", "modalities": ["image"]},
        "large": {"platform": "anthropic", "model": "large-1", "modalities": ["audio"]},
        "image": {"platform": "vertex", "model": "%2"},
        "audio": "not an object",
        "updated_at": "2026-12-16T09:00:00.123+01:00",
        "ignored": 1})")
                                       .arg(smallPlatform, imageModel)
                                       .toUtf8())
        .object();
}

TEST(DorvikRoutingAccessTest, ReadsAnAnswer)
{
    const QDateTime expiry(QDate(2026, 12, 17), QTime(8, 0), QTimeZone::utc());
    const DorvikRoutingAccess access = DorvikRoutingRepository::readAnswer(answer(), expiry);
    EXPECT_EQ(access.defaultPlatform, "openai");
    EXPECT_EQ(access.largeModel, "large-1");
    EXPECT_EQ(access.smallModalities, MediaModalities{MediaModality::image});
    // The answer gives 09:00:00.123 at offset +01:00; the text form is always compared in UTC,
    // hence 08:00:00.123Z.
    EXPECT_EQ(routingTimeText(access.updatedAt), "2026-12-16T08:00:00.123Z");
    QJsonObject micros = answer();
    micros["updated_at"] = "2026-12-16T08:00:00.123999+00:00";
    EXPECT_EQ(routingTimeText(DorvikRoutingRepository::readAnswer(micros, expiry).updatedAt), "2026-12-16T08:00:00.123Z")
        << "longer fractions are cut, never rounded";
    // Default, small, large and image give four routes; the "audio" string gives none.
    ASSERT_EQ(access.routes.size(), 4u);
    // Index 3 shows that routes do not follow the sorted keys of QJsonObject, which would put
    // image directly after default. The image entry has no modalities, so the text ends in an
    // empty part after the comma.
    EXPECT_EQ(access.routes[3].toString(), "DorvikRoute(image: img-1 on vertex, )");
    EXPECT_EQ(access.defaultRoute().model, "big-1");
    EXPECT_EQ(access.mediaRoute(MediaModality::image).model, "img-1");
    EXPECT_TRUE(access.toString().startsWith("DorvikRoutingAccess(largePlatform: anthropic, smallPlatform: vertex, "
                                             "defaultPlatform: openai, expiry: 2026-12-17T08:00:00.000Z"));
    EXPECT_TRUE(access.toString().endsWith(", updatedAt: 2026-12-16T08:00:00.123Z)"));
}

// With an empty image model the image route cannot be used, so mediaRoute() has to pick another. A
// small route on vertex is taken as it is. Otherwise the default route's model and modalities are
// used with the platform replaced by vertex, although the answer names openai for it.
TEST(DorvikRoutingAccessTest, MediaRoutesFallBackToVertex)
{
    const QDateTime expiry = QDateTime::currentDateTimeUtc();
    const DorvikRoutingAccess smallOnVertex = DorvikRoutingRepository::readAnswer(answer("vertex", ""), expiry);
    const DorvikRoute image = smallOnVertex.mediaRoute(MediaModality::image);
    EXPECT_EQ(image.key, "small");
    EXPECT_EQ(image.model, "small-1");
    EXPECT_EQ(image.platform, "vertex");

    const DorvikRoutingAccess smallElsewhere = DorvikRoutingRepository::readAnswer(answer("openai", ""), expiry);
    const DorvikRoute fallback = smallElsewhere.mediaRoute(MediaModality::audio);
    EXPECT_EQ(fallback.key, "default");
    EXPECT_EQ(fallback.model, "big-1");
    EXPECT_EQ(fallback.platform, "vertex");
    EXPECT_EQ(fallback.modalities, (MediaModalities{MediaModality::image, MediaModality::document}));
}

// Unlike the optional "audio" entry, which may be malformed, the small and large routes and the
// update time are required. Each object breaks exactly one of them, so a failure here points at a
// single check.
TEST(DorvikRoutingAccessTest, MalformedAnswersFail)
{
    const QDateTime expiry = QDateTime::currentDateTimeUtc();
    std::vector<QJsonObject> broken;
    QJsonObject noSmall = answer();
    noSmall.remove("small");
    broken.push_back(noSmall);
    QJsonObject soon = answer();
    soon["updated_at"] = "soon";
    broken.push_back(soon);
    QJsonObject noUpdate = answer();
    noUpdate.remove("updated_at");
    broken.push_back(noUpdate);
    QJsonObject numericModel = answer();
    numericModel["large"] = QJsonObject{{"platform", "anthropic"}, {"model", 3}};
    broken.push_back(numericModel);
    for (const QJsonObject& o : broken)
        EXPECT_THROW(DorvikRoutingRepository::readAnswer(o, expiry), FormatError);
    // A well-formed JSON value of the wrong kind at the top level fails in the same way as a
    // broken field.
    EXPECT_THROW(DorvikRoutingRepository::readAnswer(QJsonValue(QJsonArray{}), expiry), FormatError);
}

//! The routing repository over the real local store, a scripted backend procedure and a
//! settable wall clock.
class RoutingRepositoryTest : public DorvikStoreTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because ports.store takes the raw pointer of the
        // store it provides.
        DorvikStoreTest::SetUp();
        DorvikRoutingPorts ports;
        ports.initializeBackend = [] { return Future<void>::ready(); };
        ports.callProcedure = [this](QString name, QString schema) {
            m_calls.push_back(schema + "." + name);
            // An empty queue stands for a failing backend. Tests that expect no fetch, or a failed
            // one, rely on this instead of queueing anything.
            if (m_answers.empty())
                return Future<QJsonValue>::failed(std::make_exception_ptr(BackendError("no answer", 500)));
            Future<QJsonValue> next = m_answers.front();
            m_answers.pop_front();
            return next;
        };
        ports.store = m_store.get();
        // The clock reads m_now at each call, so assigning m_now in a test moves time for the
        // repository already built.
        ports.nowUtc = [this] { return m_now; };
        m_routing = std::make_unique<DorvikRoutingRepository>(std::move(ports));
        await(m_routing->initialize());
    }

    void answerWith(const QJsonObject& object) { m_answers.push_back(Future<QJsonValue>::ready(QJsonValue(object))); }

    //! Fetches once so that every cached field is written, at m_now.
    void fillCache()
    {
        // The override forces a fetch even when a valid cache exists, so the queued answer is
        // consumed and damaged fields are rewritten. Clearing m_calls afterwards lets a test count
        // only its own calls.
        answerWith(answer());
        await(m_routing->getRoutingAccess(true));
        m_calls.clear();
    }

    QDateTime m_now{QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc()};
    std::deque<Future<QJsonValue>> m_answers;
    std::vector<QString> m_calls;
    std::unique_ptr<DorvikRoutingRepository> m_routing;
};

TEST_F(RoutingRepositoryTest, AFetchWritesEveryCachedField)
{
    EXPECT_FALSE(m_routing->routingUpdatedAt().has_value());
    answerWith(answer());
    const DorvikRoutingAccess access = await(m_routing->getRoutingAccess());
    EXPECT_EQ(m_calls, std::vector<QString>{"ai.device_routing_access"});
    // The lifetime is 86,400 seconds from the fetch: with m_now at 12:00 on 16 December the expiry
    // is 12:00 on the 17th, as the stored text below confirms.
    EXPECT_EQ(access.expiry, m_now.addSecs(86'400));
    EXPECT_EQ(storedKv("routing_large_platform"), "anthropic");
    EXPECT_EQ(storedKv("routing_small_platform"), "vertex");
    EXPECT_EQ(storedKv("routing_default_platform"), "openai");
    EXPECT_EQ(storedKv("routing_expiry"), "2026-12-17T12:00:00.000Z");
    EXPECT_EQ(storedKv("routing_small_model"), "small-1");
    EXPECT_EQ(storedKv("routing_large_model"), "large-1");
    EXPECT_EQ(storedKv("routing_default_model"), "big-1");
    EXPECT_EQ(storedKv("routing_default_modalities"), "image,document");
    EXPECT_EQ(storedKv("routing_small_modalities"), "image");
    EXPECT_EQ(storedKv("routing_updated_at"), "2026-12-16T08:00:00.123Z");
    EXPECT_EQ(storedKv("routing_url"), "<none>");
    const auto routes = DorvikRoutingRepository::decodeRoutes(QString::fromStdString(storedKv("routing_routes")));
    ASSERT_TRUE(routes.has_value());
    EXPECT_EQ(routes->size(), 4u);
    EXPECT_EQ(m_routing->routingUpdatedAt(), "2026-12-16T08:00:00.123Z");
}

TEST_F(RoutingRepositoryTest, TheCacheServesUntilItExpires)
{
    fillCache();
    struct Case
    {
        const char* name;
        qint64 secondsAfterFetch;
        std::size_t calls;
    };
    // The two cases sit one second on either side of the 86,400-second lifetime; the exact moment
    // of expiry is left untested.
    const std::vector<Case> cases = {{"a second before expiry", 86'399, 0}, {"a second after expiry", 86'401, 1}};
    const QDateTime fetched = m_now;
    for (const Case& c : cases) {
        m_now = fetched.addSecs(c.secondsAfterFetch);
        m_calls.clear();
        // Queued in both rounds, although the round before expiry must not use it. Were it
        // missing, a wrong fetch would show up as a BackendError instead of a wrong call count.
        answerWith(answer());
        const DorvikRoutingAccess access = await(m_routing->getRoutingAccess());
        EXPECT_EQ(m_calls.size(), c.calls) << c.name;
        EXPECT_EQ(access.defaultModel, "big-1");
        m_answers.clear();
        // A round that fetches moves the expiry to a day after its own m_now. Setting it back
        // keeps each round measured from the first fetch.
        local().setRoutingExpiry(fetched.addSecs(86'400));
    }
}

TEST_F(RoutingRepositoryTest, ACopyWithoutItsExpiryIsUsedAndStaysWithoutOne)
{
    fillCache();
    local().setRoutingExpiry(std::nullopt);
    const DorvikRoutingAccess access = await(m_routing->getRoutingAccess());
    EXPECT_TRUE(m_calls.empty());
    // The returned expiry is computed from the current time, but it is not saved: the key is still
    // missing after the read.
    EXPECT_EQ(access.expiry, m_now.addSecs(86'400));
    EXPECT_EQ(access.routes.size(), 4u);
    EXPECT_EQ(storedKv("routing_expiry"), "<none>");
}

TEST_F(RoutingRepositoryTest, IncompleteCachesAndOverrideFetch)
{
    struct Case
    {
        const char* name;
        std::function<void(LocalDorvikRepository&)> spoil;
        // A legal member name, since override is a keyword only in certain positions of a
        // declaration.
        bool override;
    };
    const std::vector<Case> cases = {
        {"routes that are not JSON", [](LocalDorvikRepository& l) { l.setRoutingRoutes(QStringLiteral("x")); }, false},
        {"a route that is not an object", [](LocalDorvikRepository& l) { l.setRoutingRoutes(QStringLiteral("{\"a\":1}")); }, false},
        {"no small model", [](LocalDorvikRepository& l) { l.setRoutingSmallModel(std::nullopt); }, false},
        {"no modalities", [](LocalDorvikRepository& l) { l.setRoutingSmallModalities(std::nullopt); }, false},
        {"override with a valid cache", [](LocalDorvikRepository&) {}, true},
    };
    for (const Case& c : cases) {
        // Rebuilds the whole cache, so damage from the previous case cannot cause the fetch
        // counted in this one.
        fillCache();
        c.spoil(local());
        answerWith(answer());
        await(m_routing->getRoutingAccess(c.override));
        EXPECT_EQ(m_calls.size(), 1u) << c.name;
    }
}

TEST_F(RoutingRepositoryTest, AMalformedAnswerOrAFailedCallWritesNothing)
{
    fillCache();
    // The small platform differs from the cached "vertex", so a write made before the bad update
    // time was noticed would be visible below.
    QJsonObject broken = answer("openai");
    broken["updated_at"] = "soon";
    answerWith(broken);
    EXPECT_THROW(await(m_routing->getRoutingAccess(true)), FormatError);
    // The broken answer was the only one queued, so this second call meets the empty queue and
    // fails in the backend instead of the parser.
    EXPECT_THROW(await(m_routing->getRoutingAccess(true)), BackendError);
    EXPECT_EQ(storedKv("routing_small_platform"), "vertex");
    EXPECT_EQ(local().routingSmallPlatform(), "vertex");
    EXPECT_EQ(storedKv("routing_expiry"), "2026-12-17T12:00:00.000Z");
}

TEST_F(RoutingRepositoryTest, EmptyDefaultModalitiesCountAsPresent)
{
    QJsonObject noModalities = answer();
    QJsonObject defaults = noModalities["default"].toObject();
    defaults.remove("modalities");
    noModalities["default"] = defaults;
    answerWith(noModalities);
    await(m_routing->getRoutingAccess());
    // A missing modalities list is stored as an empty text, not left out. That distinction keeps
    // the cache complete: a field that is absent triggers a fetch, an empty one does not.
    EXPECT_EQ(storedKv("routing_default_modalities"), "");
    m_calls.clear();
    const DorvikRoutingAccess cached = await(m_routing->getRoutingAccess());
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(cached.defaultModalities.empty());
}

} // namespace
} // namespace pellum::test
