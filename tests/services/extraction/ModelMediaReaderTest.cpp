// The background runner's media reads over the program's media library: each file is read
// as what its content is, a voice note goes in a container the model takes, and the size
// and page limits hold; what cannot be read counts as not read, with the reason logged.
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatMediaInfo.h"
#include "services/dorvik/media/ModelMedia.h"
#include "services/extraction/runner/MediaExpander.h"
#include "services/files/models/AppFile.h"
#include "services/files/paths/FilePaths.h"
#include "tests/support/AsyncTestUtils.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RealMediaLibrary.h"

#include <QtCore/QFile>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace pellum::test {
namespace model_media_reader_test {

using chat::ChatContentType;
using chat::ChatEvent;
using extraction::CachingMediaReader;
using extraction::MediaExpander;

// The two literals are joined at compile time, so the build must define the directory macro as a
// quoted string.
QString fixture(const char* name)
{
    return QStringLiteral(PELLUM_EXTRACTION_FIXTURE_DIR "/media/") + QLatin1String(name);
}

//! What the model was handed.
struct Sent
{
    QString call;
    QString mimeType;
    int pageCount = 0;
    QByteArray bytes;
};

// Runs the real media preparation between two recording ends: fetches counts how often a file is
// asked for, and sent keeps what would have gone to the model. A test can thus tell a medium
// refused before the fetch from one refused after it.
class ModelMediaReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(dir.isValid());
        await(paths.initialize());
    }

    //! A message of \a type carrying a medium named \a name; \a declared is the size its
    //! message gives.
    static ChatEvent event(ChatContentType type, const QString& name, std::optional<qint64> declared = {})
    {
        ChatEvent::Fields f;
        // Both the event id and the media address come from the name, so two events need different
        // names to count as different media for the caching reader.
        f.id = QStringLiteral("$") + name;
        f.roomId = QStringLiteral("!r:x.org");
        f.senderId = QStringLiteral("@ann:x.org");
        f.contentType = type;
        f.mediaUrl = QStringLiteral("mxc://x.org/") + name;
        QJsonObject info{{QStringLiteral("fileName"), name}};
        // Without a declared size the key is left out altogether, and a size limit can then act
        // only on the fetched file. JSON numbers are doubles, which hold sizes of this order
        // exactly.
        if (declared)
            info.insert(QStringLiteral("size"), double(*declared));
        f.mediaInfo = chat::ChatMediaInfo::forContentType(type, info);
        return ChatEvent(std::move(f));
    }

    //! Reads through the program's media library, each event's medium being the file at \a path.
    std::shared_ptr<CachingMediaReader> readerOf(const QString& path)
    {
        // All three calls end in answer() and differ only in the label they record, which is how a
        // test sees which one the reader chose.
        CachingMediaReader::ModelCalls calls;
        calls.describeImage = [this](dorvik::ModelMedium medium, std::optional<QString>) {
            return answer("describe", std::move(medium));
        };
        calls.transcribeAudio = [this](dorvik::ModelMedium medium) { return answer("transcribe", std::move(medium)); };
        calls.readDocument = [this](dorvik::ModelMedium medium, std::optional<QString>, std::optional<QString>) {
            return answer("read", std::move(medium));
        };
        // The event is ignored and the same path is served every time. The lambdas hold the
        // fixture's pointer, so the reader must not outlive the test.
        auto fetch = [this, path](const ChatEvent&) {
            ++fetches;
            return files::AppFile::fromFile(media, path);
        };
        return CachingMediaReader::overModel(std::move(calls), std::move(fetch),
                                             std::make_shared<const dorvik::ModelMedia>(paths, media));
    }

    Future<QString> answer(const char* call, dorvik::ModelMedium medium)
    {
        // Recorded before answering, so an empty sent means that no model call was made at all.
        sent.push_back(Sent{QString::fromLatin1(call), medium.mimeType, medium.pageCount, medium.bytes});
        return Future<QString>::ready(QStringLiteral("what it says"));
    }

    //! A file of \a bytes named \a name in the test's folder.
    QString written(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // ASSERT cannot be used in a function that returns a value, so a failed open is reported
        // and the path is still returned. The file is closed, and so flushed, when the function
        // ends.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    //! A WAV of silence \a bytes long, header included.
    static QByteArray wav(qint64 bytes)
    {
        // Writes the low byte first, as WAV headers need: le(16000, 4) is 0x3E80 and gives the
        // bytes 80 3E 00 00.
        auto le = [](quint32 value, int width) {
            QByteArray out;
            for (int i = 0; i < width; ++i)
                out.append(char((value >> (8 * i)) & 0xff));
            return out;
        };
        // The header takes 44 bytes, and the RIFF size leaves out its own first 8, hence data +
        // 36. For a total of 1044 bytes, data is 1000 and the RIFF size 1036. The total must be at
        // least 44, or the unsigned count wraps. The format is mono at 16000 samples of 2 bytes,
        // so 32000 bytes a second.
        const quint32 data = quint32(bytes - 44);
        QByteArray out = "RIFF" + le(data + 36, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(16000, 4)
            + le(32000, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4);
        out.append(QByteArray(qsizetype(data), '\0'));
        return out;
    }

    QTemporaryDir dir;
    // The lambdas read dir when called, so dir has to stay declared above paths: members are built
    // in this order and destroyed in reverse.
    files::FilePaths paths{{[this] { return dir.filePath(QStringLiteral("tmp-root")); },
                            [this] { return dir.filePath(QStringLiteral("support-root")); }}};
    files::MediaCalls media = realMediaLibrary();
    std::vector<Sent> sent;
    int fetches = 0;
};

} // namespace model_media_reader_test

using namespace model_media_reader_test;

// Goes through the cases with a new reader for each. A row with a call expects one model request
// of that shape; a row with a null call expects no reading, no request and one logged reason.
TEST_F(ModelMediaReaderTest, EachMediumGoesAsWhatItIsOrCountsAsNotRead)
{
    struct Case
    {
        const char* what;
        ChatContentType type;
        QString path;
        //! The call and the MIME type the model gets; no call for a medium that is not read.
        const char* call;
        const char* mimeType;
        int pageCount = 0;
        //! The first bytes the model gets.
        QByteArray head{};
    };
    // Plain text under a .pdf name: it is refused only if the type is taken from the content and
    // not from the extension.
    const QString text = written(QStringLiteral("invoice.pdf"), "Invoice 42: two boxes of tiles, 45 EUR\n");
    // One byte over the limit with the header included. The event declares no size, so the refusal
    // rests on the file itself.
    const QString longNote = written(QStringLiteral("long.wav"), wav(dorvik::ModelMedia::kMaxBytes + 1));
    const std::vector<Case> cases = {
        {"a PNG photo goes as the model's JPEG", ChatContentType::image, fixture("dot.png"), "describe", "image/jpeg", 0,
         QByteArray("\xff\xd8\xff", 3)},
        {"a JPEG photo", ChatContentType::image, fixture("dot.jpg"), "describe", "image/jpeg", 0,
         QByteArray("\xff\xd8\xff", 3)},
        {"an Ogg voice note goes as it is", ChatContentType::audio, fixture("note.ogg"), "transcribe", "audio/ogg", 0,
         "OggS"},
        {"an m4a voice note of Opus is remuxed into Ogg", ChatContentType::audio, fixture("note-opus.m4a"), "transcribe",
         "audio/ogg", 0, "OggS"},
        {"an m4a voice note of AAC, which no remux without re-encoding brings into Ogg", ChatContentType::audio,
         fixture("note-aac.m4a"), nullptr, nullptr},
        {"a PDF with its page count", ChatContentType::file, fixture("one-page.pdf"), "read", "application/pdf", 1, "%PDF-"},
        {"a text file named like a PDF", ChatContentType::file, text, nullptr, nullptr},
        {"a PDF over 20 pages", ChatContentType::file, fixture("21-pages.pdf"), nullptr, nullptr},
        {"a picture sent as a voice note", ChatContentType::audio, fixture("dot.png"), nullptr, nullptr},
        {"a voice note over 12 MiB", ChatContentType::audio, longNote, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both records belong to the fixture and would otherwise carry over from the case before.
        sent.clear();
        fetches = 0;
        LogCapture log;
        const std::shared_ptr<CachingMediaReader> reader = readerOf(c.path);
        // The case's index, found by pointer distance, names the medium m0, m1 and so on. This
        // works only while c is a reference into cases; a copy would have an unrelated address.
        const ChatEvent medium = event(c.type, QStringLiteral("m") + QString::number(&c - cases.data()));

        const std::optional<QString> reading = await(MediaExpander::read(*reader, medium));

        if (!c.call) {
            EXPECT_FALSE(reading.has_value()) << "counted as not read";
            EXPECT_TRUE(sent.empty()) << "nothing went to the model";
            // Exactly one line: a medium dropped silently and one reported twice both fail here.
            EXPECT_EQ(log.countIn(QStringLiteral("services.extraction.runner"), QStringLiteral("was not read - ")), 1)
                << log.lines().join(QLatin1Char('\n')).toStdString();
            continue;
        }
        EXPECT_EQ(reading, QStringLiteral("what it says"));
        // Fatal because front() on an empty vector is undefined.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front().call, QLatin1String(c.call));
        EXPECT_EQ(sent.front().mimeType, QLatin1String(c.mimeType));
        EXPECT_EQ(sent.front().pageCount, c.pageCount);
        EXPECT_TRUE(sent.front().bytes.startsWith(c.head)) << sent.front().bytes.left(8).toHex().toStdString();
    }
}

TEST_F(ModelMediaReaderTest, ADocumentOverTheLimitByItsMessageIsNotFetched)
{
    const std::shared_ptr<CachingMediaReader> reader = readerOf(fixture("one-page.pdf"));
    // The file behind the reader is the one-page PDF that the other test reads, so only the size
    // given by the message can cause the refusal.
    const ChatEvent big = event(ChatContentType::file, QStringLiteral("big.pdf"), dorvik::ModelMedia::kMaxBytes + 1);
    EXPECT_FALSE(await(MediaExpander::read(*reader, big)).has_value());
    EXPECT_EQ(fetches, 0);

    // Another name makes this a new medium for the same reader. The limit is inclusive, and since
    // the refused document left fetches at 0, this read brings it to 1.
    const ChatEvent atTheLimit = event(ChatContentType::file, QStringLiteral("ok.pdf"), dorvik::ModelMedia::kMaxBytes);
    EXPECT_TRUE(await(MediaExpander::read(*reader, atTheLimit)).has_value()) << "a file of exactly 12 MiB is still read";
    EXPECT_EQ(fetches, 1);
}

} // namespace pellum::test
