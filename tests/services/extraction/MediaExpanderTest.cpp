// Reading a chunk's media ahead of the model, six at a time behind the gate.
#include "core/async/Clock.h"
#include "core/async/Scheduler.h"
#include "services/extraction/runner/MediaExpander.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::test {
namespace media_expander_test {

using chat::ChatContentType;
using chat::ChatEvent;
using extraction::CachingMediaReader;
using extraction::MediaExpander;
using extraction::MediaReadings;
using std::chrono::milliseconds;

// Unless a URL is given, it is built from the id, so events with different ids have different
// media and fall into separate groups. Passing the same URL makes them share one.
ChatEvent media(const QString& id, ChatContentType type, std::optional<QString> url = {},
                std::optional<QString> mime = {})
{
    ChatEvent::Fields f = message({.id = id, .type = type, .mime = mime, .fileName = QStringLiteral("f")}).fields();
    f.mediaUrl = url ? url : std::optional<QString>(QStringLiteral("mxc://x/") + id);
    return ChatEvent(f);
}

//! Reads that wait until the test answers them, in the order they were asked.
struct PendingReads
{
    std::vector<QString> started;
    // Keyed by event id; the entry is created when the read is asked for, and completing it
    // answers that read.
    std::map<QString, Completer<QString>> pending;

    CachingMediaReader::Read call()
    {
        // Captures this, so the object must stay in place for as long as a reader made from it is
        // used.
        return [this](const ChatEvent& event) {
            started.push_back(event.id());
            return pending[event.id()].future();
        };
    }
    // One function serves as all three reads, so started holds a single order across images, voice
    // notes and documents.
    CachingMediaReader reader() { return CachingMediaReader(call(), call(), call()); }
    // at() throws for an id whose read has not started, so a test cannot answer a read too early
    // by mistake.
    void answer(const QString& id, const QString& text) { pending.at(id).complete(text); }
    void fail(const QString& id) { pending.at(id).completeError(std::runtime_error("download failed")); }
};

struct MediaExpanderTest : ::testing::Test
{
    async::FakeClock clock;
    PendingReads reads;
    // Initialised from reads and calling back into it, so it must be declared after it.
    CachingMediaReader reader = reads.reader();
    async::ConcurrencyGate gate{MediaExpander::kConcurrentReads};
    bool stop = false;

    Future<MediaReadings> expand(const std::vector<ChatEvent>& events, collection::MediaPolicy policy = {})
    {
        // The stop is asked for through the lambda, so a test can raise the flag while the reads
        // are under way.
        return MediaExpander::expand(reader, events, gate, [this] { return stop; }, policy);
    }
    // Runs the steps already posted without moving time; polls and limits pass only through
    // clock.advance().
    void settle() { async::Scheduler::drain(); }
};

TEST_F(MediaExpanderTest, NothingReadableStartsNoRead)
{
    const std::vector<ChatEvent> events{message({.id = QStringLiteral("$t"), .text = QStringLiteral("hi")}),
                                        media(QStringLiteral("$v"), ChatContentType::video),
                                        media(QStringLiteral("$i"), ChatContentType::image)};
    // With every policy flag off, the image is no more readable than the text message. The future
    // must still complete, with an empty result, although no read will ever finish it.
    Future<MediaReadings> none = expand(events, {false, false, false});
    settle();
    ASSERT_TRUE(none.isReady());
    EXPECT_EQ(none.result(), MediaReadings{});
    EXPECT_TRUE(reads.started.empty());
}

TEST_F(MediaExpanderTest, GroupsByMediaUrlUnderThePolicyAndNeverReadsCards)
{
    const QString same = QStringLiteral("mxc://x/shared");
    const std::vector<ChatEvent> events{
        media(QStringLiteral("$a"), ChatContentType::image, same),
        media(QStringLiteral("$doc"), ChatContentType::file, {}, QStringLiteral("application/pdf")),
        media(QStringLiteral("$card"), ChatContentType::file, {}, QStringLiteral("text/vcard")),
        media(QStringLiteral("$b"), ChatContentType::image, same),
        media(QStringLiteral("$voice"), ChatContentType::audio),
        media(QStringLiteral("$c"), ChatContentType::image, same),
    };
    // The third flag is the one for documents, so the PDF is left out here. Groups come in the
    // order of their first event, and events inside a group keep their own order.
    const auto groups = MediaExpander::groupReadable(events, {true, true, false});
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, same);
    EXPECT_EQ(idsOf(groups[0].second), (std::vector<QString>{"$a", "$b", "$c"}));
    EXPECT_EQ(idsOf(groups[1].second), (std::vector<QString>{"$voice"}));
    // Under the default policy the groups are the shared image, the PDF and the voice note: three.
    EXPECT_EQ(MediaExpander::groupReadable(events, {}).size(), 3u) << "the card stays out with documents allowed";

    Future<MediaReadings> readings = expand(events, {true, true, false});
    settle();
    // One read per group, made with its first event; its text is then given to $b and $c as well.
    EXPECT_EQ(reads.started, (std::vector<QString>{"$a", "$voice"}));
    reads.answer(QStringLiteral("$a"), QStringLiteral("A red bicycle."));
    reads.fail(QStringLiteral("$voice"));
    settle();
    ASSERT_TRUE(readings.isReady());
    const MediaReadings got = readings.result();
    EXPECT_EQ(got.texts, (std::map<QString, QString>{{"$a", "A red bicycle."}, {"$b", "A red bicycle."}, {"$c", "A red bicycle."}}));
    EXPECT_EQ(got.unread, 1) << "the failure sentence is not cached and counts as unread";
    // Nothing was cached for the failed read, so a later run can try it again.
    EXPECT_EQ(reader.cached(QStringLiteral("$voice")), std::nullopt);
}

TEST_F(MediaExpanderTest, TenGroupsRunSixAtATimeInOrder)
{
    std::vector<ChatEvent> events;
    // Ten ids give ten URLs and so ten groups, four more than the gate lets run.
    for (int i = 0; i < 10; ++i)
        events.push_back(media(QStringLiteral("$%1").arg(i), ChatContentType::image));
    Future<MediaReadings> readings = expand(events);
    settle();
    EXPECT_EQ(reads.started, (std::vector<QString>{"$0", "$1", "$2", "$3", "$4", "$5"}));
    EXPECT_EQ(gate.running(), 6u);
    reads.answer(QStringLiteral("$3"), QStringLiteral("three"));
    settle();
    EXPECT_EQ(reads.started.size(), 7u);
    EXPECT_EQ(reads.started.back(), QStringLiteral("$6")) << "the freed slot goes to the oldest waiter";
    EXPECT_EQ(gate.running(), 6u);
    // Six answers free six places, but only $7, $8 and $9 are still waiting to take them.
    for (const char* id : {"$0", "$1", "$2", "$4", "$5", "$6"})
        reads.answer(QString::fromUtf8(id), QStringLiteral("r"));
    settle();
    EXPECT_EQ(reads.started, (std::vector<QString>{"$0", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9"}));
    for (const char* id : {"$7", "$8", "$9"})
        reads.answer(QString::fromUtf8(id), QStringLiteral("r"));
    settle();
    ASSERT_TRUE(readings.isReady());
    EXPECT_EQ(readings.result().texts.size(), 10u);
    // Every place was given back, so the gate could serve the next chunk in full.
    EXPECT_EQ(gate.running(), 0u);
}

TEST_F(MediaExpanderTest, AStopReturnsTheReadingsSoFarAndLaterOnesGoOnlyToTheCache)
{
    std::vector<ChatEvent> events;
    for (int i = 0; i < 8; ++i)
        events.push_back(media(QStringLiteral("$%1").arg(i), ChatContentType::image));
    Future<MediaReadings> readings = expand(events);
    settle();
    reads.answer(QStringLiteral("$0"), QStringLiteral("zero"));
    settle();
    // $0 is done, $1 to $6 are running and $7 waits for a place.
    ASSERT_EQ(reads.started.size(), 7u);
    // Raising the flag does nothing by itself; it is looked at when the clock reaches the next
    // poll. The result is then ready although six reads are still open.
    stop = true;
    clock.advance(MediaExpander::kStopPoll);
    settle();
    ASSERT_TRUE(readings.isReady()) << "noticed within one poll";
    // Kept as a copy, to show below that late answers do not change a result already handed out.
    const MediaReadings got = readings.result();
    EXPECT_EQ(got.texts, (std::map<QString, QString>{{"$0", "zero"}}));

    // A read still running finishes into the cache only; the queued one never starts.
    reads.answer(QStringLiteral("$1"), QStringLiteral("one"));
    for (const char* id : {"$2", "$3", "$4", "$5", "$6"})
        reads.answer(QString::fromUtf8(id), QStringLiteral("r"));
    settle();
    // The late text is not lost: another run finds it in the cache without a new read.
    EXPECT_EQ(reader.cached(QStringLiteral("$1")), QStringLiteral("one"));
    EXPECT_EQ(readings.result(), got);
    EXPECT_EQ(reads.started.size(), 7u) << "$7 found the stop and did nothing";
    EXPECT_EQ(gate.running(), 0u);
}

TEST_F(MediaExpanderTest, AReadThatOutlastsTheLimitCountsAsUnread)
{
    Future<MediaReadings> readings = expand({media(QStringLiteral("$slow"), ChatContentType::audio)});
    settle();
    // One millisecond short of the limit the read is still waited for; the next one ends the wait,
    // although the read itself was never answered.
    clock.advance(MediaExpander::kReadLimit - milliseconds(1));
    settle();
    EXPECT_FALSE(readings.isReady());
    clock.advance(milliseconds(1));
    settle();
    ASSERT_TRUE(readings.isReady());
    EXPECT_EQ(readings.result().unread, 1);
    EXPECT_TRUE(readings.result().texts.empty());
}

TEST(ConcurrencyGateOrder, TenTasksWithAThrowKeepTheLimitAndTheirOrder)
{
    async::ConcurrencyGate gate(6);
    std::vector<int> started;
    std::map<int, Completer<int>> pending;
    std::vector<Future<int>> results;
    // i is captured by value because the tasks run after the loop has moved on; the rest is
    // captured by reference and outlives them.
    for (int i = 0; i < 10; ++i)
        results.push_back(gate.run<int>([&, i]() -> Future<int> {
            // Noted before the throw, so task 2 appears among the started ones although it never
            // gives a future.
            started.push_back(i);
            if (i == 2)
                throw std::runtime_error("task 2 broke");
            return pending[i].future();
        }));
    EXPECT_TRUE(started.empty()) << "a task starts in a posted step, never inside its caller's turn";
    EXPECT_EQ(gate.running(), 6u) << "six places are taken at once";
    EXPECT_EQ(gate.waiting(), 4u);
    async::Scheduler::drain();
    // The throwing task freed its slot at once: six run, the seventh started in its place.
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(gate.running(), 6u);
    EXPECT_EQ(gate.waiting(), 3u);
    ASSERT_TRUE(results[2].isReady());
    // The exception reaches the caller through the task's own future and does not disturb the
    // others.
    EXPECT_TRUE(results[2].hasError());
    // Completing 5 hands its place to 7, but 7 begins only at the next drain.
    pending[5].complete(5);
    EXPECT_EQ(started.back(), 6) << "the freed place is handed over in a later step";
    async::Scheduler::drain();
    EXPECT_EQ(started.back(), 7);
    EXPECT_EQ(gate.running(), 6u) << "a handed-over place never lets a seventh run";
    // These are the six tasks running now: 2 threw and 5 is complete. Finishing them leaves just 8
    // and 9 to start.
    for (int i : {0, 1, 3, 4, 6, 7})
        pending[i].complete(i);
    async::Scheduler::drain();
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    pending[8].complete(8);
    pending[9].complete(9);
    async::Scheduler::drain();
    EXPECT_EQ(gate.running(), 0u);
    EXPECT_EQ(results[9].result(), 9);
}

} // namespace media_expander_test
} // namespace pellum::test
