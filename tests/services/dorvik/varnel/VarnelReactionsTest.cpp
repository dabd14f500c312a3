// Ratings, context chats, attached messages and sending a record into a chat, over the
// reactions' own ports.
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "services/dorvik/agents/RecordSearch.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmToolCall.h"
#include "services/dorvik/varnel/VarnelReactions.h"
#include "services/files/models/RemoteFile.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/services/dorvik/varnel/VarnelFixtures.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

namespace pellum::dorvik::varnel::test {
namespace varnel_reactions_test {

using ::pellum::test::await;
using ::pellum::test::settle;

// Drives VarnelReactions through lambdas and recorders in place of real services, and checks what
// comes out at its ports. The fixture starts with one conversation whose answer carries trace-1.
// The ports write back into the fixture: sent lists what reached a chat, notified counts change
// notices and analytics keeps the tracked events. Consent and the share ports are copied when
// made() runs, so a test sets them first. The active and captions flags are read at the moment of
// a call and can be flipped on a living object.
chat::ChatRoom room(const QString& id)
{
    chat::ChatRoom::Fields fields;
    fields.name = id;
    return chat::ChatRoom(id, fields);
}

// Attached messages are told apart by the id alone, so tests vary the content freely under one id.
chat::ChatEvent event(const char* id, const char* content)
{
    chat::ChatEvent::Fields fields;
    fields.id = QString::fromLatin1(id);
    fields.content = QString::fromLatin1(content);
    return chat::ChatEvent(fields);
}

// The ports hold a pointer to the fixture, so a reactions object must not outlive it. The tests
// keep it as a local of the test body, which ends before the fixture does.
class VarnelReactionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conversation = DorvikLlmConversation::withSystemPrompt("system");
        conversation->addMessage(DorvikLlmMessage::user("hi"));
        DorvikLlmMessage::AssistantParts parts;
        parts.content = "hello";
        auto answer = DorvikLlmMessage::assistant(std::move(parts));
        // Ratings and lastAnswerTraceId find the answer by this id, so an answer without it could
        // not be rated in these tests.
        answer->traceId = "trace-1";
        conversation->addMessage(answer);

        // Reads captions at the time of the send, so one reactions object can be tested with and
        // without caption support.
        share.supportsCaption = [this](const QString&, const QString&) { return Future<bool>::ready(captions); };
        // The caption is written in brackets, so a file sent without one still shows as "[]".
        // Files and texts share the one list, which lets a test check their order as well.
        share.sendAttachment = [this](const QString& roomId, const QString& path, const QString& caption) {
            sent.push_back("file " + roomId.toStdString() + " " + path.toStdString() + " [" + caption.toStdString() + "]");
            return Future<void>::ready();
        };
        share.sendText = [this](const QString& roomId, const QString& text) {
            sent.push_back("text " + roomId.toStdString() + " " + text.toStdString());
            return Future<void>::ready();
        };
    }
    // Runs while the fixture's fields still exist, because a late callback would write into them
    // through the ports.
    void TearDown() override { settle(); }

    // Builds the object from the fixture as it stands now. Changing consent or share afterwards
    // does not reach an object already made, so call this again after such a change.
    std::unique_ptr<VarnelReactions> made()
    {
        return std::make_unique<VarnelReactions>(VarnelReactionsPorts{
            .conversation = [this] { return active ? conversation : nullptr; },
            .turnCount = [] { return 1; },
            .notify = [this] { ++notified; },
            .analytics = analytics,
            .analyticsConsent = consent,
            .share = share,
        });
    }

    // The download answers with "/local/" before the storage path, so a sent "/local/a.jpg" proves
    // that the downloaded copy was sent and not the storage path. The lambda keeps the bare
    // pointer, so pass a string literal.
    static VarnelShareFile file(const char* path)
    {
        return {QString::fromLatin1(path), [path] {
                    return Future<std::optional<QString>>::ready(QStringLiteral("/local/") + QString::fromLatin1(path));
                }};
    }

    // Gives the message of the failed share, or an empty string when the share went through. A
    // search in the empty string finds nothing, so an unexpected success fails the check too. The
    // call itself is inside the try, so it makes no difference whether the error is thrown at once
    // or comes through the future.
    std::string failure(VarnelReactions& reactions, VarnelShareRecord record)
    {
        try {
            await(reactions.shareRecordToRoom(std::move(record), QStringLiteral("!a")));
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    ConversationPtr conversation;
    bool active = true;
    int notified = 0;
    std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
    // May also be set to null, which stands for a consent port that was not given.
    std::function<bool()> consent = [] { return true; };
    VarnelSharePorts share;
    bool captions = true;
    std::vector<std::string> sent;
};

TEST_F(VarnelReactionsTest, RatingsAreTrackedWithTheirChangeReasonAndCutFeedback)
{
    auto reactions = made();
    // The arguments are the trace id, the free text, the reason and whether the answer was good.
    // This is the first rating of the trace, so it counts as no change and carries no reason.
    reactions->rateAnswer("trace-1", std::nullopt, std::nullopt, true);
    // Turns the earlier "up" into "down", hence is_change. No reason is given, and a bad rating
    // then reports "none" instead of leaving the field out.
    reactions->rateAnswer("trace-1", QString(600, QLatin1Char('a')), std::nullopt, false);
    reactions->rateAnswer("trace-1", std::nullopt, QStringLiteral("incorrect"), false);
    const auto rated = analytics->named("ai_response_rated");
    ASSERT_EQ(rated.size(), 3u);
    EXPECT_EQ(rated[0]["rating"], "up");
    EXPECT_FALSE(rated[0].contains("reason"));
    EXPECT_EQ(rated[0]["is_change"], false);
    EXPECT_EQ(rated[0]["rated_kind"], "text");
    EXPECT_EQ(rated[0]["turn_count"], 1);
    EXPECT_EQ(rated[1]["is_change"], true);
    EXPECT_EQ(rated[1]["reason"], "none");
    EXPECT_EQ(rated[1]["feedback_text"].get<std::string>().size(), 500u);
    EXPECT_EQ(rated[2]["reason"], "incorrect");
    EXPECT_EQ(rated[2]["$ai_trace_id"], "trace-1");
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(reactions->ratingOf("trace-1"), std::optional<QString>(QStringLiteral("down")));
    EXPECT_EQ(reactions->lastAnswerTraceId(), std::optional<std::string>("trace-1"));
    // A character of two UTF-16 units across the 500th unit is left out whole, never halved.
    reactions->rateAnswer("trace-1", QString(499, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80" "b"),
                          std::nullopt, false);
    // 499 letters and the two-unit character make 501 units, so a cut at 500 would fall inside the
    // pair. The text therefore stops at 499, and the b behind it goes as well.
    EXPECT_EQ(analytics->named("ai_response_rated").back()["feedback_text"], std::string(499, 'a'));

    reactions->resetConversation();
    EXPECT_FALSE(reactions->ratingOf("trace-1")) << "a new conversation forgets the ratings";
    // From here the conversation port answers null, so the rating below must neither be stored nor
    // crash.
    active = false;
    reactions->rateAnswer("trace-1", std::nullopt, std::nullopt, true);
    EXPECT_FALSE(reactions->ratingOf("trace-1")) << "nothing is rated while the controller is not active";
    EXPECT_FALSE(reactions->lastAnswerTraceId());
}

TEST_F(VarnelReactionsTest, TheFreeTextOfARatingGoesOnlyWhileAnalyticsMayKeepIt)
{
    bool given = false;
    // A port that is missing counts the same as a port that answers no. The second case holds
    // given by reference, so its answer can change later in the test.
    const std::vector<std::pair<const char*, std::function<bool()>>> cases{
        {"no consent port", nullptr},
        {"consent not given", [&given] { return given; }},
    };
    for (const auto& [name, port] : cases) {
        SCOPED_TRACE(name);
        consent = port;
        // The recorder is shared by both cases, so it is emptied to let the count of one hold for
        // each.
        analytics->events.clear();
        auto reactions = made();
        reactions->rateAnswer("trace-1", QStringLiteral("The totals are wrong"), QStringLiteral("something_else"), false);
        const auto rated = analytics->named("ai_response_rated");
        ASSERT_EQ(rated.size(), 1u);
        EXPECT_EQ(rated[0]["reason"], "something_else") << "the reason is kept";
        EXPECT_FALSE(rated[0].contains("feedback_text")) << "the user's words are withheld";
        EXPECT_EQ(reactions->ratingOf("trace-1"), std::optional<QString>(QStringLiteral("down")));
    }
    // The consent field still holds the second case's lambda after the loop, so this one flag
    // turns the consent to yes.
    given = true;
    auto reactions = made();
    reactions->rateAnswer("trace-1", QStringLiteral("The totals are wrong"), QStringLiteral("something_else"), false);
    EXPECT_EQ(analytics->named("ai_response_rated").back()["feedback_text"], "The totals are wrong")
        << "the consent is asked at each rating";
}

TEST_F(VarnelReactionsTest, ASearchIsTracedToTheFirstAnswerWhoseCallGaveIt)
{
    // Builds a new search at each call, with nothing but the id different. The lookups below must
    // therefore match by the id, not by being the same object.
    const auto searchCalled = [](const char* id) {
        return RecordSearch::notSearched(nullptr, nullptr, ordersCollection(), "all", {}, id);
    };
    const auto answerWith = [](const char* trace, std::vector<std::any> results) {
        auto calls = std::make_shared<ToolCallList>();
        for (std::any& result : results) {
            // The list size before the push gives the call ids c0, c1 and so on within one answer.
            auto call = std::make_shared<DorvikLlmToolCall>("c" + std::to_string(calls->size()), "search_records", "{}");
            call->status = DorvikLlmToolCallStatus::success;
            call->result = std::move(result);
            calls->push_back(call);
        }
        DorvikLlmMessage::AssistantParts parts;
        parts.toolCalls = calls;
        auto message = DorvikLlmMessage::assistant(std::move(parts));
        message->traceId = trace;
        return message;
    };
    // The plain string comes before the search, so the lookup has to pass over a result of another
    // type. s1 is then given by both answers, and s2 by the later one alone.
    conversation->addMessage(answerWith("trace-2", {std::string("text"), searchCalled("s1")}));
    conversation->addMessage(answerWith("trace-3", {searchCalled("s1"), searchCalled("s2")}));
    auto reactions = made();

    EXPECT_EQ(reactions->traceOfResult(searchCalled("s1")), std::optional<std::string>("trace-2"))
        << "the first answer that gave it, past a call with another result";
    EXPECT_EQ(reactions->traceOfResult(searchCalled("s2")), std::optional<std::string>("trace-3"));
    EXPECT_FALSE(reactions->traceOfResult(searchCalled("s9"))) << "no call gave it";
    active = false;
    EXPECT_FALSE(reactions->traceOfResult(searchCalled("s1"))) << "the controller is not active";
}

TEST_F(VarnelReactionsTest, ContextChatsKeepTheirFirstPlaceAndOnlyAChangeNotifies)
{
    auto reactions = made();
    reactions->setContextRooms({room(QStringLiteral("!a")), room(QStringLiteral("!b")), room(QStringLiteral("!a"))});
    ASSERT_EQ(reactions->contextRooms().size(), 2u) << "a room given twice keeps its first place";
    EXPECT_EQ(reactions->contextRooms()[0].id(), QStringLiteral("!a"));
    // Taken after the rooms are set, so the checks below do not depend on how often setting them
    // notified.
    const int before = notified;
    reactions->removeContextRoom(QStringLiteral("!none"));
    EXPECT_EQ(notified, before) << "removing a chat that is not there notifies nobody";
    reactions->removeContextRoom(QStringLiteral("!a"));
    EXPECT_EQ(notified, before + 1);
    reactions->clearContextRooms();
    // The list is already empty here. Together with the removal of !a, the two clears must add up
    // to two notices, not three.
    reactions->clearContextRooms();
    EXPECT_TRUE(reactions->contextRooms().empty());
    EXPECT_EQ(notified, before + 2) << "clearing nothing notifies nobody";
}

TEST_F(VarnelReactionsTest, AttachedMessagesKeepOnePlaceAndRemovalNotifies)
{
    auto reactions = made();
    reactions->attachEvents({event("$1", "one"), event("$2", "two"), event("$1", "one again")});
    ASSERT_EQ(reactions->attachedEvents().size(), 2u);
    EXPECT_EQ(reactions->attachedEvents()[0]->content(), QStringLiteral("one again")) << "keeps its place, takes the newer value";
    const int before = notified;
    // The content is blank on purpose: the message is still found and removed by its id.
    reactions->removeEvents({event("$1", "")});
    ASSERT_EQ(reactions->attachedEvents().size(), 1u);
    EXPECT_EQ(notified, before + 1);
    reactions->clearAllEvents();
    EXPECT_TRUE(reactions->attachedEvents().empty());
}

TEST_F(VarnelReactionsTest, FilesAndTextGoByTheRoomsCaptionSupport)
{
    auto reactions = made();
    // The text has spaces around it, and the expected sends show it trimmed both as a caption and
    // as a message of its own.
    VarnelShareRecord record{QStringLiteral("r1"), true, QStringLiteral(" Loft, 900 "), {file("a.jpg")}};
    await(reactions->shareRecordToRoom(record, QStringLiteral("!a")));
    EXPECT_EQ(sent, std::vector<std::string>{"file !a /local/a.jpg [Loft, 900]"});
    sent.clear();
    // Without caption support the file goes first with an empty caption, and the text follows as
    // its own message.
    captions = false;
    await(reactions->shareRecordToRoom(record, QStringLiteral("!a")));
    EXPECT_EQ(sent, (std::vector<std::string>{"file !a /local/a.jpg []", "text !a Loft, 900"}));
    sent.clear();
    captions = true;
    // With two files the text is sent once, after both, even though the room takes captions again.
    record.files.push_back(file("b.pdf"));
    await(reactions->shareRecordToRoom(record, QStringLiteral("!a")));
    EXPECT_EQ(sent, (std::vector<std::string>{"file !a /local/a.jpg []", "file !a /local/b.pdf []", "text !a Loft, 900"}));
}

TEST_F(VarnelReactionsTest, NothingIsSentWhenTheRecordCannotBeShared)
{
    auto reactions = made();
    EXPECT_NE(failure(*reactions, {QStringLiteral("r1"), false, QStringLiteral("x"), {}}).find("Record r1 is not reviewed yet"),
              std::string::npos);
    // Text of spaces alone counts as empty, and there are no files, so nothing is left to send.
    EXPECT_NE(failure(*reactions, {QStringLiteral("r2"), true, QStringLiteral("  "), {}}).find("Record r2 has nothing to share"),
              std::string::npos);
    VarnelShareFile missing{QStringLiteral("org/c/r3/gone.jpg"),
                            [] { return Future<std::optional<QString>>::ready(std::nullopt); }};
    // a.jpg comes first and can be downloaded, yet sent stays empty below. All downloads must
    // succeed before the first file goes out, or a chat would receive half a record.
    EXPECT_NE(failure(*reactions, {QStringLiteral("r3"), true, QStringLiteral("x"), {file("a.jpg"), missing}})
                  .find("Could not download org/c/r3/gone.jpg"),
              std::string::npos);

    // A storage path from a record row that climbs out of the storage folder is never fetched.
    files::RemoteFile climbing;
    climbing.name = QStringLiteral("passwd");
    climbing.path = QStringLiteral("org/../../../etc/passwd");
    // Shows first that the location check itself refuses the path. The share below then has to
    // turn that refusal into the usual download message.
    EXPECT_THROW(files::RemoteFile::checkLocation(climbing.bucket, climbing.path), ArgumentError);
    EXPECT_NE(failure(*reactions, {QStringLiteral("r4"), true, QStringLiteral("x"), {varnelShareFileOf(climbing, {})}})
                  .find("Could not download org/../../../etc/passwd"),
              std::string::npos);
    EXPECT_TRUE(sent.empty());

    // Leaves the share functions unset. The object is made anew because the earlier one holds its
    // own copy of the ports.
    share = {};
    EXPECT_NE(failure(*made(), {QStringLiteral("r5"), true, QStringLiteral("x"), {}}).find("Records cannot be sent to chats here"),
              std::string::npos);
}

TEST_F(VarnelReactionsTest, ADownloadThatHangsTimesOut)
{
    auto reactions = made();
    // Created before the share starts, so that the time limit of the download runs on this clock
    // and the test does not wait 15 real seconds.
    async::FakeClock clock;
    // Nobody completes this, so the share can end through the time limit alone.
    auto never = std::make_shared<Completer<std::optional<QString>>>();
    VarnelShareFile slow{QStringLiteral("org/c/r5/slow.jpg"), [never] { return never->future(); }};
    Future<void> sharing =
        reactions->shareRecordToRoom({QStringLiteral("r5"), true, QStringLiteral("x"), {slow}}, QStringLiteral("!a"));
    // Stops one millisecond short of the limit; the next advance brings the total to 15000 ms.
    clock.advance(std::chrono::milliseconds(14999));
    EXPECT_FALSE(sharing.isReady()) << "a download may take up to 15 s";
    clock.advance(std::chrono::milliseconds(1));
    // Lets the expired limit travel through the chained futures before the result is looked at.
    settle();
    ASSERT_TRUE(sharing.isReady());
    EXPECT_TRUE(sharing.hasError());
    EXPECT_NE(errorText(sharing.error()).find("Could not download org/c/r5/slow.jpg"), std::string::npos);
    EXPECT_TRUE(sent.empty());
}

TEST_F(VarnelReactionsTest, ARequiredPortLeftUnsetFailsTheConstruction)
{
    // Default ports hold no functions, and the constructor must refuse them at once instead of
    // failing at a later call.
    EXPECT_THROW(VarnelReactions(VarnelReactionsPorts{}), ArgumentError);
}

} // namespace varnel_reactions_test
} // namespace pellum::dorvik::varnel::test
