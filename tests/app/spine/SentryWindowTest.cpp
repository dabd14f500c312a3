/*
 * Checks what error reporting lets out of the app, and which window sizes follow from a screen.
 * Events go to a vector in place of the network, so the tests read the very JSON that would be
 * sent. Captures reach the service directly or through the global reporting handler, which a
 * running service is hooked up to and has to leave when it goes. The window tests only compare
 * computed sizes and open no window.
 */
#include "app/errors/SentryService.h"
#include "app/window/WindowService.h"
#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <memory>

#include <gtest/gtest.h>

namespace pellum::test {

using app::SentryService;

namespace {

struct Tracker
{
    // Declared before the service, so it is built first and destroyed last: the sender writes into
    // it through this.
    std::vector<QJsonObject> sent;
    SentryService service{QStringLiteral("https://k@errors.example/1"), QStringLiteral("pellum@0.1.0+1"),
                          [this](const QJsonObject& e) { sent.push_back(e); }};
    Tracker() { await(service.initialize()); }
    // The handler is global. Clearing it here keeps a later test from reporting into a tracker
    // that is gone.
    ~Tracker() { ErrorReporting::setHandler({}); }
};

QJsonObject eventOf(const char* type, const char* value)
{
    return QJsonObject{{"exception", QJsonObject{{"values", QJsonArray{QJsonObject{{"type", type}, {"value", value}}}}}}};
}

} // namespace

TEST(SentryTest, BeforeSetUpNothingIsSent)
{
    std::vector<QJsonObject> sent;
    SentryService service(QStringLiteral("https://k@errors.example/1"), {}, [&](const QJsonObject& e) { sent.push_back(e); });
    await(service.captureException(std::make_exception_ptr(BackendError("x"))));
    // A null transaction is the normal answer before initialize, so callers have to check for it.
    EXPECT_EQ(service.startTransaction(), nullptr);
    EXPECT_TRUE(sent.empty());
}

TEST(SentryTest, WithoutAnAddressReportingIsOffAndStartUpGoesOn)
{
    SentryService service({}, {});
    await(service.initialize());
    EXPECT_FALSE(service.isActive());
    // False although an id is given: with reporting off, no user is set.
    EXPECT_FALSE(await(service.identify({}, {}, QStringLiteral("u1"), {})));
}

TEST(SentryTest, FilterTable)
{
    // The type alone drops an UnimplementedError. The permission text is matched without regard to
    // case and drops an Exception, but the same words in a StateError are sent.
    EXPECT_FALSE(SentryService::shouldSend(eventOf("UnimplementedError", "x")));
    EXPECT_FALSE(SentryService::shouldSend(eventOf("Exception", "Camera: Permission Denied by user")));
    EXPECT_TRUE(SentryService::shouldSend(eventOf("StateError", "permission denied")));
    EXPECT_TRUE(SentryService::shouldSend(eventOf("Exception", "disk full")));
}

TEST(SentryTest, CapturesCarryTypeAndOnlyTheOpaqueUser)
{
    Tracker t;
    // An id of nothing but spaces counts as no id, and the user stays unset.
    EXPECT_FALSE(await(t.service.identify({}, {}, QStringLiteral("   "), {})));
    EXPECT_FALSE(t.service.userId().has_value());
    EXPECT_TRUE(await(t.service.identify(QStringLiteral("Acme"), QStringLiteral("a@b.c"), QStringLiteral("u1"),
                                         QStringLiteral("Ann Lee"))));
    ErrorReporting::captureException(std::make_exception_ptr(StateError("bad state")), "frame 1");
    await(t.service.captureException(std::make_exception_ptr(UnimplementedError("nope"))));
    // Two captures but one event, as the filter drops the UnimplementedError. The assert also
    // guards the index below.
    ASSERT_EQ(t.sent.size(), 1u);
    const QJsonObject e = t.sent[0];
    EXPECT_EQ(e.value("user").toObject(), (QJsonObject{{"id", "u1"}}));
    EXPECT_EQ(e.value("tags").toObject().value("organisation").toString(), QStringLiteral("Acme"));
    EXPECT_EQ(e.value("release").toString(), QStringLiteral("pellum@0.1.0+1"));
    EXPECT_EQ(e.value("exception").toObject().value("values").toArray()[0].toObject().value("type").toString(),
              QStringLiteral("StateError"));
    // Searching the whole text finds the address or the name under whatever key it might appear.
    EXPECT_FALSE(QJsonDocument(e).toJson().contains("a@b.c"));
    EXPECT_FALSE(QJsonDocument(e).toJson().contains("Ann Lee"));
    // Reset forgets the user but keeps the workspace tag.
    t.service.reset();
    EXPECT_FALSE(t.service.userId().has_value());
    EXPECT_EQ(t.service.workspaceTag(), QStringLiteral("Acme"));
}

TEST(SentryTest, AServiceThatIsGoneNoLongerTakesCaptures)
{
    std::vector<QJsonObject> sent;
    auto service = std::make_unique<SentryService>(QStringLiteral("https://k@errors.example/1"), QString(),
                                                   [&](const QJsonObject& e) { sent.push_back(e); });
    await(service->initialize());
    ErrorReporting::captureException(std::make_exception_ptr(StateError("while it runs")));
    ASSERT_EQ(sent.size(), 1u);
    // Nothing here clears the global handler by hand, so the destructor has to detach the service.
    // Otherwise the next capture would call into a destroyed object.
    service.reset();
    ErrorReporting::captureException(std::make_exception_ptr(StateError("after it went")));
    EXPECT_EQ(sent.size(), 1u);
}

TEST(SentryTest, FailedRequestsAreRecordedScrubbed)
{
    Tracker t;
    const QUrl url(QStringLiteral("https://hs.example/_matrix/sync?access_token=SECRET&since=s1"));
    const QMap<QString, QString> headers{{"Authorization", "Bearer SECRET"}, {"apikey", "SECRET"}, {"Accept", "json"}};
    // Of the three statuses only 404 is recorded: 399 lies below the error range and 600 above it.
    t.service.recordResponse(url, "GET", 399, headers);
    EXPECT_TRUE(t.sent.empty());
    t.service.recordResponse(url, "GET", 404, headers);
    t.service.recordResponse(url, "GET", 600, headers);
    ASSERT_EQ(t.sent.size(), 1u);
    const QByteArray text = QJsonDocument(t.sent[0]).toJson();
    // The same word stands in the access token and in two headers, so one search covers all three.
    EXPECT_FALSE(text.contains("SECRET")) << text.constData();
    EXPECT_TRUE(text.contains("since=s1"));
    // Relies on the indented output of toJson, which puts a space after the colon.
    EXPECT_TRUE(text.contains("\"Accept\": \"json\""));
}

TEST(WindowSizesTest, SizeTable)
{
    using app::WindowService;
    // The rows fit 60 percent of the screen, held between 1280x900 and 1920x1080 and then cut to
    // the screen. 2560x1600 gives 1536x960; 3840x2160 would give 2304x1296 and is held to
    // 1920x1080. The minimum of 800x600 is cut as well, to 700x500 on a screen of that size.
    const std::tuple<QSize, QSize, QSize> cases[] = {
        {{1440, 900}, {800, 600}, {1280, 900}},
        {{3440, 1440}, {800, 600}, {1920, 900}},
        {{1024, 640}, {800, 600}, {1024, 640}},
        {{700, 500}, {700, 500}, {700, 500}},
        {{2560, 1600}, {800, 600}, {1536, 960}},
        {{3840, 2160}, {800, 600}, {1920, 1080}},
    };
    for (const auto& [screen, minimum, starting] : cases) {
        const auto sizes = WindowService::sizesFor(screen);
        EXPECT_EQ(sizes.minimum, minimum) << screen.width() << "x" << screen.height();
        EXPECT_EQ(sizes.starting, starting) << screen.width() << "x" << screen.height();
    }
    // One small side is enough: 800x700 and 1000x600 take the starting size, while 1000x700 keeps
    // its own.
    EXPECT_TRUE(WindowService::takesStartingSize({800, 700}));
    EXPECT_TRUE(WindowService::takesStartingSize({1000, 600}));
    EXPECT_FALSE(WindowService::takesStartingSize({1000, 700}));
}

} // namespace pellum::test
