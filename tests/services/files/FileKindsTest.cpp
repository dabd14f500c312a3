/*
 * Follows a file from its detected format to its typed object. The first tests check the lookup
 * tables between enumerations, extensions and MIME types, without touching the disk. The
 * AppFileTest cases then pass a FormatDetection to AppFile and check which subclass, extension and
 * MIME type come out, or which error. The detection decides all of these, even against the file's
 * name. The last case covers how long the bytes of a file stay shared in memory.
 */
#include "services/files/bindings/FormatDetection.h"
#include "services/files/models/AppFile.h"
#include "services/files/service/FileActions.h"
#include "tests/services/files/FilesFixture.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QFile>

namespace pellum::test {
namespace {

using namespace files;
using std::chrono::microseconds;

TEST(FileKindsTest, EnumerationTables)
{
    EXPECT_EQ(fileTypeFromString(QStringLiteral("image")), FileType::image);
    // Matching is case-sensitive, and an unknown or empty name becomes "other" instead of an
    // error.
    EXPECT_EQ(fileTypeFromString(QStringLiteral("Image")), FileType::other);
    EXPECT_EQ(fileTypeFromString(QStringLiteral("")), FileType::other);
    EXPECT_EQ(fileTypeName(FileType::document), QStringLiteral("document"));
    // The loops in the next test run from 0 to these counts and cast each index to the
    // enumeration, so the values must be consecutive from zero. Adding a member means updating the
    // number here.
    EXPECT_EQ(memberCount<ImageContainer>(), 8);
    EXPECT_EQ(memberCount<VideoContainer>(), 9);
    EXPECT_EQ(memberCount<AudioContainer>(), 13);
    EXPECT_EQ(extension(PdfFormat::pdf), QStringLiteral("pdf"));
    EXPECT_EQ(mimeType(PdfFormat::pdf), QStringLiteral("application/pdf"));
    EXPECT_EQ(mimeTypes(PdfFormat::pdf), QStringList{QStringLiteral("application/pdf")});
    EXPECT_EQ(mimeType(SheetFormat::csv), QStringLiteral("text/csv"));
    // Detection writes these exact names for documents.
    for (const char* name : {"doc", "docx", "odt"})
        EXPECT_TRUE(fromExtension<WordFormat>(QString::fromLatin1(name))) << name;
    for (const char* name : {"xls", "xlsx", "ods"})
        EXPECT_TRUE(fromExtension<SheetFormat>(QString::fromLatin1(name))) << name;
    for (const char* name : {"ppt", "pptx", "odp"})
        EXPECT_TRUE(fromExtension<SlideFormat>(QString::fromLatin1(name))) << name;
    // "htm" is an alias: it is accepted on lookup and leads to the html member.
    EXPECT_EQ(fromExtension<TextFormat>(QStringLiteral("htm")), TextFormat::html);
    // Extension lookup does not fold case, so callers must pass lower case; otherwise they get
    // nullopt.
    EXPECT_EQ(fromExtension<WordFormat>(QStringLiteral("DOCX")), std::nullopt);
    EXPECT_EQ(fromExtension<PdfFormat>(QStringLiteral("PDF")), std::nullopt);
    // A C++ enumerator cannot begin with a digit, so this extension and its member have different
    // names.
    EXPECT_EQ(fromExtension<GenericFileFormat>(QStringLiteral("7z")), GenericFileFormat::sevenZ);
}

TEST(FileKindsTest, EveryContainerIsFoundFromItsOwnMimeType)
{
    // Going to the MIME type and back must give the same member. If two containers shared one
    // preferred MIME type, the later one would come back as the earlier or the reverse, and this
    // would fail with its index.
    for (int i = 0; i < memberCount<ImageContainer>(); ++i)
        EXPECT_EQ(fromMimeType<ImageContainer>(mimeType(ImageContainer(i))), ImageContainer(i)) << i;
    for (int i = 0; i < memberCount<VideoContainer>(); ++i)
        EXPECT_EQ(fromMimeType<VideoContainer>(mimeType(VideoContainer(i))), VideoContainer(i)) << i;
    for (int i = 0; i < memberCount<AudioContainer>(); ++i)
        EXPECT_EQ(fromMimeType<AudioContainer>(mimeType(AudioContainer(i))), AudioContainer(i)) << i;
    // Unlike extensions, MIME types are normalised first: spaces, case and parameters are dropped,
    // so this text is looked up as "audio/opus", which is an alias of the ogg container.
    EXPECT_EQ(fromMimeType<AudioContainer>(QStringLiteral(" AUDIO/OPUS ; rate=48000")), AudioContainer::ogg);
    EXPECT_EQ(fromMimeType<AudioContainer>(QStringLiteral("audio/x-flac+ogg")), AudioContainer::ogg);
    EXPECT_EQ(fromMimeType<ImageContainer>(QStringLiteral("image/x-unheard-of")), std::nullopt);
}

TEST(FileKindsTest, PickerExtensionLists)
{
    const QStringList image = fileTypeExtensions(FileType::image);
    // The order is part of the contract: "jpg" comes before its synonym "jpeg".
    EXPECT_EQ(image.first(), QStringLiteral("jpg"));
    EXPECT_TRUE(image.contains(QStringLiteral("jpeg")));
    EXPECT_TRUE(image.contains(QStringLiteral("png")));
    const QStringList document = fileTypeExtensions(FileType::document);
    // The comparison is sensitive to order: pdf, then word, sheet and slide formats, then plain
    // text. Only the first 14 entries are fixed; later ones such as "json" may stand anywhere
    // after them.
    EXPECT_EQ(document.mid(0, 14),
              (QStringList{"pdf", "docx", "doc", "odt", "xlsx", "xls", "ods", "csv", "pptx", "ppt", "odp", "txt", "text", "log"}));
    EXPECT_TRUE(document.contains(QStringLiteral("json")));
    EXPECT_FALSE(document.contains(QStringLiteral("png")));
    // The list for "other" is empty, so a caller must not read it as a list of what is accepted.
    EXPECT_TRUE(fileTypeExtensions(FileType::other).isEmpty());
}

class AppFileTest : public FilesTest
{
protected:
    // Each file gets the same five bytes, whatever the detection claims, so differences in the
    // result can only come from the detection or the name. Calls with the default name write to
    // the same scratch name.
    std::shared_ptr<AppFile> make(const FormatDetection& d, const QString& name = QStringLiteral("f"))
    {
        return AppFile::create(writeScratch(name, "bytes"), name, d);
    }
};

TEST_F(AppFileTest, KindsFollowTheDetection)
{
    FormatDetection pdf;
    pdf.fileType = FileType::document;
    pdf.documentFormat = QStringLiteral("pdf");
    auto p = make(pdf, QStringLiteral("report"));
    ASSERT_TRUE(std::dynamic_pointer_cast<PdfFile>(p));
    EXPECT_EQ(p->extension(), QStringLiteral("pdf"));
    EXPECT_EQ(p->mimeType(), QStringLiteral("application/pdf"));
    EXPECT_EQ(p->size(), 5);

    FormatDetection docx = pdf;
    docx.documentFormat = QStringLiteral("docx");
    EXPECT_EQ(make(docx)->extension(), QStringLiteral("docx"));
    EXPECT_TRUE(std::dynamic_pointer_cast<WordFile>(make(docx)));

    // The file type stays at its default here, so the "zip" format has no effect: the result is a
    // generic file with extension "bin", just as for an empty detection.
    FormatDetection zip;
    zip.documentFormat = QStringLiteral("zip");
    for (const FormatDetection& d : {zip, FormatDetection{}}) {
        auto g = make(d);
        ASSERT_TRUE(std::dynamic_pointer_cast<GenericFile>(g));
        EXPECT_EQ(g->extension(), QStringLiteral("bin"));
        EXPECT_EQ(g->kind(), FileType::other);
    }

    FormatDetection svg;
    svg.fileType = FileType::image;
    svg.imageContainer = ImageContainer::svg;
    // A detected size of 300 by 150 is deliberately supplied and must be dropped: an SVG image
    // reports 0 by 0.
    svg.width = 300;
    svg.height = 150;
    auto s = std::dynamic_pointer_cast<ImageFile>(make(svg));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->width(), 0);
    EXPECT_EQ(s->height(), 0);

    FormatDetection audio;
    audio.fileType = FileType::audio;
    audio.audioContainer = AudioContainer::ogg;
    audio.audioCodec = AudioCodec::opus;
    audio.duration = microseconds(2'000'000);
    // Opus in Ogg carries a codecs parameter in its MIME type, while PCM in WAV below gives the
    // bare type.
    EXPECT_EQ(make(audio)->mimeType(), QStringLiteral("audio/ogg; codecs=opus"));
    audio.audioContainer = AudioContainer::wav;
    audio.audioCodec = AudioCodec::pcm;
    EXPECT_EQ(make(audio)->mimeType(), QStringLiteral("audio/wav"));
}

TEST_F(AppFileTest, DetectionsMissingTheirContainerAreRefused)
{
    FormatDetection image;
    image.fileType = FileType::image;
    EXPECT_THROW(make(image), FormatError);
    FormatDetection video;
    video.fileType = FileType::video;
    video.videoContainer = VideoContainer::mp4;
    EXPECT_THROW(make(video), FormatError); // no codec
    FormatDetection audio;
    audio.fileType = FileType::audio;
    EXPECT_THROW(make(audio), FormatError);
    FormatDetection document;
    document.fileType = FileType::document;
    // Once the type is document, an unknown format is an error; it does not fall back to a generic
    // file.
    document.documentFormat = QStringLiteral("abc");
    EXPECT_THROW(make(document), FormatError);
    // The empty detection is acceptable by itself, so the failure comes from the absent file. It
    // has a different exception type from the format errors above.
    EXPECT_THROW(AppFile::create(m_dir.filePath(QStringLiteral("gone")), QStringLiteral("gone"), FormatDetection{}),
                 RecoverableError);
}

TEST_F(AppFileTest, APngNamedJpgIsAPngImage)
{
    // PNG content under a .jpg name: the name is kept for display, while container, MIME type and
    // extension follow the content.
    const QString path = writeScratch(QStringLiteral("holiday.jpg"), png(40, 30));
    auto file = await(AppFile::fromFile(m_media.calls(), path));
    auto image = std::dynamic_pointer_cast<ImageFile>(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name(), QStringLiteral("holiday.jpg"));
    EXPECT_EQ(image->container(), ImageContainer::png);
    EXPECT_EQ(image->mimeType(), QStringLiteral("image/png"));
    EXPECT_EQ(image->extension(), QStringLiteral("png"));
    EXPECT_EQ(image->width(), 40);
    EXPECT_EQ(image->height(), 30);
}

TEST_F(AppFileTest, AsDocumentKeepsTheMediaTypeOnAGenericFile)
{
    FormatDetection video;
    video.fileType = FileType::video;
    video.videoContainer = VideoContainer::mov;
    video.videoCodec = VideoCodec::hevc;
    auto clip = make(video, QStringLiteral("clip.mov"));
    // Only the object changes, not the file: the result points at the same path and keeps
    // "video/quicktime" and "mov" where a generic file would otherwise report "bin".
    auto asDoc = FileActions::asDocument(clip);
    ASSERT_TRUE(std::dynamic_pointer_cast<GenericFile>(asDoc));
    EXPECT_EQ(asDoc->mimeType(), QStringLiteral("video/quicktime"));
    EXPECT_EQ(asDoc->extension(), QStringLiteral("mov"));
    EXPECT_EQ(asDoc->path(), clip->path());
    FormatDetection pdf;
    pdf.fileType = FileType::document;
    pdf.documentFormat = QStringLiteral("pdf");
    auto document = make(pdf);
    // A file that is already a document comes back as the same object.
    EXPECT_EQ(FileActions::asDocument(document), document);
}

TEST_F(AppFileTest, BytesAreReadOnceWhileHeld)
{
    auto file = make(FormatDetection{}, QStringLiteral("b"));
    auto first = await(file->bytes());
    EXPECT_EQ(*first, QByteArray("bytes"));
    // With the file deleted, another read would fail, so the next answer can only come from
    // memory. It is compared by pointer, not by content.
    QFile::remove(file->path());
    EXPECT_EQ(await(file->bytes()), first); // still held, so not read again
    first.reset();
    // Once nobody holds them the bytes are read again, and the file is gone. The worker that
    // read them may still be letting go of its copy for a moment after the answer arrived.
    const bool readAgain = spinUntil(
        [&] {
            // The result is discarded at the end of the statement, so polling does not itself keep
            // the bytes alive. A successful answer means that someone still held them, and the
            // loop tries again until the read fails or five seconds pass.
            try {
                await(file->bytes());
                return false;
            } catch (const RecoverableError&) {
                return true;
            }
        },
        std::chrono::seconds(5));
    EXPECT_TRUE(readAgain) << "the bytes stayed held after the last holder let go";
}

} // namespace
} // namespace pellum::test
