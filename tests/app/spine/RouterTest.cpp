/*
 * Pins how a location becomes a route, how the guard redirects it, and how the router builds its
 * page stack on both. Parsing and building are checked against each other, and the guard runs
 * through a table of state flags. The router tests share one fake state with their guard, so
 * flipping a flag between two navigations changes where the second lands. A chain guard with a
 * chosen number of redirects finds the limit on following them.
 */
#include "app/router/RouteGuard.h"
#include "app/router/RoutePath.h"
#include "app/router/Router.h"
#include "core/errors/Errors.h"

#include <gtest/gtest.h>

namespace pellum::test {

using app::RoutePath;
using app::RoutePaths;

// An empty expected value means that no route pattern matches the location.
struct ParseCase
{
    const char* location;
    std::optional<RoutePath> expected;
};

TEST(RoutePathTest, ParseTable)
{
    // Queries and fragments play no part in the match: /home/chat#top is still chat. A room takes
    // exactly one segment, so /home/chat/a/b matches nothing. A bare segment such as foo falls to
    // the relative collection pattern, while the empty string does not.
    const ParseCase cases[] = {
        {"/splash", RoutePath::splash},
        {"/login", RoutePath::login},
        {"/login/otp?email=a%40b.c", RoutePath::loginOtp},
        {"/update-required", RoutePath::updateRequired},
        {"/set-up/create-user", RoutePath::setupCreateUser},
        {"/set-up/create-organization-setup", RoutePath::setupCreateOrganization},
        {"/home", RoutePath::home},
        {"/home/ai", RoutePath::ai},
        {"/home/chat", RoutePath::chat},
        {"/home/chat#top", RoutePath::chat},
        {"/home/chat/!a:b?x=1", RoutePath::chatRoom},
        {"/home/chat/a/b", std::nullopt},
        {"/home/autopilot?tab=drafts", RoutePath::autopilot},
        {"/home/collections", RoutePath::collections},
        {"/home/collections/x", RoutePath::collectionDetails},
        {"foo", RoutePath::collectionDetailsParam},
        {"/home/search", RoutePath::search},
        {"/settings?section=account", RoutePath::settings},
        {"/db/view", RoutePath::dbViewer},
        {"/test", RoutePath::test},
        {"/nowhere", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoutePaths::parse(QString::fromUtf8(c.location)), c.expected) << c.location;
}

TEST(RoutePathTest, EveryValueBuildsToItselfAndParsesBack)
{
    // Walks the full list of routes, so a route added to it is covered here without a new row.
    for (RoutePath p : RoutePaths::all()) {
        const QString pattern = RoutePaths::pattern(p);
        // One value is passed if the pattern holds a colon. A pattern with two parameters would
        // need two values here, since build throws when the count is wrong.
        const QStringList params = pattern.count(QLatin1Char(':')) ? QStringList{QStringLiteral("x")} : QStringList{};
        const QString built = RoutePaths::build(p, params);
        EXPECT_EQ(RoutePaths::parse(built), p) << built.toStdString();
    }
}

TEST(RoutePathTest, BuildEncodesLikeAUriComponent)
{
    // The colon of a room id is escaped to %3A while the exclamation mark stays as it is.
    EXPECT_EQ(RoutePaths::build(RoutePath::chatRoom, {QStringLiteral("!abc:matrix.org")}),
              QStringLiteral("/home/chat/!abc%3Amatrix.org"));
    // The slashes of a query value are escaped too, so the redirect target travels as one value:
    // /home/chat becomes %2Fhome%2Fchat.
    EXPECT_EQ(RoutePaths::build(RoutePath::splash, {}, {{QStringLiteral("redirect"), QStringLiteral("/home/chat")}}),
              QStringLiteral("/splash?redirect=%2Fhome%2Fchat"));
    // A space becomes %20 and not a plus sign, and é becomes two escapes, %C3%A9, because its
    // UTF-8 bytes are encoded one by one.
    EXPECT_EQ(RoutePaths::encodeComponent(QStringLiteral("a b-_.!~*'()é&")), QStringLiteral("a%20b-_.!~*'()%C3%A9%26"));
    // The way back: the escape is decoded and the query is left out of the room id.
    const auto params = RoutePaths::parameters(RoutePath::chatRoom, QStringLiteral("/home/chat/!abc%3Amatrix.org?event=1"));
    EXPECT_EQ(params.at(QStringLiteral("roomId")), QStringLiteral("!abc:matrix.org"));
}

TEST(RoutePathTest, WrongParameterCountIsAnArgumentError)
{
    // Caught by hand because the message is checked as well as the type.
    try {
        RoutePaths::build(RoutePath::chatRoom, {});
        FAIL() << "no error";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Route chatRoom requires 1 parameters, got 0.\nRequired: roomId");
    }
}

// The defaults describe a signed-in user with everything set up and no update due, so a test
// changes just the flag it is about. The flags are read when asked for, which lets a test flip one
// after the guard was built.
struct FakeGuardState : app::GuardState
{
    bool core = true, user = true, signed_ = true, update = false, incomplete = false, workspace = true;
    bool coreReady() const override { return core; }
    bool userServicesReady() const override { return user; }
    bool signedIn() const override { return signed_; }
    bool updateRequired() const override { return update; }
    bool profileIncomplete() const override { return incomplete; }
    bool hasWorkspace() const override { return workspace; }
};

struct GuardCase
{
    // The rows fill these by position. As they are all bool, a flag inserted or moved here would
    // shift the meaning of existing rows without a compile error.
    bool core, user, signedIn, update, incomplete, workspace;
    const char* target;
    const char* expected; // nullptr: allowed
};

TEST(RouteGuardTest, GuardTable)
{
    // Rows where two conditions hold fix the order of the checks: a signed-out user on /login with
    // an update due goes to /update-required, so the update gate comes before the public routes.
    // While the user services are not ready, a signed-in user waits on the splash, and the
    // redirect keeps the path but drops the query: /home/ai?x=1 gives %2Fhome%2Fai. A signed-out
    // user does not wait for those services and may open /login.
    const GuardCase cases[] = {
        // start-up not done: everything but the splash waits on the splash
        {false, false, false, false, false, false, "/home/chat", "/splash?redirect=%2Fhome%2Fchat"},
        {false, true, true, false, false, true, "/login", "/splash?redirect=%2Flogin"},
        {false, false, false, false, false, false, "/splash", nullptr},
        {true, false, true, false, false, true, "/home/ai?x=1", "/splash?redirect=%2Fhome%2Fai"},
        {true, false, false, false, false, false, "/login", nullptr},
        // unknown and internal locations
        {true, true, true, false, false, true, "/home/chat/a/b", "/splash"},
        {true, true, true, false, false, true, "/db/view", "/splash"},
        {true, true, true, false, false, true, "/test", "/splash"},
        // update gate
        {true, true, true, true, false, true, "/home/chat", "/update-required"},
        {true, true, true, true, false, true, "/update-required", nullptr},
        {true, true, true, false, false, true, "/update-required", "/splash"},
        {true, true, false, true, false, false, "/login", "/update-required"},
        // public routes
        {true, true, true, false, false, true, "/login", "/splash"},
        {true, true, true, false, false, true, "/login/otp", "/splash"},
        {true, true, false, false, false, false, "/login/otp?email=a", nullptr},
        // set-up routes
        {true, true, false, false, false, false, "/set-up/create-user", "/login"},
        {true, true, true, false, true, false, "/set-up/create-user", nullptr},
        {true, true, true, false, true, false, "/set-up/create-organization-setup", "/set-up/create-user"},
        {true, true, true, false, false, true, "/set-up/create-user", "/home/chat"},
        {true, true, true, false, false, true, "/set-up/create-organization-setup", "/home/chat"},
        {true, true, true, false, false, false, "/set-up/create-organization-setup", nullptr},
        {true, true, true, false, false, false, "/set-up/create-user", "/set-up/create-organization-setup"},
        // protected routes
        {true, true, false, false, false, false, "/home/ai", "/login"},
        {true, true, false, false, false, false, "/home/search", "/login"},
        {true, true, true, false, true, true, "/home/chat", "/set-up/create-user"},
        {true, true, true, false, false, false, "/settings", "/set-up/create-organization-setup"},
        {true, true, true, false, false, true, "/home/collections/c1?recordId=2", nullptr},
        {true, true, true, false, false, true, "/home", nullptr},
        // the relative collection pattern
        {true, true, false, false, false, false, "c1", nullptr},
    };
    for (const auto& c : cases) {
        FakeGuardState s;
        s.core = c.core, s.user = c.user, s.signed_ = c.signedIn, s.update = c.update, s.incomplete = c.incomplete,
        s.workspace = c.workspace;
        const auto got = app::RouteGuard(s).redirect(QString::fromUtf8(c.target));
        // The null test has to come first: converting a null pointer would give a present but
        // empty string, which is not the same as no redirect.
        const std::optional<QString> want = c.expected ? std::optional<QString>(QString::fromUtf8(c.expected)) : std::nullopt;
        EXPECT_EQ(got, want) << c.target << " core=" << c.core << " signed=" << c.signedIn;
    }
}

TEST(RouterTest, GoFollowsRedirectsAndReadsQueryAndParameters)
{
    FakeGuardState s;
    app::RouteGuard guard(s);
    app::Router router(guard);
    // A new router stands on the splash before any navigation.
    EXPECT_EQ(router.page(), QStringLiteral("splash"));
    // Both escapes must arrive decoded, %3A as a colon in the path parameter and %24 as a dollar
    // sign in the query.
    router.go(QStringLiteral("/home/chat/!r%3Ahs?event=%24e1"));
    EXPECT_EQ(router.route(), QStringLiteral("chatRoom"));
    EXPECT_EQ(router.page(), QStringLiteral("shell"));
    EXPECT_EQ(router.branch(), app::Router::chatBranch);
    EXPECT_EQ(router.params().value(QStringLiteral("roomId")).toString(), QStringLiteral("!r:hs"));
    EXPECT_EQ(router.query().value(QStringLiteral("event")).toString(), QStringLiteral("$e1"));

    // The guard reads the state again at the next navigation, so the same router now sends a
    // protected location to the sign-in page.
    s.signed_ = false;
    router.goWith(QStringLiteral("/home/collections"), QStringLiteral("extra"));
    EXPECT_EQ(router.location(), QStringLiteral("/login"));
    EXPECT_FALSE(router.extra().isValid()) << "a redirected navigation drops its extra";
    EXPECT_EQ(router.page(), QStringLiteral("login"));
}

TEST(RouterTest, PushStacksAndPopReturns)
{
    FakeGuardState s;
    app::RouteGuard guard(s);
    app::Router router(guard);
    router.go(QStringLiteral("/home/chat"));
    // The pushed entry carries its own extra, here 7, on top of the chat entry.
    router.push(QStringLiteral("/settings?section=account"), 7);
    EXPECT_EQ(router.depth(), 2);
    EXPECT_TRUE(router.canPop());
    EXPECT_EQ(router.page(), QStringLiteral("settings"));
    EXPECT_EQ(router.extra().toInt(), 7);
    router.pop();
    EXPECT_EQ(router.location(), QStringLiteral("/home/chat"));
    EXPECT_FALSE(router.canPop());
    // Popping the last entry changes nothing: the depth stays 1, so there is always a page to
    // show.
    router.pop();
    EXPECT_EQ(router.depth(), 1);
}

TEST(RouterTest, LocationsWithoutTheirOwnPageShowNotFound)
{
    FakeGuardState s;
    app::RouteGuard guard(s);
    app::Router router(guard);
    // /home is a known route that the guard lets through, yet no page belongs to it. An unknown
    // location is different: the guard redirects it to the splash before a page is looked up.
    router.go(QStringLiteral("/home"));
    EXPECT_EQ(router.page(), QStringLiteral("notFound"));
    router.go(QStringLiteral("/nowhere"));
    EXPECT_EQ(router.location(), QStringLiteral("/splash"));
}

//! A guard that always sends the user one step further.
class ChainGuard : public app::RouteGuard
{
public:
    ChainGuard(const app::GuardState& s, int steps) : RouteGuard(s), m_steps(steps) {}
    std::optional<QString> redirect(const QString& location) const override
    {
        // Reads the step number after the two characters "/a": /a3 gives 3 and leads on to /a4.
        const int n = location.mid(2).toInt();
        // Stops the chain at /a followed by m_steps, so starting from /a0 takes exactly m_steps
        // redirects.
        if (n >= m_steps)
            return std::nullopt;
        return QStringLiteral("/a%1").arg(n + 1);
    }

private:
    int m_steps;
};

TEST(RouterTest, AtMostFiveRedirectsInARow)
{
    FakeGuardState s;
    // Five redirects still resolve, from /a0 to /a5. With six, resolve gives up with an empty
    // result, and go shows the notFound page in place of a location.
    ChainGuard five(s, 5);
    EXPECT_EQ(app::Router(five).resolve(QStringLiteral("/a0")), QStringLiteral("/a5"));
    ChainGuard six(s, 6);
    app::Router router(six);
    EXPECT_EQ(router.resolve(QStringLiteral("/a0")), std::nullopt);
    router.go(QStringLiteral("/a0"));
    EXPECT_EQ(router.page(), QStringLiteral("notFound"));
}

TEST(RouterTest, PageAtTellsWhatALocationWouldDrawWithoutGoingThere)
{
    FakeGuardState s;
    app::RouteGuard guard(s);
    app::Router router(guard);
    EXPECT_EQ(router.pageAt(QStringLiteral("/home/chat")), QStringLiteral("shell"));
    s.signed_ = false;
    EXPECT_EQ(router.pageAt(QStringLiteral("/home/collections")), QStringLiteral("login")) << "after the guard";
    // Asking about two other locations has left the router on its starting entry.
    EXPECT_EQ(router.location(), QStringLiteral("/splash"));
    EXPECT_EQ(router.page(), QStringLiteral("splash"));
    // A chain over the limit yields the same page here as it does when navigating.
    ChainGuard six(s, 6);
    EXPECT_EQ(app::Router(six).pageAt(QStringLiteral("/a0")), QStringLiteral("notFound"));
}

} // namespace pellum::test
