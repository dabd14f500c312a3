#include "services/analytics/senders/HttpBatchPost.h"
#include "services/analytics/senders/PostHogApiProvider.h"
#include "tests/services/analytics/AnalyticsStandIn.h"

#include "core/async/Clock.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellum;
using namespace pellum::analytics;
using namespace std::chrono_literals;
using analytics_standin::ScriptedAnswer;

namespace {

// The number ends up in the event's name, so event(7) is named "e7" and a test can tell which
// events were sent and in what order.
QByteArray event(int n)
{
    return QStringLiteral(R"({"event":"e%1","distinct_id":"d"})").arg(n).toUtf8();
}

struct SenderFixture
{
    async::FakeClock clock;
    test::AnalyticsStandIn standIn;

    std::shared_ptr<PostHogApiProvider> sender(std::optional<QString> queueFile = std::nullopt, std::size_t max = 1000,
                                               QString key = QStringLiteral("made-up-key"))
    {
        PostHogApiPorts ports;
        ports.post = httpBatchPost();
        ports.queueFile = std::move(queueFile);
        ports.maxQueued = max;
        auto s = std::make_shared<PostHogApiProvider>(standIn.url(), std::move(key), std::move(ports));
        // The start is awaited here, so a queue left in the file is already loaded when the caller
        // gets the sender.
        test::await(s->initialize());
        return s;
    }

    //! Lets the network and the resumptions run until \a posts posts have arrived.
    bool postsArrive(std::size_t posts)
    {
        // A surplus post passes as well; a test that needs an exact number has to compare posts()
        // itself.
        return test::spinUntil([&] { return standIn.posts() >= posts; }, 10s);
    }
};

} // namespace

TEST(PostHogApiProvider, SendsTheQueueInPostsOfFifty)
{
    SenderFixture f;
    auto sender = f.sender();
    for (int i = 0; i < 120; ++i)
        sender->enqueue(event(i));
    // One flush empties the whole queue: 120 events go out as 50, 50 and 20.
    test::await(sender->flush());
    const auto posts = f.standIn.server().batches();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].body["batch"].size(), 50u);
    EXPECT_EQ(posts[2].body["batch"].size(), 20u);
    EXPECT_EQ(posts[0].body["api_key"], "made-up-key");
    EXPECT_EQ(posts[0].path, "/batch/");
    EXPECT_EQ(posts[0].body["batch"][0]["event"], "e0");
    EXPECT_EQ(sender->queued(), 0u);
}

TEST(PostHogApiProvider, ARejectedBatchIsDroppedAndTheNextGoesAtOnce)
{
    SenderFixture f;
    auto sender = f.sender();
    for (int i = 0; i < 100; ++i)
        sender->enqueue(event(i));
    f.standIn.server().enqueue({400, false});
    test::await(sender->flush());
    const auto posts = f.standIn.server().batches();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].answered, 400);
    EXPECT_EQ(posts[1].body["batch"][0]["event"], "e50");
    EXPECT_EQ(sender->queued(), 0u);
    EXPECT_EQ(sender->consecutiveFailures(), 0);
    EXPECT_FALSE(sender->timerPending());
}

TEST(PostHogApiProvider, ServerErrorsAreRetriedAfterTenTwentyAndThirtySeconds)
{
    SenderFixture f;
    auto sender = f.sender();
    for (int i = 0; i < 5; ++i)
        sender->enqueue(event(i));
    // The three 503 answers go to the flush itself and to the retries after 10 and 20 seconds. The
    // retry after 30 seconds finds no scripted answer left and succeeds.
    for (int i = 0; i < 3; ++i)
        f.standIn.server().enqueue({503, false});
    test::await(sender->flush());
    ASSERT_EQ(f.standIn.posts(), 1u);
    for (const auto wait : {10s, 20s, 30s}) {
        EXPECT_EQ(sender->queued(), 5u);
        EXPECT_TRUE(sender->timerPending());
        const std::size_t before = f.standIn.posts();
        // Stopping 10 ms short and letting pending work run shows that the retry does not come
        // early; the next 10 ms reach the delay exactly.
        f.clock.advance(wait - 10ms);
        test::settle();
        EXPECT_EQ(f.standIn.posts(), before) << "too early at " << wait.count();
        f.clock.advance(10ms);
        ASSERT_TRUE(f.postsArrive(before + 1)) << wait.count();
        // A post that has arrived is not yet an answer the sender has handled. A new timer or an
        // empty queue shows that it has; without this wait the next round could move the clock
        // before its timer exists.
        test::spinUntil([&] { return sender->timerPending() || sender->queued() == 0; }, 10s);
    }
    // The fourth post is answered 200: the queue is empty and the count starts again.
    EXPECT_EQ(sender->queued(), 0u);
    EXPECT_EQ(sender->consecutiveFailures(), 0);
    EXPECT_FALSE(sender->timerPending());
}

TEST(PostHogApiProvider, AHangingPostEndsAfterFifteenSecondsAndKeepsItsEvents)
{
    SenderFixture f;
    auto sender = f.sender();
    sender->enqueue(event(1));
    f.standIn.server().enqueue({200, true});
    Future<void> flushing = sender->flush();
    // The post has to be on its way before time moves, so that the 14.9 s and the last 0.1 s both
    // count towards its limit.
    ASSERT_TRUE(f.postsArrive(1));
    f.clock.advance(14900ms);
    test::settle();
    EXPECT_FALSE(flushing.isReady());
    f.clock.advance(100ms);
    test::await(flushing);
    EXPECT_EQ(sender->queued(), 1u);
    EXPECT_EQ(sender->consecutiveFailures(), 1);
    EXPECT_TRUE(sender->timerPending());
    f.standIn.server().releaseHeld();
}

TEST(PostHogApiProvider, ConcurrentFlushesShareOneSend)
{
    SenderFixture f;
    auto sender = f.sender();
    sender->enqueue(event(1));
    Future<void> first = sender->flush();
    Future<void> second = sender->flush();
    // A flush called while another is running returns that one's future instead of starting a
    // second send.
    EXPECT_TRUE(first.sameAs(second));
    test::await(second);
    EXPECT_EQ(f.standIn.posts(), 1u);
}

TEST(PostHogApiProvider, TheQueueIsKeptAcrossARestartAndBounded)
{
    SenderFixture f;
    QTemporaryDir folder;
    // The "analytics" folder does not exist yet in the fresh temporary folder, so the sender has
    // to create it.
    const QString file = folder.filePath("analytics/queue.jsonl");
    {
        auto sender = f.sender(file, 3);
        for (int i = 0; i < 5; ++i)
            sender->enqueue(event(i));
        // With room for three, the oldest events make way: of e0 to e4, the events e2, e3 and e4
        // stay. The block then ends the first sender before the second one reads the file.
        EXPECT_EQ(sender->queued(), 3u);
    }
    auto again = f.sender(file, 3);
    ASSERT_EQ(again->queued(), 3u);
    test::await(again->flush());
    const auto events = f.standIn.events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "e2");
    EXPECT_EQ(events[2]["event"], "e4");
    // What was sent is gone from the file too.
    EXPECT_EQ(f.sender(file, 3)->queued(), 0u);
}

TEST(PostHogApiProvider, WithoutAKeyNothingIsSent)
{
    SenderFixture f;
    PostHogApiPorts ports;
    ports.post = httpBatchPost();
    auto sender = std::make_shared<PostHogApiProvider>(f.standIn.url(), QString(), std::move(ports));
    // The start reports false without a key, yet enqueue() and flush() may still be called and the
    // flush completes.
    EXPECT_FALSE(test::await(sender->initialize()));
    sender->enqueue(event(1));
    test::await(sender->flush());
    EXPECT_EQ(f.standIn.posts(), 0u);
}

TEST(PostHogApiProvider, RetriesGrowByTenSecondsUpToTwoMinutesAndTooManyRequestsIsRetried)
{
    async::FakeClock clock;
    std::size_t calls = 0;
    PostHogApiPorts ports;
    ports.post = [&](const QUrl&, const QByteArray&, std::chrono::milliseconds) {
        ++calls;
        // The count is raised before the answer is chosen, so the first call gets 429 and the
        // later ones status 0. The answer is ready at once, so no settling is needed after the
        // clock moves.
        return Future<PostAnswer>::ready(calls == 1 ? PostAnswer{429, {}} : PostAnswer{0, "refused"});
    };
    auto sender = std::make_shared<PostHogApiProvider>("http://127.0.0.1:1", "k", std::move(ports));
    test::await(sender->initialize());
    sender->enqueue(event(1));
    test::await(sender->flush());
    EXPECT_EQ(sender->consecutiveFailures(), 1);
    // Each retry fails (no answer): it comes 10 s times the failures after, at most 120 s.
    for (int failures = 1; failures <= 14; ++failures) {
        // The delay grows from 10 s after one failure to 120 s after twelve. Rounds 13 and 14
        // would give 130 s and 140 s and check that the limit holds.
        const auto wait = std::min<std::chrono::milliseconds>(10s * failures, 120s);
        const std::size_t before = calls;
        clock.advance(wait - 1ms);
        EXPECT_EQ(calls, before) << failures;
        clock.advance(1ms);
        EXPECT_EQ(calls, before + 1) << failures;
    }
    // After 15 failed calls, the flush and 14 retries, the event is still queued: failures of this
    // kind do not use it up.
    EXPECT_EQ(sender->queued(), 1u);
}
