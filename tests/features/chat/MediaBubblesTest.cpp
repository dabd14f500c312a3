// The media bubbles' rules and states: display and sticker sizes, the album grid, captions,
// coordinates, save names, the audio resolution, the file download and the contact card.
#include "core/async/Clock.h"
#include "features/chat/message_views/AudioMessageState.h"
#include "features/chat/message_views/ContactCardState.h"
#include "features/chat/message_views/FileMessageState.h"
#include "features/chat/message_views/MediaBubbleRules.h"
#include "features/chat/message_views/MessageMediaAccess.h"
#include "features/chat/message_views/MessageViewUsage.h"
#include "features/chat/presentation/ChatUsage.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/files/service/FileDialogs.h"
#include "tests/features/chat/ChatTestTexts.h"
#include "tests/features/chat/ChatWindowFakes.h"
#include "tests/features/chat/FakeSaveDialogs.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

using namespace pellum;
using namespace pellum::test;
namespace rules = pellum::chatui::MediaBubbleRules;

namespace {

using Size = std::optional<std::int64_t>;

// Builds on the shared message() helper and swaps in the media fields. Passing std::nullopt as uri
// gives an event without a content address, which is different from leaving the argument out.
chat::ChatEvent mediaEvent(const QString& id, chat::ChatContentType type, const QJsonObject& info,
                           std::optional<QString> uri = QStringLiteral("mxc://x.org/abc"), const QString& sender = kAnn)
{
    auto f = message(id, 0, sender).fields();
    f.contentType = type;
    f.mediaUrl = std::move(uri);
    // The info object is made from the JSON according to the type, so the same keys can be read
    // differently for audio, files and locations.
    f.mediaInfo = chat::ChatMediaInfo::forContentType(type, info);
    f.content = QStringLiteral("caption of ") + id;
    return chat::ChatEvent(std::move(f));
}

//! \a e with its address (none: no address) and send status replaced, and \a content when given.
chat::ChatEvent withFields(const chat::ChatEvent& e, std::optional<QString> uri, chat::ChatSendStatus status,
                           std::optional<QString> content = std::nullopt)
{
    // Events are changed by copying out their fields and building a new event from them, so the
    // one passed in stays as it was and can serve as the base for several variants.
    auto f = e.fields();
    f.mediaUrl = std::move(uri);
    f.sendStatus = status;
    if (content)
        f.content = *content;
    return chat::ChatEvent(std::move(f));
}

//! Media lookups the test answers one by one.
class ScriptedMedia
{
public:
    // One lookup as the test sees it: the bubble holds the future and the test completes the
    // answer whenever the scenario calls for it.
    struct Call
    {
        QString eventId;
        bool cachedOnly = false;
        Completer<std::optional<QString>> answer;
    };

    //! Saves go through \a dialogs (none: a save fails).
    explicit ScriptedMedia(files::FileDialogs* dialogs = nullptr) : m_dialogs(dialogs) {}

    //! What the bubbles given it reach: these calls and updates.
    chatui::MessageMediaAccess access()
    {
        // The lambdas keep a pointer to this object, so a ScriptedMedia has to outlive the states
        // that use its access. The fixtures hold it as a member and the states are locals of the
        // test body.
        chatui::MessageMediaAccess access;
        access.dialogs = m_dialogs;
        // Both kinds of lookup land in the same list; cachedOnly tells a full resolve from a mere
        // look into the cache.
        access.resolve = [this](const chat::ChatEvent& e) { return ask(e, false); };
        access.cached = [this](const chat::ChatEvent& e) { return ask(e, true); };
        // Records the changed event and reports success at once, so a state's update step does not
        // have to be answered by the test.
        access.updateEvent = [this](const chat::ChatEvent&, const chat::ChatEvent& changed) {
            updates.push_back(changed);
            return Future<bool>::ready(true);
        };
        return access;
    }

    chatui::MessageMediaAccess::PathFuture ask(const chat::ChatEvent& e, bool cachedOnly)
    {
        // The call is recorded before any automatic answer, so tests can count lookups in either
        // mode.
        calls.push_back({e.id(), cachedOnly, {}});
        if (autoAnswer)
            calls.back().answer.complete(*autoAnswer);
        return calls.back().answer.future();
    }

    // A deque leaves its elements in place when one is appended, so a lookup started while an
    // answer is being completed does not move that answer's completer.
    std::deque<Call> calls;
    // Two levels with different meanings. An empty outer value leaves the answer to the test; an
    // outer value holding std::nullopt answers at once with "no path"; a string answers at once
    // with that path.
    std::optional<std::optional<QString>> autoAnswer;
    std::vector<chat::ChatEvent> updates;

private:
    files::FileDialogs* m_dialogs;
};

class MediaUsageTest : public ::testing::Test
{
protected:
    int counted(const QString& counter) const
    {
        // Counts the matching lines, not the number at their end. The space after the name keeps a
        // counter whose name merely starts the same from matching.
        return int(usage->lines().filter(QStringLiteral("count ") + counter + u' ').size());
    }

    std::shared_ptr<chat::RecordingChatUsage> usage = std::make_shared<chat::RecordingChatUsage>();
    chat::EnglishChatTexts texts;
};

} // namespace

TEST(MediaBubbleRulesTest, DisplaySizeFollowsTheImageWithinItsLimits)
{
    struct Case
    {
        Size w, h;
        double window;
        QSizeF display, picture;
    };
    // Widths are fitted to 300 first: 720x1280 would be 533 high, which is cut to 400, 40 % of a
    // window of 1000. The picture inside is limited to 300 in height on top of that, hence
    // 300x300. For a window of 100 the 40 % would be 40, so the lower limit of 80 takes over.
    const Case cases[] = {
        {1000, 500, 1000, {300, 150}, {300, 150}},
        {50, 1000, 1000, {80, 400}, {80, 300}},     // width raised to 80, height cut at 40 % of the window
        {std::nullopt, 600, 1000, {300, 225}, {300, 225}}, // unknown: 300 at 4:3
        {0, 0, 1000, {300, 225}, {300, 225}},       // zero counts as unknown
        {720, 1280, 1000, {300, 400}, {300, 300}},
        {400, 400, 100, {300, 80}, {300, 80}},      // the maximum height never falls below 80
    };
    for (const auto& c : cases) {
        // The picture size is worked out from the display size, not from the image's own measures.
        const QSizeF display = rules::displaySize(c.w, c.h, c.window);
        EXPECT_EQ(display, c.display) << c.w.value_or(-1) << "x" << c.h.value_or(-1);
        EXPECT_EQ(rules::pictureSize(display), c.picture);
    }
}

TEST(MediaBubbleRulesTest, VideoIsDrawnBetween80And200High)
{
    // 40 % of 563 is 225.2, so the default height of 225 passes the window limit and it is the
    // video limit that brings it down to 200.
    EXPECT_EQ(rules::videoHeight(rules::displaySize(std::nullopt, std::nullopt, 563)), 200); // 225 clamped
    EXPECT_EQ(rules::videoHeight(rules::displaySize(720, 1280, 1000)), 200);
    // 1000x200 fitted to a width of 300 would be just 60 high and is raised to 80.
    EXPECT_EQ(rules::videoHeight(rules::displaySize(1000, 200, 1000)), 80);
    // The limit of 200 belongs to videoHeight(); the display size of the same video keeps its 400.
    EXPECT_EQ(rules::displaySize(720, 1280, 1000), QSizeF(300, 400));
}

TEST(MediaBubbleRulesTest, StickerSizeIsCappedAt200AndNeverDividesByZero)
{
    struct Case
    {
        Size w, h;
        QSizeF size;
    };
    // Sizes within 200 stay as they are, as 120x60 does. Larger ones shrink by their longer side:
    // 400x100 is halved to 200x50. If either side is missing, zero or negative, no ratio is
    // computed and the sticker is 150x150.
    const Case cases[] = {
        {512, 512, {200, 200}},  {400, 100, {200, 50}},  {100, 400, {50, 200}},
        {120, 60, {120, 60}},    {std::nullopt, 100, {150, 150}}, {100, std::nullopt, {150, 150}},
        {0, 100, {150, 150}},    {100, 0, {150, 150}},   {0, 0, {150, 150}}, {-5, 100, {150, 150}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::stickerSize(c.w, c.h), c.size) << c.w.value_or(-1) << "x" << c.h.value_or(-1);
}

TEST(MediaBubbleRulesTest, AlbumShowsFourCellsWithPlusAndSelectionOverlays)
{
    struct Case
    {
        int count;
        bool selectionMode;
        int selected;
        rules::AlbumFace face;
    };
    // Each face starts with the cells shown and the number of items left over: 7 items give 4 and
    // 3. Then come the "+N" layer, the dimming layer, and the selection counter's flag and text.
    // The counter needs both selection mode and at least one selected item, so {7, true, 0} is
    // dimmed but has an empty text.
    const Case cases[] = {
        {4, false, 0, {4, 0, false, false, false, {}}},
        {5, false, 0, {4, 1, true, false, false, {}}},
        {7, false, 0, {4, 3, true, false, false, {}}},
        // In selection mode the "+N" layer gives way to the dimming layer.
        {7, true, 0, {4, 3, false, true, false, {}}},
        {7, true, 2, {4, 3, false, true, true, QStringLiteral("2/7")}},
        {4, true, 4, {4, 0, false, true, true, QStringLiteral("4/4")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules::albumFace(c.count, c.selectionMode, c.selected), c.face) << c.count << c.selectionMode << c.selected;
}

TEST(MediaBubbleRulesTest, AudioCaptionIsHiddenWhenItReadsLikeAFileName)
{
    const std::optional<QString> name = QStringLiteral("tone.mp3");
    // The first argument is a switch: when it is false, even a caption that would pass the other
    // checks stays hidden.
    EXPECT_FALSE(rules::audioCaptionShown(false, QStringLiteral("Listen"), name));
    EXPECT_FALSE(rules::audioCaptionShown(true, QStringLiteral("tone.mp3"), name));
    // Without a known file name there is nothing to compare with, so this caption is recognised by
    // its own form.
    EXPECT_FALSE(rules::audioCaptionShown(true, QStringLiteral("voice_message_1712345678"), std::nullopt));
    // It differs from the file name tone.mp3, but its ending is enough to hide it.
    EXPECT_FALSE(rules::audioCaptionShown(true, QStringLiteral("recording.ogg"), name));
    EXPECT_TRUE(rules::audioCaptionShown(true, QStringLiteral("Listen to the second verse"), name));
}

TEST(MediaBubbleRulesTest, LocationCoordinatesFallBackToTheGeoUri)
{
    struct Case
    {
        QJsonObject info;
        std::optional<std::pair<double, double>> at;
    };
    // An explicit latitude and longitude win over geo_uri, so the row with both gives 3, 4 and not
    // 1, 2. In a geo URI, what follows the semicolon is ignored and blanks around the numbers are
    // accepted; a missing "geo:", a single number or text instead of numbers gives no position.
    const Case cases[] = {
        {{{"geo_uri", "geo:1.5,2.5;u=10"}}, std::make_pair(1.5, 2.5)},
        {{{"geo_uri", "geo: 48.2 , 16.37 "}}, std::make_pair(48.2, 16.37)},
        {{{"geo_uri", "geo:1.5"}}, std::nullopt},
        {{{"geo_uri", "geo:a,b"}}, std::nullopt},
        {{{"geo_uri", "1.5,2.5"}}, std::nullopt},
        {{{"latitude", 3.0}, {"longitude", 4.0}, {"geo_uri", "geo:1,2"}}, std::make_pair(3.0, 4.0)},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = chat::ChatMediaInfo::forContentType(chat::ChatContentType::location, c.info);
        EXPECT_EQ(rules::coordinates(dynamic_cast<const chat::ChatLocationInfo*>(info.get())), c.at)
            << QJsonDocument(c.info).toJson().toStdString();
    }
    // Callers may pass the result of a failed dynamic_cast straight on: null means no position.
    EXPECT_EQ(rules::coordinates(nullptr), std::nullopt);
}

TEST(MediaBubbleRulesTest, LocationCaptionIsHiddenForAGeoUri)
{
    // Leading blanks do not hide the geo URI from the check.
    EXPECT_FALSE(rules::locationCaptionShown(true, QStringLiteral("  geo:1.5,2.5")));
    // As with audio captions, a false first argument hides any text.
    EXPECT_FALSE(rules::locationCaptionShown(false, QStringLiteral("Café Central")));
    EXPECT_TRUE(rules::locationCaptionShown(true, QStringLiteral("Café Central")));
}

TEST(MediaBubbleRulesTest, SaveNamesAreBaseNamesWithoutControlsOrLeadingDots)
{
    struct Case
    {
        QString name;
        QString file;    //!< as a file attachment
        QString contact; //!< as a card's display name
    };
    // With an ending added, this is long enough that the name has to be cut to kSaveNameLimit.
    const QString longStem(300, u'a');
    // Both kinds of slash separate folders, and just the last part is kept. Leading dots, control
    // characters and the direction mark U+202E are dropped. If nothing is left, as for "..." or
    // blanks, a file becomes "File" and a contact "contact.vcf". A contact gets .vcf added even
    // after another ending, so evil.exe turns into evil.exe.vcf.
    const Case cases[] = {
        {"../../x", "x", "x.vcf"},
        {"a/b", "b", "b.vcf"},
        {"..\\..\\evil.exe", "evil.exe", "evil.exe.vcf"},
        {".hidden", "hidden", "hidden.vcf"},
        {"...", "File", "contact.vcf"},
        {QStringLiteral("re\u0000port\n\r\t.pdf"), "report.pdf", "report.pdf.vcf"},
        {QStringLiteral("bidi\u202Etxt.exe"), "biditxt.exe", "biditxt.exe.vcf"},
        {"", "File", "contact.vcf"},
        {"   ", "File", "contact.vcf"},
        {"Anna Müller", "Anna Müller", "Anna Müller.vcf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rules::fileSaveName(c.name), c.file) << c.name.toStdString();
        EXPECT_EQ(rules::contactSaveName(c.name), c.contact) << c.name.toStdString();
    }
    // The cut has to come out of the stem, since losing the end of the name would lose the file
    // type.
    const QString capped = rules::fileSaveName(longStem + QStringLiteral(".pdf"));
    EXPECT_EQ(capped.size(), rules::kSaveNameLimit);
    EXPECT_TRUE(capped.endsWith(QLatin1String("a.pdf")));
    EXPECT_EQ(rules::contactSaveName(longStem).size(), rules::kSaveNameLimit);
    EXPECT_TRUE(rules::contactSaveName(longStem).endsWith(QLatin1String(".vcf")));
}

TEST(MediaBubbleRulesTest, ContactCardsAreFetchedOnTheirOwnOnlyWhenSmallAndKnown)
{
    EXPECT_EQ(rules::cardFetch(512), rules::CardFetch::automatic);
    // The limit itself still counts as small; one byte more needs a tap, and so does a size nobody
    // stated.
    EXPECT_EQ(rules::cardFetch(rules::kCardAutoLimit), rules::CardFetch::automatic);
    EXPECT_EQ(rules::cardFetch(rules::kCardAutoLimit + 1), rules::CardFetch::onTap);
    EXPECT_EQ(rules::cardFetch(30 * 1024 * 1024), rules::CardFetch::onTap);
    EXPECT_EQ(rules::cardFetch(std::nullopt), rules::CardFetch::onTap);
}

TEST_F(MediaUsageTest, FailuresAreCountedOncePerEventAndDay)
{
    // A fixed date instead of today's, so the test cannot cross midnight between two calls.
    const QDate day(2026, 12, 16);
    chatui::MessageViewUsage counter(usage.get());
    counter.countOncePerDay(chat::ChatUsageCount::mediaLoadFailed, QStringLiteral("$a"), day);
    counter.countOncePerDay(chat::ChatUsageCount::mediaLoadFailed, QStringLiteral("$a"), day);
    counter.countOncePerDay(chat::ChatUsageCount::locationUnavailable, QStringLiteral("$a"), day);
    counter.countOncePerDay(chat::ChatUsageCount::mediaLoadFailed, QStringLiteral("$b"), day);
    counter.countOncePerDay(chat::ChatUsageCount::mediaLoadFailed, QStringLiteral("$a"), day.addDays(1));
    // Of the four mediaLoadFailed calls the second repeats both event and day and is dropped.
    // Event $b and the following day for $a each count anew, which makes 3. locationUnavailable
    // for $a is kept apart from them.
    EXPECT_EQ(counted(QStringLiteral("mediaLoadFailed")), 3);
    EXPECT_EQ(counted(QStringLiteral("locationUnavailable")), 1);
}

// --- audio ---

class AudioMessageStateTest : public MediaUsageTest
{
protected:
    // The default of 40'000 bytes is small enough to be downloaded without a tap. A transaction id
    // marks an event as the echo of a message sent from here.
    chat::ChatEvent audio(const QString& id, std::optional<QString> uri, const QString& sender = kAnn,
                          Size size = 40'000, std::optional<QString> txn = std::nullopt)
    {
        QJsonObject info{{"mimetype", "audio/ogg"}, {"duration", 2000}};
        // An unknown size is a missing key, not a zero.
        if (size)
            info.insert(QStringLiteral("size"), double(*size));
        auto e = mediaEvent(id, chat::ChatContentType::audio, info, std::move(uri), sender);
        auto f = e.fields();
        f.transactionId = std::move(txn);
        return chat::ChatEvent(std::move(f));
    }
    // The 20 seconds are an upper limit for slow machines; the wait ends as soon as done() holds.
    bool settleUntil(const std::function<bool()>& done) { return spinUntil(done, std::chrono::seconds(20)); }

    ScriptedMedia media;
};

TEST_F(AudioMessageStateTest, OwnVoiceNoteGoesFromUploadToLoadingToPlayer)
{
    chatui::AudioMessageState state(media.access(), usage.get());
    auto pending = audio(QStringLiteral("$v"), std::nullopt, kMe, 40'000, QStringLiteral("txn1"));
    pending = withFields(pending, std::nullopt, chat::ChatSendStatus::pending);
    // The flag says that the message is the user's own. Together with the missing address and the
    // pending status it leads to the upload face and not to an error.
    state.setEvent(pending, true);
    EXPECT_EQ(state.face(), QStringLiteral("upload"));
    EXPECT_TRUE(media.calls.empty());

    state.setEvent(withFields(pending, QStringLiteral("pending://txn1"), chat::ChatSendStatus::delivered), true);
    EXPECT_EQ(state.face(), QStringLiteral("loading"));
    EXPECT_TRUE(media.calls.empty()) << "nothing is fetched while the address is still a placeholder";

    state.setEvent(withFields(pending, QStringLiteral("mxc://x.org/v"), chat::ChatSendStatus::delivered), true);
    ASSERT_EQ(media.calls.size(), 1u);
    // The first real address starts a full resolve, since the size is below the tap limit.
    EXPECT_FALSE(media.calls.front().cachedOnly);
    media.calls.front().answer.complete(QStringLiteral("/cache/v.ogg"));
    ASSERT_TRUE(settleUntil([&] { return state.face() == QLatin1String("player"); }));
    EXPECT_EQ(state.localPath(), QStringLiteral("/cache/v.ogg"));
}

TEST_F(AudioMessageStateTest, OwnEchoIsRetriedThreeTimesAfterGrowingPauses)
{
    // The clock is not handed to the state, yet the state's pauses follow its advance(). It is
    // declared first so that it outlives the state.
    async::FakeClock clock;
    chatui::AudioMessageState state(media.access(), usage.get());
    state.setEvent(audio(QStringLiteral("$v"), QStringLiteral("mxc://x.org/v"), kMe, 40'000, QStringLiteral("txn1")), true);
    // Each pause follows a failed lookup, so three retries make four lookups in all, spread over
    // 400 + 800 + 1200 = 2400 ms.
    const int pauses[] = {400, 800, 1200};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(media.calls.size(), std::size_t(i + 1));
        media.calls.back().answer.complete(std::nullopt);
        // The answer is handled asynchronously. Advancing the clock before the retry is registered
        // would move time on before its pause has begun.
        ASSERT_TRUE(settleUntil([&] { return state.retries() == i + 1; }));
        EXPECT_EQ(state.face(), QStringLiteral("loading"));
        // Stopping one millisecond short shows that the retry does not come early; the last
        // millisecond then has to trigger it.
        clock.advance(std::chrono::milliseconds(pauses[i] - 1));
        // Lets queued work run, otherwise an early lookup might simply not have shown up yet.
        settle();
        EXPECT_EQ(media.calls.size(), std::size_t(i + 1)) << "retry " << i + 1 << " came early";
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(settleUntil([&] { return media.calls.size() == std::size_t(i + 2); }));
    }
    media.calls.back().answer.complete(std::nullopt);
    ASSERT_TRUE(settleUntil([&] { return state.face() == QLatin1String("error"); }));
    // The three failures before the last one are not counted, because the user saw the loading
    // face during them.
    EXPECT_EQ(counted(QStringLiteral("mediaLoadFailed")), 1);
    clock.advance(std::chrono::seconds(5));
    settle();
    // One first lookup and three retries; five more seconds must not bring a fifth.
    EXPECT_EQ(media.calls.size(), 4u);
}

TEST_F(AudioMessageStateTest, AnotherUsersAudioFailsAtOnce)
{
    chatui::AudioMessageState state(media.access(), usage.get());
    state.setEvent(audio(QStringLiteral("$a"), QStringLiteral("mxc://x.org/a")), false);
    ASSERT_EQ(media.calls.size(), 1u);
    // Here the lookup ends in an exception instead of an empty answer; for another user's message
    // either must lead to the error face without a retry.
    media.calls.front().answer.completeError(std::make_exception_ptr(RecoverableError("download failed")));
    ASSERT_TRUE(settleUntil([&] { return state.face() == QLatin1String("error"); }));
    EXPECT_EQ(media.calls.size(), 1u);
    EXPECT_EQ(counted(QStringLiteral("mediaLoadFailed")), 1);
}

TEST_F(AudioMessageStateTest, WithoutAnAddressTheErrorShowsAtOnceUncounted)
{
    chatui::AudioMessageState state(media.access(), usage.get());
    state.setEvent(audio(QStringLiteral("$a"), std::nullopt), false);
    EXPECT_EQ(state.face(), QStringLiteral("error"));
    EXPECT_TRUE(media.calls.empty());
    // No download was tried, so there is no load failure to count.
    EXPECT_EQ(counted(QStringLiteral("mediaLoadFailed")), 0);
}

TEST_F(AudioMessageStateTest, LargeAudioIsOnlyLookedUpUntilTheUserTaps)
{
    chatui::AudioMessageState state(media.access(), usage.get());
    // 30 MiB is above the limit for automatic downloads, so the state asks just for a copy that is
    // already in the cache.
    state.setEvent(audio(QStringLiteral("$big"), QStringLiteral("mxc://x.org/big"), kAnn, 30 * 1024 * 1024), false);
    ASSERT_EQ(media.calls.size(), 1u);
    EXPECT_TRUE(media.calls.front().cachedOnly);
    media.calls.front().answer.complete(std::nullopt);
    ASSERT_TRUE(settleUntil([&] { return state.face() == QLatin1String("error"); }));

    state.retry();
    EXPECT_EQ(state.face(), QStringLiteral("loading"));
    ASSERT_EQ(media.calls.size(), 2u);
    EXPECT_FALSE(media.calls.back().cachedOnly) << "the tap downloads whatever the size";
    media.calls.back().answer.complete(QStringLiteral("/cache/big.ogg"));
    ASSERT_TRUE(settleUntil([&] { return state.face() == QLatin1String("player"); }));

    // An audio without a size is downloaded.
    chatui::AudioMessageState unsized(media.access(), usage.get());
    // This differs from contact cards, where an unknown size waits for a tap. The lookup is the
    // third in the list because both states share the same media object.
    unsized.setEvent(audio(QStringLiteral("$u"), QStringLiteral("mxc://x.org/u"), kAnn, std::nullopt), false);
    ASSERT_EQ(media.calls.size(), 3u);
    EXPECT_FALSE(media.calls.back().cachedOnly);
}

TEST_F(AudioMessageStateTest, AStaleResolutionIsDropped)
{
    chatui::AudioMessageState state(media.access(), usage.get());
    const auto first = audio(QStringLiteral("$a"), QStringLiteral("mxc://x.org/old"));
    state.setEvent(first, false);
    // The address changes while the first lookup is still open, so two answers are now on their
    // way and the later request is the one that matters.
    state.setEvent(withFields(first, QStringLiteral("mxc://x.org/new"), first.sendStatus()), false);
    ASSERT_EQ(media.calls.size(), 2u);
    media.calls.front().answer.complete(QStringLiteral("/cache/old.ogg"));
    // The old answer gets its chance to arrive before the face is checked; without this the check
    // would pass even if stale answers were shown.
    settle();
    EXPECT_EQ(state.face(), QStringLiteral("loading")) << "the old answer must not show";
    media.calls.back().answer.complete(QStringLiteral("/cache/new.ogg"));
    ASSERT_TRUE(settleUntil([&] { return state.face() == QLatin1String("player"); }));
    EXPECT_EQ(state.localPath(), QStringLiteral("/cache/new.ogg"));

    // An update that changes nothing the audio depends on starts nothing.
    state.setEvent(withFields(first, QStringLiteral("mxc://x.org/new"), first.sendStatus(), QStringLiteral("x")), false);
    EXPECT_EQ(media.calls.size(), 2u);
}

TEST_F(AudioMessageStateTest, AnAnswerAfterTheViewIsGoneIsDropped)
{
    auto state = std::make_unique<chatui::AudioMessageState>(media.access(), usage.get());
    state->setEvent(audio(QStringLiteral("$a"), QStringLiteral("mxc://x.org/a")), false);
    ASSERT_EQ(media.calls.size(), 1u);
    // Destroys the state while its lookup is open. The completer lives on in media, so the answer
    // below arrives with nobody left to take it and must neither touch the state nor count a
    // failure.
    state.reset();
    media.calls.front().answer.complete(std::nullopt);
    settle();
    EXPECT_EQ(counted(QStringLiteral("mediaLoadFailed")), 0);
}

// --- files ---

class FileMessageStateTest : public MediaUsageTest
{
protected:
    // The default name contains folder steps so that the tests can see them removed from the
    // suggested name. The 1536 bytes are 1.5 times 1024 and show as "1.5 KB".
    chat::ChatEvent file(std::optional<QString> uri = QStringLiteral("mxc://x.org/pdf"),
                         const QString& name = QStringLiteral("../../report.pdf"))
    {
        return mediaEvent(QStringLiteral("$f"), chat::ChatContentType::file,
                          {{"mimetype", "application/pdf"}, {"size", 1536}, {"fileName", name}}, std::move(uri));
    }

    QTemporaryDir dir;
    FakeSaveDialogs dialogs;
    // Declared after dialogs because it keeps a pointer to them.
    ScriptedMedia media{&dialogs};
};

TEST_F(FileMessageStateTest, TapDownloadsRemembersThePathAndOffersASafeName)
{
    const QString cached = dir.filePath(QStringLiteral("cached.pdf"));
    QFile out(cached);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("%PDF-1.4 body");
    // Closing writes the buffered bytes to disk, where the save step reads them.
    out.close();
    // The path the fake dialog returns as the user's choice; leaving it unset acts as a cancelled
    // dialog.
    dialogs.answer = dir.filePath(QStringLiteral("saved.pdf"));

    chatui::FileMessageState state(media.access(), texts, usage.get());
    state.setEvent(file());
    EXPECT_EQ(state.sizeText(), QStringLiteral("1.5 KB"));
    QStringList failures;
    QObject::connect(&state, &chatui::FileMessageState::failed, [&](const QString& t) { failures << t; });
    state.tap();
    state.tap(); // a second tap while the first runs is ignored
    // The state is busy as soon as tap() returns, which is what makes the second tap a no-op.
    EXPECT_TRUE(state.downloading());
    ASSERT_EQ(media.calls.size(), 1u);
    media.calls.front().answer.complete(cached);
    ASSERT_TRUE(spinUntil([&] { return !state.downloading(); }, std::chrono::seconds(20)));

    EXPECT_TRUE(failures.isEmpty());
    ASSERT_EQ(media.updates.size(), 1u);
    // The downloaded path is stored in the event's metadata and passed on through updateEvent.
    EXPECT_EQ(media.updates.front().metadata().value(QStringLiteral("localPath")).toString(), cached);
    EXPECT_EQ(state.localPath(), cached);
    EXPECT_EQ(dialogs.suggested, QStringList{QStringLiteral("report.pdf")});
    QFile saved(*dialogs.answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.4 body"));
    EXPECT_EQ(counted(QStringLiteral("fileOpened")), 1);
}

TEST_F(FileMessageStateTest, ACancelledDialogIsNoFailure)
{
    const QString cached = dir.filePath(QStringLiteral("cached.pdf"));
    QFile out(cached);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    // Answers within the lookup itself, so the future is already complete when the state receives
    // it.
    media.autoAnswer = cached;
    chatui::FileMessageState state(media.access(), texts, usage.get());
    state.setEvent(file());
    QStringList failures;
    QObject::connect(&state, &chatui::FileMessageState::failed, [&](const QString& t) { failures << t; });
    state.tap();
    ASSERT_TRUE(spinUntil([&] { return !state.downloading(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(failures.isEmpty());
    // Shows that the dialog really was reached, so the empty failure list comes from the cancel
    // and not from an earlier stop.
    EXPECT_EQ(dialogs.suggested.size(), 1);
}

TEST_F(FileMessageStateTest, DownloadFailuresShowTheFailureText)
{
    struct Case
    {
        std::optional<QString> uri;
        std::optional<QString> answer;
    };
    // The steps fail in the order they are taken: no address, no path, an empty path, a path with
    // no file behind it. They all end in the same text.
    const Case cases[] = {
        {std::nullopt, std::nullopt},                           // no content address
        {QStringLiteral("mxc://x.org/pdf"), std::nullopt},      // no local path
        {QStringLiteral("mxc://x.org/pdf"), QStringLiteral("")}, // an empty path
        {QStringLiteral("mxc://x.org/pdf"), QStringLiteral("/nonexistent/file.pdf")},
    };
    for (const auto& c : cases) {
        // An empty c.answer becomes the inner value here, so the lookup is answered with "no path"
        // instead of being left open.
        media.autoAnswer = c.answer;
        chatui::FileMessageState state(media.access(), texts, usage.get());
        state.setEvent(file(c.uri));
        QStringList failures;
        QObject::connect(&state, &chatui::FileMessageState::failed, [&](const QString& t) { failures << t; });
        state.tap();
        ASSERT_TRUE(spinUntil([&] { return !failures.isEmpty(); }, std::chrono::seconds(20)));
        EXPECT_EQ(failures, QStringList{texts.t(QStringLiteral("chat.media.file_download_failed"))});
        EXPECT_FALSE(state.downloading());
    }
    // Checked after all four cases: a failed download, even one that returned a path, is neither
    // remembered nor offered for saving.
    EXPECT_TRUE(media.updates.empty());
    EXPECT_TRUE(dialogs.suggested.isEmpty());
}

// --- contact cards ---

TEST(ContactCardReadingTest, FirstContactNameOfVCardBytes)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        std::optional<QString> contact;
    };
    // A folded line continues after a line break and one blank, which are removed together; the
    // second blank in "  Berg" is part of the name. A blank FN still means a card was found,
    // unlike text without a complete BEGIN and END pair, which gives none. Each invalid byte turns
    // into one U+FFFD. That literal is split before its "a" because the hex escape would otherwise
    // take the letter as a digit.
    const Case cases[] = {
        {"plain", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nEND:VCARD\r\n", QStringLiteral("Anna Berg")},
        {"folded", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n  Berg\r\nEND:VCARD\r\n", QStringLiteral("Anna Berg")},
        {"no card", "FN:Nobody\r\nTEL:123\r\n", std::nullopt},
        {"two cards", "BEGIN:VCARD\nFN:First\nEND:VCARD\nBEGIN:VCARD\nFN:Second\nEND:VCARD\n", QStringLiteral("First")},
        {"blank FN", "BEGIN:VCARD\nFN:   \nTEL:123\nEND:VCARD\n", QStringLiteral("")},
        {"broken UTF-8", "BEGIN:VCARD\nFN:Ann\xff\xfe" "a\nEND:VCARD\n", QStringLiteral("Ann\uFFFD\uFFFDa")},
        {"unterminated", "BEGIN:VCARD\nFN:Cut off\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto name = chatui::ContactCardState::firstContactName(c.bytes);
        // Found or not found is compared on its own first, since a blank name and no card at all
        // would look the same as plain text.
        EXPECT_EQ(name.has_value(), c.contact.has_value()) << c.name;
        if (name && c.contact) {
            EXPECT_EQ(name->trimmed(), *c.contact) << c.name;
        }
    }
}

class ContactCardStateTest : public ::testing::Test
{
protected:
    // A contact card arrives as an ordinary file event and is told apart by its type and name.
    // Without a size the key is left out, which the state treats as unknown.
    chat::ChatEvent card(Size size, std::optional<QString> uri = QStringLiteral("mxc://x.org/card"))
    {
        QJsonObject info{{"mimetype", "text/vcard"}, {"fileName", "card.vcf"}};
        if (size)
            info.insert(QStringLiteral("size"), double(*size));
        return mediaEvent(QStringLiteral("$c"), chat::ChatContentType::file, info, std::move(uri));
    }
    // Each call overwrites the same card.vcf and returns the same path. The file is closed when
    // out goes out of scope, so the bytes are on disk before the caller uses the path.
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("card.vcf"));
        QFile out(path);
        // An EXPECT because googletest's ASSERT macros return without a value and do not compile
        // in a function that returns one.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    bool waitFace(const chatui::ContactCardState& s, const char* face)
    {
        return spinUntil([&] { return s.face() == QLatin1String(face); }, std::chrono::seconds(20));
    }

    // Declared first and therefore destroyed last, so the folder with its files remains until the
    // other members are gone.
    QTemporaryDir dir;
    FakeSaveDialogs dialogs;
    ScriptedMedia media{&dialogs};
    chat::EnglishChatTexts texts;
};

TEST_F(ContactCardStateTest, SmallCardIsReadAndSavedUnderItsName)
{
    const QByteArray bytes = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:../Anna Berg\r\nEND:VCARD\r\n";
    media.autoAnswer = write(bytes);
    dialogs.answer = dir.filePath(QStringLiteral("out.vcf"));
    chatui::ContactCardState state(media.access(), texts);
    int saved = 0;
    QObject::connect(&state, &chatui::ContactCardState::saved, [&] { ++saved; });
    // The true size is small, so setting the event is enough to start the download.
    state.setEvent(card(bytes.size()));
    ASSERT_TRUE(waitFace(state, "card"));
    // The name is displayed as the card has it; the folder step is removed just for the suggested
    // file name below.
    EXPECT_EQ(state.displayName(), QStringLiteral("../Anna Berg"));
    state.save();
    // Waits for both the signal and the end of the saving state, so the test does not depend on
    // which comes first.
    ASSERT_TRUE(spinUntil([&] { return saved == 1 && !state.saving(); }, std::chrono::seconds(20)));
    EXPECT_EQ(dialogs.suggested, QStringList{QStringLiteral("Anna Berg.vcf")});
    QFile out(*dialogs.answer);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);
}

TEST_F(ContactCardStateTest, BlankNameSavesAsTheContactCardText)
{
    media.autoAnswer = write("BEGIN:VCARD\nFN: \nTEL:123\nEND:VCARD\n");
    chatui::ContactCardState state(media.access(), texts);
    // The stated size merely has to be small and known for the card to load by itself.
    state.setEvent(card(40));
    ASSERT_TRUE(waitFace(state, "card"));
    const QString cardText = texts.t(QStringLiteral("chat.contact_card"));
    // The card is accepted in spite of its blank name, and the translated text takes the name's
    // place on the card as well as in the suggested file name.
    EXPECT_EQ(state.displayName(), cardText);
    int saved = 0;
    QObject::connect(&state, &chatui::ContactCardState::saved, [&] { ++saved; });
    state.save(); // cancelled: no snackbar
    ASSERT_TRUE(spinUntil([&] { return !state.saving(); }, std::chrono::seconds(20)));
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(dialogs.suggested, QStringList{cardText + QStringLiteral(".vcf")});
}

TEST_F(ContactCardStateTest, LargeOrUnknownCardsWaitForATap)
{
    // An unknown size, one byte over the limit and far over it. The media object is shared by the
    // loop's states, so its empty call list speaks for all three.
    for (const Size size : {Size(std::nullopt), Size(rules::kCardAutoLimit + 1), Size(30 * 1024 * 1024)}) {
        chatui::ContactCardState state(media.access(), texts);
        state.setEvent(card(size));
        EXPECT_EQ(state.face(), QStringLiteral("tap"));
        EXPECT_TRUE(media.calls.empty());
    }
    media.autoAnswer = write("BEGIN:VCARD\nFN:Tapped\nEND:VCARD\n");
    chatui::ContactCardState state(media.access(), texts);
    state.setEvent(card(std::nullopt));
    // load() is what a tap runs; it fetches the card although its size is unknown.
    state.load();
    ASSERT_TRUE(waitFace(state, "card"));
    EXPECT_EQ(state.displayName(), QStringLiteral("Tapped"));
}

TEST_F(ContactCardStateTest, FailuresShowTheFailedFaceAndAreNotRetried)
{
    // An oversized file (its size misreported) is read only up to the limit and refused.
    const QByteArray big = "BEGIN:VCARD\nFN:Big\nNOTE:" + QByteArray(rules::kCardAutoLimit, 'x') + "\nEND:VCARD\n";
    struct Case
    {
        const char* name;
        std::optional<QString> uri;
        std::optional<QByteArray> file; //!< none: the download fails
    };
    // The first row has a readable card on disk, so its failure can come from nothing but the
    // missing address. The last row is stated as 100 bytes like the others, and its length shows
    // up just on reading.
    const Case cases[] = {
        {"no address", std::nullopt, QByteArray("BEGIN:VCARD\nFN:A\nEND:VCARD\n")},
        {"download fails", QStringLiteral("mxc://x.org/card"), std::nullopt},
        {"empty file", QStringLiteral("mxc://x.org/card"), QByteArray()},
        {"no card", QStringLiteral("mxc://x.org/card"), QByteArray("just text")},
        {"oversized", QStringLiteral("mxc://x.org/card"), big},
    };
    for (const auto& c : cases) {
        // A case without a file still sets the outer value, so the download is answered with "no
        // path" at once and does not hang.
        media.autoAnswer = c.file ? std::optional<QString>(write(*c.file)) : std::optional<QString>();
        // Calls add up over the cases, so each case compares with the count at its start. At most
        // one more is allowed, not exactly one, because the case without an address need not look
        // anything up.
        const std::size_t before = media.calls.size();
        chatui::ContactCardState state(media.access(), texts);
        state.setEvent(card(100, c.uri));
        ASSERT_TRUE(waitFace(state, "failed")) << c.name;
        // Gives a wrongly started retry the time to appear before the lookups are counted.
        settle();
        EXPECT_LE(media.calls.size(), before + 1) << c.name;
        state.setEvent(card(100, c.uri)); // the same message again: no new fetch
        EXPECT_EQ(state.face(), QStringLiteral("failed")) << c.name;
        EXPECT_LE(media.calls.size(), before + 1) << c.name;
    }
}
