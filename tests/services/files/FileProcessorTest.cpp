// The pre-upload compressor with the fake media library: which files are re-encoded, the
// names of the results, and when a result is kept.
#include "services/files/service/FileProcessor.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

namespace pellum::test {
namespace {

using files::FileProcessor;
using files::UploadQueue;

class FileProcessorTest : public FilesTest
{
protected:
    // Builds a queue row backed by a real file in the scratch folder, so the size field agrees
    // with the size on disk. The id and the path are the same string, and the content is filler
    // that no real codec could read.
    UploadQueue row(const QString& name, const QString& mime, qsizetype bytes)
    {
        UploadQueue r;
        r.id = QStringLiteral("org/coll/rec/") + name;
        r.path = r.id;
        r.fileName = name;
        r.mimeType = mime;
        r.localPath = writeScratch(name, QByteArray(bytes, 'p'));
        r.size = bytes;
        return r;
    }
    bool called(const std::string& symbol)
    {
        const auto calls = m_media.takeCalls();
        return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(symbol, 0) == 0; });
    }
    FileProcessor& processor() { return m_processor; }

    FileProcessor m_processor{paths(), m_media.calls()};
};

// Pins the rules by type: PNG, audio and video are compressed even when small, while GIF, SVG and
// PDF are left alone even at 900 KiB. JPEG depends on size: 153600 bytes stays as it is and 204800
// is compressed. The type is matched without regard to case.
TEST_F(FileProcessorTest, TheTypeAndSizeDecideWhatIsReEncoded)
{
    struct Case
    {
        const char* mime;
        qsizetype size;
        bool processed;
    };
    const std::vector<Case> cases = {
        {"image/png", 10 * 1024, true},       {"IMAGE/PNG", 10 * 1024, true},  {"image/jpeg", 150 * 1024, false},
        {"image/jpeg", 204800, true},         {"image/gif", 900 * 1024, false}, {"image/svg+xml", 900 * 1024, false},
        {"audio/mpeg", 10, true},             {"video/quicktime", 10, true},   {"application/pdf", 900 * 1024, false},
    };
    for (const auto& c : cases) {
        // Drops the calls already recorded, so a compression in one case cannot be counted for the
        // next.
        m_media.takeCalls();
        const UploadQueue input = row(QStringLiteral("file.bin"), QString::fromLatin1(c.mime), c.size);
        const UploadQueue output = await(processor().processFile(input));
        const auto calls = m_media.takeCalls();
        // Matches the compress calls of each media kind by their common ending. The thumbnail made
        // for a video is logged as "image_thumb" and so does not count.
        const bool compressed = std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
            return call.find("_compress") != std::string::npos;
        });
        EXPECT_EQ(compressed, c.processed) << c.mime << " " << c.size;
        // The fake's copy is never smaller, so every row comes back as it was.
        EXPECT_EQ(output, input) << c.mime;
    }
}

TEST_F(FileProcessorTest, ASmallerResultReplacesTheFileUnderItsNewName)
{
    // Has to exist before processing starts, or the line checked below would not be captured.
    LogCapture log;
    // Scripts a success with 400 bytes of output against the 1000 of the input, small enough for
    // the result to be kept.
    m_media.scriptResult("image_compress", 0, 400);
    const UploadQueue input = row(QStringLiteral("Holiday.PNG"), QStringLiteral("image/png"), 1000);
    const UploadQueue output = await(processor().processFile(input));
    EXPECT_EQ(output.fileName, QStringLiteral("Holiday.jpg"));
    // The local copy carries ".tmp" before its extension, while the file name shown in the row
    // does not: "Holiday.PNG" becomes "Holiday.jpg" in the row and "Holiday.tmp.jpg" on disk.
    EXPECT_EQ(output.localPath, m_scratch + QStringLiteral("/Holiday.tmp.jpg"));
    EXPECT_EQ(output.size, 400);
    // The MIME type keeps its old value even though the name now ends in ".jpg".
    EXPECT_EQ(output.mimeType, QStringLiteral("image/png"));
    const QStringList lines = log.lines();
    // The line contains the elapsed time, which varies, so its start and its end are checked
    // separately.
    const auto processed = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("Processed \"Holiday.PNG\" in "));
    });
    ASSERT_NE(processed, lines.end());
    // From 1000 to 400 bytes is a change of -600 / 1000, written as -60.0%.
    EXPECT_TRUE(processed->endsWith(QStringLiteral("ms (-60.0%)"))) << processed->toStdString();
}

TEST_F(FileProcessorTest, FailedEmptyOrNoSmallerResultsLeaveTheRowAsItWas)
{
    struct Case
    {
        const char* name;
        int code;
        double bytes;
        bool outputStays;
    };
    // A result counts only when the code is 0 and the output is both non-empty and smaller than
    // the input. Equal size is not enough, and 0 bytes must not pass for a perfect saving.
    const std::vector<Case> cases = {
        {"code -3", -3, 0, false},
        {"same size", 0, 1000, false},
        {"empty", 0, 0, true}, // left for the uploader's staging clean-up
    };
    for (const auto& c : cases) {
        m_media.scriptResult("audio_compress", c.code, c.bytes);
        const QString output = m_scratch + QStringLiteral("/note.tmp.m4a");
        // Only the "empty" case gets here. The output is created in advance to give the processor
        // a file of 0 bytes to find.
        if (c.bytes == 0 && c.code == 0)
            QFile(output).open(QIODevice::WriteOnly); // the library answered 0 and wrote nothing
        const UploadQueue input = row(QStringLiteral("note.ogg"), QStringLiteral("audio/ogg"), 1000);
        EXPECT_EQ(await(processor().processFile(input)), input) << c.name;
        EXPECT_EQ(QFileInfo::exists(output), c.outputStays) << c.name;
        // The empty output stays behind by design, so it is removed here to keep the cases
        // independent.
        QFile::remove(output);
    }
}

TEST_F(FileProcessorTest, AVideoGetsAThumbnailNamedByItsStagedFile)
{
    const UploadQueue input = row(QStringLiteral("clip.mov"), QStringLiteral("video/quicktime"), 5000);
    await(processor().processFile(input));
    const auto calls = m_media.takeCalls();
    // The thumbnail lies beside the staged file and is named from its base name: "clip.mov" gives
    // "thumb_clip.jpg".
    const std::string thumb = (m_scratch + QStringLiteral("/thumb_clip.jpg")).toStdString();
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const std::string& c) {
        return c.rfind("image_thumb", 0) == 0 && c.find(thumb) != std::string::npos && c.find("1000") != std::string::npos
            && c.find("512") != std::string::npos;
    }));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(thumb)));
    // The compressed copy names the same thumbnail as the staged file.
    EXPECT_EQ(FileProcessor::thumbnailPath(m_scratch + QStringLiteral("/clip.tmp.mp4")), QString::fromStdString(thumb));
}

TEST_F(FileProcessorTest, ResizedBytesComeOnlyWhenSmallerAndNoFolderStays)
{
    // Plain filler is enough, as the outcome rests on the library's answer and the size
    // comparison.
    const QByteArray notAnImage(3000, 'n');
    struct Case
    {
        const char* name;
        int code;
        double bytes;
        std::optional<QByteArray> answer;
    };
    const std::vector<Case> cases = {
        {"not smaller", 0, 0, std::nullopt}, // the fake copies the input
        {"refused", -2, 0, std::nullopt},
        {"smaller", 0, 200, QByteArray(200, 'x')},
    };
    for (const auto& c : cases) {
        // The first case scripts nothing and so gets the default copy: 3000 bytes against 3000 is
        // not smaller, and the answer is nullopt.
        if (c.code != 0 || c.bytes > 0)
            m_media.scriptResult("image_compress", c.code, c.bytes);
        EXPECT_EQ(await(processor().resizeImageBytes(notAnImage)), c.answer) << c.name;
        // The working files must be gone after success and refusal alike.
        EXPECT_TRUE(QDir(m_temporaryRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << c.name;
    }
}

} // namespace
} // namespace pellum::test
