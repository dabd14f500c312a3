// The chunk's media reader over the AI layer's media-readings table: a medium read once is
// answered from the table by a later run, and a failed read keeps nothing.
#include "services/dorvik/data/DorvikMediaReadingDataAccess.h"
#include "services/extraction/runner/MediaExpander.h"
#include "tests/services/extraction/ExtractionStoreFixture.h"
#include "tests/services/extraction/RunnerTestSupport.h"
#include "tests/support/AsyncTestUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellum::test {
namespace media_readings_table_test {

using chat::ChatContentType;
using chat::ChatEvent;
using database::Value;
using extraction::CachingMediaReader;

// Each test builds its own CachingMediaReader over one real table on the fixture's connection. The
// readers share nothing but that table and the m_reads counter, so a reading that passes from one
// reader to another can only have come through the table.
class MediaReadingsTableTest : public ExtractionStoreTest
{
protected:
    void SetUp() override
    {
        ExtractionStoreTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this check keeps
        // the table from being built on a store that failed to open.
        if (HasFatalFailure())
            return;
        m_table = std::make_unique<dorvik::DorvikMediaReadingDataAccess>(connection());
    }
    void TearDown() override
    {
        // Readers hold the table as a raw pointer, so pending work is settled before the table
        // goes, and the table goes before the base class tears down the store under it.
        settle();
        m_table.reset();
        ExtractionStoreTest::TearDown();
    }

    //! A reader whose image reads answer \a answer (or fail without one), counting them.
    std::unique_ptr<CachingMediaReader> reader(std::optional<QString> answer)
    {
        // Fills the two reader slots that are not for images; a read sent to the wrong slot fails
        // instead of raising m_reads.
        const auto fail = [](const ChatEvent&) {
            return Future<QString>::failed(std::make_exception_ptr(std::runtime_error("offline")));
        };
        return std::make_unique<CachingMediaReader>(
            [this, answer](const ChatEvent&) {
                // Counted before the answer is chosen, so a failing read counts as a read too.
                ++m_reads;
                // No answer gives a failed future, while a blank string gives a ready one; the
                // failure test uses both ways of having no reading.
                if (!answer)
                    return Future<QString>::failed(std::make_exception_ptr(std::runtime_error("offline")));
                return Future<QString>::ready(*answer);
            },
            fail, fail, m_table.get());
    }
    static ChatEvent photo(const char* id)
    {
        chat::ChatEvent::Fields f = message({.id = QString::fromUtf8(id), .type = ChatContentType::image}).fields();
        // The address is the same for every id, so photo("$a") and photo("$b") are two messages
        // carrying one medium.
        f.mediaUrl = QStringLiteral("mxc://x/cake");
        return ChatEvent(f);
    }

    std::unique_ptr<dorvik::DorvikMediaReadingDataAccess> m_table;
    int m_reads = 0;
};

TEST_F(MediaReadingsTableTest, AReadingIsKeptAndALaterRunReadsItFromTheTable)
{
    const auto first = reader(QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(await(first->readImage(photo("$a"))), QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(m_reads, 1);
    EXPECT_EQ(await(first->readImage(photo("$a"))), QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(m_reads, 1) << "a medium read once is answered from the reader's own readings";
    const database::Rows rows = query("SELECT media_key, kind, content, event_id, room_id FROM dorvik_media_readings");
    // Fatal because the next lines index rows[0].
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("media_key").toQString(), QStringLiteral("mxc://x/cake"));
    EXPECT_EQ(rows[0].at("kind").toQString(), QStringLiteral("image"));
    EXPECT_EQ(rows[0].at("event_id").toQString(), QStringLiteral("$a"));
    EXPECT_EQ(rows[0].at("room_id").toQString(), QStringLiteral("!room"));

    // The same picture posted again, read by the next run's reader: no new read.
    const auto later = reader(QStringLiteral("never asked"));
    // This reader has no readings of its own and would answer "never asked" if its callback ran.
    // Getting the first reader's text with m_reads still at 1 shows that the table is searched by
    // medium, not by event, as the row was stored for $a.
    EXPECT_EQ(await(later->readImage(photo("$b"))), QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(m_reads, 1);
    // A table hit also lands in the reader's own readings, under the id of the event that asked.
    EXPECT_EQ(later->cached(QStringLiteral("$b")), QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dorvik_media_readings").toInt(), 1);
}

TEST_F(MediaReadingsTableTest, AFailedReadAnswersItsSentenceAndKeepsNothing)
{
    const auto failing = reader(std::nullopt);
    // The failed future does not reach the caller as an exception; the reader turns it into a
    // fixed sentence.
    EXPECT_EQ(await(failing->readImage(photo("$a"))),
              QStringLiteral("This image could not be downloaded. Tell the user it is unavailable."));
    // The sentence is only an answer and must not be held as a reading, or a passing failure would
    // be repeated as the picture's content.
    EXPECT_EQ(failing->cached(QStringLiteral("$a")), std::nullopt);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dorvik_media_readings").toInt(), 0);
    // A blank answer is no reading either.
    const auto blank = reader(QStringLiteral("   "));
    EXPECT_EQ(await(blank->readImage(photo("$a"))),
              QStringLiteral("This image could not be downloaded. Tell the user it is unavailable."));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dorvik_media_readings").toInt(), 0);
}

TEST_F(MediaReadingsTableTest, OverlappingReadsOfOneFileMakeOneRead)
{
    // Holds the read open until the test completes it, so the second request surely arrives while
    // the first is running.
    Completer<QString> answer;
    const auto fail = [](const ChatEvent&) {
        return Future<QString>::failed(std::make_exception_ptr(std::runtime_error("offline")));
    };
    CachingMediaReader reader(
        [this, answer](const ChatEvent&) {
            ++m_reads;
            return answer.future();
        },
        fail, fail, m_table.get());
    // The photo and its forward share one upload.
    Future<QString> first = reader.readImage(photo("$a"));
    Future<QString> forward = reader.readImage(photo("$b"));
    ASSERT_TRUE(spinUntil([this] { return m_reads == 1; }));
    // Gives a second read time to start if there were one; without this the count could be 1 only
    // because it was checked too early.
    settle();
    EXPECT_EQ(m_reads, 1) << "the second read joins the running one";
    answer.complete(QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(await(first), QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(await(forward), QStringLiteral("A sponge cake with strawberries."));
    // The joined event gets its own entry in the reader, while the table still holds one row for
    // the shared file.
    EXPECT_EQ(reader.cached(QStringLiteral("$b")), QStringLiteral("A sponge cake with strawberries."));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM dorvik_media_readings").toInt(), 1);
}

} // namespace media_readings_table_test
} // namespace pellum::test
