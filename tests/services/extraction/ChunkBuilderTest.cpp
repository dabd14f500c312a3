// The chunk budget, cutting windows at natural breaks and packing them into chunks.
#include "services/extraction/runner/ChunkBudget.h"
#include "services/extraction/runner/ChunkBuilder.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <gtest/gtest.h>

namespace pellum::test {
// Named after the file: unity builds compile the tests of this binary side by side.
namespace chunk_builder_test {

using chat::ChatContentType;
using chat::ChatEvent;
using extraction::ChunkBudget;
using extraction::ChunkBuilder;
using extraction::ExtractionChunk;
using extraction::ExtractionWindow;
using extraction::FileRuns;

// Message times and pauses here are in milliseconds.
constexpr std::int64_t kMinute = 60 * 1000;
constexpr std::int64_t kHour = 60 * kMinute;
// A policy left at its defaults reads images, PDFs and audio. The estimates below depend on that:
// 1,120 for an image under it and 120 when images are not read.
const collection::MediaPolicy kAll{};

// Pads to three digits, so idAt(5) is $005 and ids sort in message order up to $999.
QString idAt(int i)
{
    return QStringLiteral("$%1").arg(i, 3, 10, QLatin1Char('0'));
}

//! \a count texts of \a size each, a minute apart from \a startMs, ids from \a firstId on.
std::vector<ChatEvent> texts(int count, std::int64_t size, std::int64_t startMs = 0, int firstId = 0,
                             const QString& sender = QStringLiteral("@ann:x.org"))
{
    // The size is what the budget counts for a message, including the fixed 120, and not the
    // length of its text. Four of 10,000 therefore come to 40,000 exactly.
    std::vector<ChatEvent> out;
    for (int i = 0; i < count; ++i)
        out.push_back(sized(idAt(firstId + i), startMs + i * kMinute, size, sender));
    return out;
}

// Gives the window one room and one collection. A direct chat is the default, which matters for
// pauses: it needs a longer one than a group before a piece ends there.
ExtractionWindow windowOf(std::vector<ChatEvent> events, bool isGroup = false)
{
    return ExtractionWindow(QStringLiteral("!room"), {collectionOf(QStringLiteral("c1"))}, std::move(events), isGroup);
}

// Most cutting tests compare these counts alone; messages that were lost or doubled would change
// them.
std::vector<std::size_t> pieceSizes(const std::vector<ExtractionWindow>& pieces)
{
    std::vector<std::size_t> sizes;
    for (const auto& p : pieces)
        sizes.push_back(p.events().size());
    return sizes;
}

TEST(ChunkBudgetTest, EstimatesEachKindOfMessageUnderThePolicy)
{
    const collection::MediaPolicy none{false, false, false};
    struct Case
    {
        const char* what;
        Msg msg;
        collection::MediaPolicy policy;
        std::int64_t expected;
    };
    // Each message costs 120, plus its text length, plus what reading it takes: 1,000 for an
    // image, 6,000 for a PDF, 600 for audio. The two emoji are four UTF-16 units, hence 124;
    // counted as UTF-8 bytes they would give 128. A location adds 80, and a video adds nothing
    // even when media is read.
    const std::vector<Case> cases = {
        {"text of 100", {.text = QString(100, QLatin1Char('a'))}, kAll, 220},
        {"UTF-16 units", {.text = QStringLiteral("😀😀")}, kAll, 124},
        {"location", {.type = ChatContentType::location}, kAll, 200},
        {"image read", {.type = ChatContentType::image}, kAll, 1120},
        {"image not read", {.type = ChatContentType::image}, none, 120},
        {"pdf read", {.type = ChatContentType::file, .mime = QStringLiteral("application/pdf")}, kAll, 6120},
        {"pdf not read", {.type = ChatContentType::file, .mime = QStringLiteral("application/pdf")}, none, 120},
        {"audio read", {.type = ChatContentType::audio}, kAll, 720},
        {"video", {.type = ChatContentType::video}, kAll, 120},
        {"other file", {.type = ChatContentType::file, .mime = QStringLiteral("text/plain")}, kAll, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChunkBudget::estimateEvent(message(c.msg), c.policy), c.expected) << c.what;
    const std::vector<ChatEvent> all = {message(cases[0].msg), message(cases[3].msg)};
    // The size of a list is the plain sum of its messages.
    EXPECT_EQ(ChunkBudget::estimate(all, kAll), 220 + 1120);
}

TEST(ChunkBudgetTest, EachPlaceOfAMessageAdds80)
{
    // Reads no media, so the voice note adds nothing for its audio and the differences below come
    // from places alone.
    const collection::MediaPolicy none{false, false, false};
    struct Case
    {
        const char* what;
        Msg msg;
        std::int64_t tags;
    };
    // The first part is 25 characters long and the filler 75, so the text has 100. The last check
    // of this test depends on it: 100 + 120 + 80 = 300.
    const QString hundred = QStringLiteral("Meet at 52.5200, 13.4050 ") + QString(75, QLatin1Char('a'));
    const std::vector<Case> cases = {
        {"written coordinates in a text of 100", {.text = hundred}, 1},
        // Counted before duplicates are dropped, so the budget never falls short.
        {"the same place twice", {.text = QStringLiteral("52.5200, 13.4050 or 52.5200, 13.4050")}, 2},
        {"a geo URI", {.text = QStringLiteral("here: geo:48.8584,2.2945")}, 1},
        {"a long map link", {.text = QStringLiteral("https://www.google.com/maps/@40.7128,-74.0060,15z")}, 1},
        {"a short map link", {.text = QStringLiteral("https://maps.app.goo.gl/AbCdEf123")}, 1},
        {"a link and written coordinates",
         {.text = QStringLiteral("https://maps.google.com/?q=51.5074,-0.1278 then 40.7128° N, 74.0060° W")},
         2},
        {"numbers that are no place", {.text = QStringLiteral("2 boxes at 10.5, 20 EUR")}, 0},
        {"a location message", {.type = ChatContentType::location, .text = QStringLiteral("geo:52.52,13.405")}, 1},
        {"a voice note named like coordinates",
         {.type = ChatContentType::audio, .text = QStringLiteral("52.5200, 13.4050.ogg")},
         0},
    };
    for (const auto& c : cases) {
        // The expected size is built from the actual text length, so a case's text can be edited
        // without working out a new total; just the number of places has to stay right.
        const std::int64_t textOnly = c.msg.text.size() + ChunkBudget::kPerMessage;
        EXPECT_EQ(ChunkBudget::estimateEvent(message(c.msg), none), textOnly + 80 * c.tags) << c.what;
    }
    EXPECT_EQ(ChunkBudget::estimateEvent(message({.text = hundred}), none), 300);
}

TEST(ChunkBudgetTest, PdfByMimeTypeElseByFileName)
{
    struct Case
    {
        std::optional<QString> mime;
        std::optional<QString> name;
        bool pdf;
    };
    // A MIME type decides when there is one, even against the name: octet-stream with report.pdf
    // is no PDF. The name counts only without a type, by its last extension, and upper or lower
    // case makes no difference in either.
    const std::vector<Case> cases = {
        {std::nullopt, QStringLiteral("REPORT.PDF"), true},
        {QStringLiteral("application/octet-stream"), QStringLiteral("report.pdf"), false},
        {QStringLiteral("Application/PDF"), std::nullopt, true},
        {std::nullopt, std::nullopt, false},
        {std::nullopt, QStringLiteral("report.pdf.txt"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChunkBudget::isPdf(message({.type = ChatContentType::file, .mime = c.mime, .fileName = c.name})), c.pdf)
            << c.mime.value_or("-").toStdString() << " " << c.name.value_or("-").toStdString();
}

TEST(ChunkBudgetTest, FilesAreMediaAndFilesButNotContactCards)
{
    // Being a file does not depend on being read: a video counts here although it adds nothing to
    // the estimate.
    EXPECT_TRUE(FileRuns::isFile(message({.type = ChatContentType::image})));
    EXPECT_TRUE(FileRuns::isFile(message({.type = ChatContentType::video})));
    EXPECT_TRUE(FileRuns::isFile(message({.type = ChatContentType::audio})));
    EXPECT_TRUE(FileRuns::isFile(message({.type = ChatContentType::file, .mime = QStringLiteral("application/pdf")})));
    // A contact card is recognised by its MIME type or, as in the next check, by its name in any
    // case.
    EXPECT_FALSE(FileRuns::isFile(message({.type = ChatContentType::file, .mime = QStringLiteral("text/vcard")})));
    EXPECT_FALSE(FileRuns::isFile(message({.type = ChatContentType::file, .fileName = QStringLiteral("Ann.VCF")})));
    EXPECT_FALSE(FileRuns::isFile(message({.type = ChatContentType::text})));
    EXPECT_FALSE(FileRuns::isFile(message({.type = ChatContentType::location})));
}

TEST(ChunkBuilderTest, JoinsOneSendersFilesUnderThreeMinutes)
{
    const auto photo = [](std::int64_t ms, const char* sender = "@ann:x.org") {
        return message({.ms = ms, .type = ChatContentType::image, .sender = QString::fromLatin1(sender)});
    };
    const auto text = [](std::int64_t ms) { return message({.ms = ms, .text = QStringLiteral("caption")}); };
    // The limit is three minutes exclusive: 179,999 ms joins and 180,000 ms does not.
    EXPECT_TRUE(ChunkBuilder::joined(photo(0), photo(179999)));
    EXPECT_FALSE(ChunkBuilder::joined(photo(0), photo(180000)));
    // One file of the pair is enough, on either side, so a caption stays with its photo. Two texts
    // do not join, however close they are.
    EXPECT_TRUE(ChunkBuilder::joined(photo(0), text(1000)));
    EXPECT_TRUE(ChunkBuilder::joined(text(0), photo(1000)));
    EXPECT_FALSE(ChunkBuilder::joined(text(0), text(1000)));
    EXPECT_FALSE(ChunkBuilder::joined(photo(0), photo(1000, "@bob:x.org")));
}

TEST(ChunkBuilderTest, CutsOnlyAWindowOverTheTarget)
{
    // 40,000 exactly stays whole; one character more cuts after the third message.
    auto exact = texts(4, 10000);
    EXPECT_EQ(pieceSizes(ChunkBuilder::cut(windowOf(exact), kAll)), std::vector<std::size_t>{4});
    auto over = texts(4, 10000);
    // Keeps the id and time of the fourth text and adds 1 to its size, so the total is 40,001 and
    // the size is the one difference from the window above.
    over.back() = sized(idAt(3), 3 * kMinute, 10001);
    const auto pieces = ChunkBuilder::cut(windowOf(over), kAll);
    ASSERT_EQ(pieceSizes(pieces), (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(pieces[0].roomId(), QStringLiteral("!room"));
    EXPECT_EQ(pieces[1].fromEventId(), idAt(3));
    EXPECT_EQ(pieces[1].collections().size(), 1u);
    // A piece holds real messages. The estimate field is for planned windows, so it stays empty
    // here.
    EXPECT_FALSE(pieces[1].estimate().has_value());
}

TEST(ChunkBuilderTest, AMessageOverTheTargetIsAPieceOfItsOwn)
{
    // The middle message alone is beyond the target of 40,000 and the hard limit of 64,000. A
    // message cannot be divided, so it passes through whole, and its small neighbours are not
    // added to it.
    std::vector<ChatEvent> events = {sized(idAt(0), 0, 1000), sized(idAt(1), kMinute, 70000),
                                     sized(idAt(2), 2 * kMinute, 1000)};
    EXPECT_EQ(pieceSizes(ChunkBuilder::cut(windowOf(events), kAll)), (std::vector<std::size_t>{1, 1, 1}));
}

TEST(ChunkBuilderTest, EmptyAndPlannedWindowsAreNotCut)
{
    EXPECT_TRUE(ChunkBuilder::cut(windowOf({}), kAll).empty());
    // A planned window knows its count and estimate but holds no messages to cut between. It comes
    // back as one piece at 99,000, still waiting to be read.
    const auto planned = ExtractionWindow::planned({.roomId = QStringLiteral("!room"), .messageCount = 900, .estimate = 99000});
    const auto pieces = ChunkBuilder::cut(planned, kAll);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_TRUE(pieces[0].needsReading());
}

TEST(ChunkBuilderTest, SixPhotosStraddlingTheCutMoveTogether)
{
    // 38 texts of Bob's fill 38,000; Ann's six photos within a minute cross 40,000 at the second.
    auto events = texts(38, 1000, 0, 0, QStringLiteral("@bob:x.org"));
    for (int i = 0; i < 6; ++i)
        events.push_back(message({.id = idAt(38 + i), .ms = 38 * kMinute + i * 10000, .type = ChatContentType::image}));
    for (auto& e : texts(3, 1000, 45 * kMinute, 44, QStringLiteral("@bob:x.org")))
        events.push_back(std::move(e));
    // 38,000 plus one photo is 39,120; the second makes 40,240 and goes over. A cut between them
    // would split Ann's burst, so it moves back to the first photo. Bob's texts are from another
    // sender and do not join the burst, and the second piece holds 6 photos and 3 texts.
    const auto pieces = ChunkBuilder::cut(windowOf(events), kAll);
    ASSERT_EQ(pieceSizes(pieces), (std::vector<std::size_t>{38, 9}));
    EXPECT_EQ(pieces[1].fromEventId(), idAt(38));
}

TEST(ChunkBuilderTest, ABurstThatBeginsThePieceStaysWholeUpToTheHardLimit)
{
    const auto photos = [](int count) {
        std::vector<ChatEvent> out;
        for (int i = 0; i < count; ++i) // 4,120 each: a caption of 3,000 on a photo
            out.push_back(message({.id = idAt(i), .ms = i * 1000, .type = ChatContentType::image,
                                   .text = QString(3000, QLatin1Char('p'))}));
        // An hour later and from another sender, so these texts cannot count as part of the burst.
        for (auto& e : texts(3, 1000, kHour, count, QStringLiteral("@bob:x.org")))
            out.push_back(std::move(e));
        return out;
    };
    // 14 photos (57,680) stay in one piece past the target; 20 (82,400) would pass 64,000.
    EXPECT_EQ(pieceSizes(ChunkBuilder::cut(windowOf(photos(14)), kAll)), (std::vector<std::size_t>{14, 3}));
    // Nine photos make 37,080 and ten would make 41,200, so the first piece takes nine. The
    // remaining eleven come to 45,320: over the target, but under the hard limit, so they stay
    // together.
    EXPECT_EQ(pieceSizes(ChunkBuilder::cut(windowOf(photos(20)), kAll)), (std::vector<std::size_t>{9, 11, 3}));
}

TEST(ChunkBuilderTest, MessagesOfOneTimeStayInOnePiece)
{
    // 35 texts, then 20 with one timestamp across the cut at 40: the twenty move on.
    auto events = texts(35, 1000);
    for (int i = 0; i < 20; ++i)
        events.push_back(sized(idAt(35 + i), 40 * kMinute, 1000));
    // 35 texts and five of the tied ones fill 40,000 exactly, which puts the cut at index 40,
    // inside the tie. It moves back to 35, where the times differ.
    EXPECT_EQ(pieceSizes(ChunkBuilder::cut(windowOf(events), kAll)), (std::vector<std::size_t>{35, 20}));

    // A piece made only of one time takes every message of that time.
    std::vector<ChatEvent> tied;
    // Sixty messages of one time make 60,000. There is no earlier time to move the cut back to, so
    // it goes forward to the end of the tie.
    for (int i = 0; i < 60; ++i)
        tied.push_back(sized(idAt(i), 0, 1000));
    for (auto& e : texts(10, 1000, kMinute, 60))
        tied.push_back(std::move(e));
    EXPECT_EQ(pieceSizes(ChunkBuilder::cut(windowOf(tied), kAll)), (std::vector<std::size_t>{60, 10}));
}

TEST(ChunkBuilderTest, ClearOfTiesMovesTheCutBackOrForward)
{
    std::vector<ChatEvent> events;
    for (int i = 0; i < 10; ++i)
        events.push_back(sized(idAt(i), i < 5 ? i : 5, 200));
    // The times are 0, 1, 2, 3, 4 and then 5 for the last five messages. Index 7 lies inside that
    // tie and moves back to its beginning at 5.
    EXPECT_EQ(ChunkBuilder::clearOfTies(events, 7), 5u);
    EXPECT_EQ(ChunkBuilder::clearOfTies(events, 5), 5u);
    // The two ends of the list divide no messages, so they are left as they are.
    EXPECT_EQ(ChunkBuilder::clearOfTies(events, 0), 0u);
    EXPECT_EQ(ChunkBuilder::clearOfTies(events, 10), 10u);
    std::vector<ChatEvent> tiedFromStart;
    for (int i = 0; i < 10; ++i)
        tiedFromStart.push_back(sized(idAt(i), i < 7 ? 0 : i, 200));
    // The first seven messages share one time. Moving back from 6 would reach 0 and leave an empty
    // piece, so the cut moves forward to 7.
    EXPECT_EQ(ChunkBuilder::clearOfTies(tiedFromStart, 6), 7u);
}

TEST(ChunkBuilderTest, ALongPauseInTheLastThirdEndsThePiece)
{
    struct Case
    {
        const char* what;
        bool isGroup;
        std::int64_t pause;
        std::size_t firstPiece;
    };
    // Without a pause the budget cuts 45 texts of 1,000 at 40. A first piece of 35 shows that the
    // pause before message 35 was taken instead. Two hours are enough in a group, while a direct
    // chat ignores them and cuts at five.
    const std::vector<Case> cases = {
        {"group, 2 h", true, 2 * kHour, 35},
        {"direct, 2 h", false, 2 * kHour, 40},
        {"direct, 5 h", false, 5 * kHour, 35},
        {"group, 59 min", true, 58 * kMinute, 40},
    };
    for (const auto& c : cases) {
        std::vector<ChatEvent> events;
        // The pause comes on top of the usual minute between messages, so 58 minutes give a real
        // gap of 59, just as that case is named.
        for (int i = 0; i < 45; ++i)
            events.push_back(sized(idAt(i), i * kMinute + (i >= 35 ? c.pause : 0), 1000));
        const auto pieces = ChunkBuilder::cut(windowOf(events, c.isGroup), kAll);
        ASSERT_FALSE(pieces.empty()) << c.what;
        EXPECT_EQ(pieces[0].events().size(), c.firstPiece) << c.what;
    }
    // Gaps before the last third do not count; the largest qualifying gap wins.
    std::vector<ChatEvent> early;
    for (int i = 0; i < 45; ++i)
        early.push_back(sized(idAt(i), i * kMinute + (i >= 10 ? 5 * kHour : 0) + (i >= 30 ? 2 * kHour : 0)
                                           + (i >= 33 ? 3 * kHour : 0), 1000));
    // The gaps are about 5 hours before message 10, 2 before 30 and 3 before 33. With a cut at 40
    // the last third begins after 26, so the longest gap is too early and 33 wins over 30.
    EXPECT_EQ(ChunkBuilder::sessionCut(early, 40, true), std::optional<std::size_t>(33));
    // A single message has no gap inside it, so there is no pause to cut at.
    EXPECT_EQ(ChunkBuilder::sessionCut(early, 1, true), std::nullopt);
}

TEST(ChunkBuilderTest, PacksAtTheTargetAndTwelveWindows)
{
    std::vector<ExtractionWindow> small;
    // Thirteen windows of 500 make 6,500, far below the target, so the limit of twelve windows is
    // what starts the second chunk.
    for (int i = 0; i < 13; ++i)
        small.push_back(ExtractionWindow(QStringLiteral("!r%1").arg(i), {}, texts(1, 500, 0, i)));
    const auto chunks = ChunkBuilder::pack(small, kAll);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].windows().size(), 12u);
    EXPECT_EQ(chunks[1].windows().size(), 1u);

    const auto planned = [](const char* room, std::int64_t estimate) {
        return ExtractionWindow::planned({.roomId = QString::fromLatin1(room), .messageCount = 10, .estimate = estimate});
    };
    // 30,000 and 15,000 pass the target of 40,000, so they are separated. In the next check 30,000
    // and 10,000 reach it exactly and still fit.
    EXPECT_EQ(ChunkBuilder::pack({planned("!a", 30000), planned("!b", 15000)}, kAll).size(), 2u);
    EXPECT_EQ(ChunkBuilder::pack({planned("!a", 30000), planned("!b", 10000)}, kAll).size(), 1u);
    // An oversized window is a chunk of its own; a window without messages is dropped.
    const auto mixed = ChunkBuilder::pack(
        {planned("!a", 10000), planned("!big", 50000), windowOf({}), ExtractionWindow(QStringLiteral("!c"), {}, texts(2, 5000))},
        kAll);
    // The first and last windows make 20,000 and would fit together, but packing keeps the order
    // and does not reach back across the oversized one.
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[1].toString(), QStringLiteral("ExtractionChunk(1 windows, 10 messages)"));
    // This is the window after the empty one, which shows that the empty one left no chunk behind.
    EXPECT_EQ(mixed[2].messageCount(), 2);
}

TEST(ChunkBuilderTest, PiecesKeepTheirSizeForPackingUnderTheSamePolicyOnly)
{
    // A hundred photos four minutes apart: 1,120 each with images read, 120 without.
    std::vector<ChatEvent> events;
    // Four minutes are more than the three within which photos join. These are therefore separate
    // messages and can be cut anywhere: 35 of them make 39,200 and one more would pass the target.
    for (int i = 0; i < 100; ++i)
        events.push_back(message({.id = idAt(i), .ms = i * 4 * kMinute, .type = ChatContentType::image}));
    const auto pieces = ChunkBuilder::cut(windowOf(events), kAll);
    ASSERT_EQ(pieces.size(), 3u);
    const collection::MediaPolicy none{false, false, false};
    for (const ExtractionWindow& piece : pieces) {
        // The size kept from the cut must equal a fresh count, since packing relies on it in place
        // of counting again.
        EXPECT_EQ(piece.loadedSize(kAll), ChunkBudget::estimate(piece.events(), kAll));
        // A size is valid for the policy it was measured under. Asked about another one, the piece
        // gives no answer and the messages have to be counted anew.
        EXPECT_FALSE(piece.loadedSize(none).has_value());
    }
    // Under the cut's policy no two pieces fit one chunk; without images all three do.
    EXPECT_EQ(ChunkBuilder::pack(pieces, kAll).size(), 3u);
    // Without images a hundred photos come to 12,000 and fit one chunk. Reusing the sizes from the
    // cut would wrongly give three.
    const auto packed = ChunkBuilder::pack(pieces, none);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_EQ(packed[0].messageCount(), 100);
}

TEST(ExtractionWindowTest, FormsAndTextForms)
{
    // A loaded window takes its count and its last id from its messages; the planned one below has
    // to be told its count.
    const auto loaded = windowOf(texts(3, 200));
    EXPECT_FALSE(loaded.needsReading());
    EXPECT_EQ(loaded.messageCount(), 3);
    EXPECT_EQ(loaded.toEventId(), idAt(2));
    EXPECT_EQ(loaded.toString(), QStringLiteral("ExtractionWindow(!room, 3 messages)"));
    const auto planned = ExtractionWindow::planned({.roomId = QStringLiteral("!room"), .messageCount = 7, .estimate = 840});
    EXPECT_TRUE(planned.needsReading());
    EXPECT_EQ(planned.toString(), QStringLiteral("ExtractionWindow(!room, 7 messages, planned)"));
    // A window can hold messages without a room. Having no room does not make it planned: its
    // messages are there, so nothing needs reading.
    const ExtractionWindow roomless(std::nullopt, {}, texts(1, 200), true);
    EXPECT_FALSE(roomless.needsReading());
    EXPECT_EQ(roomless.toString(), QStringLiteral("ExtractionWindow(messages, 1 messages)"));
    // Replaces the messages and keeps the rest, here the group flag and the missing room. The
    // first id is read from the new messages.
    const auto copy = roomless.copyWith(texts(2, 200, 0, 5));
    EXPECT_TRUE(copy.isGroup());
    EXPECT_EQ(copy.fromEventId(), idAt(5));
    EXPECT_FALSE(copy.roomId().has_value());
}

TEST(ExtractionChunkTest, CollectionsRoomsAndWithout)
{
    const auto first = collectionOf(QStringLiteral("c1"), {true, true, true});
    const auto second = collectionOf(QStringLiteral("c2"));
    // The same collection as the first one, but with images switched off, to show which of two
    // versions a chunk uses.
    const auto later = collectionOf(QStringLiteral("c1"), {false, true, true});
    const ExtractionChunk chunk({ExtractionWindow(QStringLiteral("!a"), {first, second}, texts(2, 200)),
                                 ExtractionWindow(std::nullopt, {later}, texts(1, 200, 0, 2)),
                                 ExtractionWindow(QStringLiteral("!b"), {second}, texts(3, 200, 0, 3))});
    EXPECT_EQ(chunk.messageCount(), 6);
    EXPECT_EQ(idsOf(chunk.events()).size(), 6u);
    const auto collections = chunk.collections();
    // c1 occurs in two windows and is listed once. It keeps its place from the first window but
    // takes the media settings of the later one, so images are off.
    ASSERT_EQ(collections.size(), 2u);
    EXPECT_EQ(collections[0].uid(), QStringLiteral("c1"));
    EXPECT_FALSE(collections[0].media().image);
    // The window without a room adds nothing to this set.
    EXPECT_EQ(chunk.roomIds(), (std::set<QString>{QStringLiteral("!a"), QStringLiteral("!b")}));
    // Leaves out windows by room. The one without a room cannot be named, so it remains even when
    // both rooms are removed.
    const auto rest = chunk.without({QStringLiteral("!a"), QStringLiteral("!b")});
    ASSERT_EQ(rest.windows().size(), 1u);
    EXPECT_TRUE(rest.roomIds().empty());
    EXPECT_EQ(rest.toString(), QStringLiteral("ExtractionChunk(1 windows, 1 messages)"));
}

} // namespace chunk_builder_test
} // namespace pellum::test
