// Runs of uncaptioned files and their file_run notes.
#include "services/extraction/runner/FileRuns.h"
#include "services/extraction/runner/ReadChats.h"
#include "tests/services/extraction/RunnerTestSupport.h"

#include <gtest/gtest.h>

namespace pellum::test {
namespace file_runs_test {

using chat::ChatContentType;
using chat::ChatEvent;
using extraction::FileRuns;
using extraction::ReadChats;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Milliseconds in a second: the helpers below take their times in seconds, while events carry
// milliseconds.
constexpr std::int64_t kSecond = 1000;
const QString kAnn = QStringLiteral("@ann:x.org");
const QString kBen = QStringLiteral("@ben:x.org");

ChatEvent text(const char* id, std::int64_t s, const QString& sender = kAnn)
{
    return message({.id = QString::fromUtf8(id), .ms = s * kSecond, .text = QStringLiteral("about the flat"), .sender = sender});
}
// Without a caption the photo belongs to a run; with one it ends the run before it and counts as
// the message the run precedes.
ChatEvent photo(const char* id, std::int64_t s, const QString& sender = kAnn, const char* caption = "")
{
    return message({.id = QString::fromUtf8(id), .ms = s * kSecond, .type = ChatContentType::image,
                    .text = QString::fromUtf8(caption), .sender = sender, .fileName = QStringLiteral("p.jpg")});
}
// Takes no sender, so the default of message() applies; the case that counts three files in one
// run of Ann's depends on it.
ChatEvent voice(const char* id, std::int64_t s, const char* body = "")
{
    return message({.id = QString::fromUtf8(id), .ms = s * kSecond, .type = ChatContentType::audio,
                    .text = QString::fromUtf8(body), .fileName = QStringLiteral("v.ogg")});
}
// Uses the formatter of the program itself, so the expected times follow its format and zone.
QString at(std::int64_t s)
{
    return ReadChats::formatTime(QDateTime::fromMSecsSinceEpoch(s * kSecond, Qt::UTC));
}

TEST(FileRunsGap, WritesMinutesHoursAndDays)
{
    // Each unit is cut off, not rounded: 59 min 59 s stays "59 min". Hours run up to just under
    // 48, with the minutes added only when they are not zero; from 48 h on, whole days are
    // written, so 95 h is 3 days with 23 h dropped.
    const std::pair<milliseconds, const char*> cases[] = {
        {seconds(59), "under a minute"},         {minutes(1), "1 min"},
        {minutes(59) + seconds(59), "59 min"},   {hours(1), "1 h"},
        {hours(2) + minutes(5), "2 h 5 min"},    {hours(47), "47 h"},
        {hours(47) + minutes(59), "47 h 59 min"}, {hours(48), "2 days"},
        {hours(95), "3 days"},
    };
    for (const auto& [duration, expected] : cases)
        EXPECT_EQ(FileRuns::gap(duration), QString::fromUtf8(expected)) << expected;
}

TEST(FileRunsFind, NotesEachRunBeforeItsFirstFile)
{
    struct Case
    {
        const char* what;
        std::vector<ChatEvent> events;
        FileRuns::KnownSources known;
        // Keyed by the id of the run's first file, the one the note is placed before.
        std::map<QString, QString> notes;
    };
    // Known sources are keyed by room and sender and hold the time and id of the message. The
    // photo is taken at 100 s, so a source at 5 s lies 95 s before it ("1 min"), while one at 500
    // s is later and cannot be followed.
    const FileRuns::KnownSources olderSource{{{QStringLiteral("!room"), kAnn}, {QDateTime::fromMSecsSinceEpoch(5 * kSecond, Qt::UTC), QStringLiteral("$known")}}};
    const FileRuns::KnownSources laterSource{{{QStringLiteral("!room"), kAnn}, {QDateTime::fromMSecsSinceEpoch(500 * kSecond, Qt::UTC), QStringLiteral("$known")}}};
    // In the second case $t at 10 s is 90 s before $p1 and 110 s before $p2, and both come out as
    // 1 min. In the third, the gap after the run counts from its last file: 4000 - 130 = 3870 s is
    // 1 h 4 min, where counting from $p1 would give 1 h 5 min. In the fourth, $v follows $p1 by 59
    // s and stays in its part, while $p2 follows $v by 60 s and opens a new one.
    const Case cases[] = {
        {"a single photo", {photo("$p1", 100)}, {}, {{"$p1", R"(<file_run from="@ann:x.org" count="1"/>)"}}},
        {"another sender between two photos splits them, not the search",
         {text("$t", 10), photo("$p1", 100), text("$b", 110, kBen), photo("$p2", 120)},
         {},
         {{"$p1", R"(<file_run from="@ann:x.org" count="1" follows="$t" gap_before="1 min"/>)"},
          {"$p2", R"(<file_run from="@ann:x.org" count="1" follows="$t" gap_before="1 min"/>)"}}},
        {"a captioned photo ends the run and is what it precedes",
         {photo("$p1", 100), photo("$p2", 130), photo("$c", 4000, kAnn, "the kitchen")},
         {},
         {{"$p1", R"(<file_run from="@ann:x.org" count="2" precedes="$c" gap_after="1 h 4 min"/>)"}}},
        {"a voice note with text joins the run; parts a minute apart",
         {photo("$p1", 100), voice("$v", 159, "transcribed?"), photo("$p2", 219)},
         {},
         {{"$p1", QStringLiteral(R"(<file_run from="@ann:x.org" count="3" parts="2 at %1, 1 at %2"/>)").arg(at(100), at(219))}}},
        {"an older known source is followed", {photo("$p1", 100)}, olderSource,
         {{"$p1", R"(<file_run from="@ann:x.org" count="1" follows="$known" gap_before="1 min"/>)"}}},
        {"a later known source is not", {photo("$p1", 100)}, laterSource,
         {{"$p1", R"(<file_run from="@ann:x.org" count="1"/>)"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileRuns found = FileRuns::find(c.events, c.known);
        // The whole map is compared, so a note on a file that does not begin a run fails the case
        // too.
        EXPECT_EQ(found.notes(), c.notes);
    }
}

TEST(FileRunsFind, EscapesTheSendersName)
{
    // Quotes, angle brackets and ampersands would break the attribute, so each must come out as an
    // entity, and the ampersands of those entities must not be escaped again.
    chat::ChatEvent::Fields f = photo("$p1", 100).fields();
    f.senderName = QStringLiteral("Ann \"<b>\" & co");
    f.senderMember = nullptr;
    const FileRuns found = FileRuns::find(std::vector<ChatEvent>{ChatEvent(f)});
    EXPECT_EQ(found.noteBefore(QStringLiteral("$p1")),
              QStringLiteral(R"(<file_run from="Ann &quot;&lt;b&gt;&quot; &amp; co" count="1"/>)"));
    // An id that begins no run gives no note, rather than an empty one.
    EXPECT_EQ(found.noteBefore(QStringLiteral("$other")), std::nullopt);
}

TEST(FileRunsBeside, FindsTheRunsAMessageDescribes)
{
    // Ben's message at 110 s splits Ann's photos into two runs. Looking from Ann's own messages,
    // the search passes over Ben's and finds both runs, in time order.
    const std::vector<ChatEvent> events{text("$t", 10), photo("$p1", 100), photo("$p2", 101), text("$b", 110, kBen),
                                        photo("$p3", 300), photo("$p4", 301), text("$after", 400)};
    // A part carries the time of its first file: $p2 at 101 s is listed under 100 s.
    const auto parts = [&](const char* a, const char* b, std::int64_t s) {
        return std::vector<FileRuns::Part>{{at(s), {QString::fromUtf8(a), QString::fromUtf8(b)}}};
    };
    EXPECT_EQ(FileRuns::beside(events, QStringLiteral("$t")),
              (std::vector<FileRuns::Beside>{{false, kAnn, parts("$p1", "$p2", 100)}, {false, kAnn, parts("$p3", "$p4", 300)}}));
    // The leading flag tells whether the run lies before the message: false seen from $t, true
    // seen from $after.
    EXPECT_EQ(FileRuns::beside(events, QStringLiteral("$after")),
              (std::vector<FileRuns::Beside>{{true, kAnn, parts("$p1", "$p2", 100)}, {true, kAnn, parts("$p3", "$p4", 300)}}));
    // Ben sent no files, and the runs of another sender are not offered for his message.
    EXPECT_TRUE(FileRuns::beside(events, QStringLiteral("$b")).empty());
}

TEST(FileRunsBeside, GivesTheDraftingResolverTheSameRuns)
{
    // Same search through the drafting types: events come in as shared pointers, and the runs come
    // back with std::string fields. The second run has a single photo here.
    std::vector<chat::ChatEventPtr> events;
    for (const ChatEvent& event : {text("$t", 10), photo("$p1", 100), photo("$p2", 101), text("$b", 110, kBen),
                                   photo("$p3", 300), text("$after", 400)})
        events.push_back(std::make_shared<const ChatEvent>(event));
    const std::vector<dorvik::FileRun> runs = FileRuns::besideForDrafts(events, QStringLiteral("$t"));
    // ASSERT, since the lines below index into the vector and must not run on a shorter one.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].before);
    EXPECT_EQ(runs[0].from, kAnn.toStdString());
    ASSERT_EQ(runs[0].parts.size(), 1u);
    EXPECT_EQ(runs[0].parts[0].at, at(100).toStdString());
    EXPECT_EQ(runs[0].parts[0].ids, (std::vector<std::string>{"$p1", "$p2"}));
    EXPECT_EQ(runs[1].parts[0].ids, (std::vector<std::string>{"$p3"}));
    const std::vector<dorvik::FileRun> later = FileRuns::besideForDrafts(events, QStringLiteral("$after"));
    ASSERT_EQ(later.size(), 2u);
    EXPECT_TRUE(later[0].before);
    EXPECT_TRUE(FileRuns::besideForDrafts(events, QStringLiteral("$b")).empty());
    // With no events at all, the id is not found and the result is empty.
    EXPECT_TRUE(FileRuns::besideForDrafts({}, QStringLiteral("$t")).empty());
}

} // namespace file_runs_test
} // namespace pellum::test
