// Image export, against the stored bytes and against pdfimages.
#include "native/varnel_media/pdf/ImageExport.h"
#include "native/varnel_media/pdf/PdfInternal.h"
#include "tests/native/varnel_media/pdf/PdfFixtures.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace pellum::test;
using namespace std::string_literals;

// Builds one-page PDFs from image streams with known bytes, exports their images into a folder,
// and checks the returned count and the files by bytes, by pixels or against pdfimages. Each test
// makes its streams in a PdfBuilder, has writeWithImages draw and save them, then calls extract.
// Output names carry object numbers, which are read back from the saved PDF because qpdf's writer
// may renumber objects. The tests share no files, since each works in the temporary folder of its
// own fixture.
std::string jpegBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // A QImage created by size has uninitialised pixels, so this fill must cover the whole image
    // before the corner is painted.
    painter.fillRect(image.rect(), QColor(30, 120, 200));
    painter.fillRect(0, 0, width / 2, height / 2, QColor(250, 200, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes.toStdString();
}

// `rest` is PDF syntax placed inside the dictionary, so it has to be complete key and value pairs.
// Length is left out because PdfBuilder::stream sets it.
std::string imageDict(int width, int height, const std::string& rest)
{
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height)
        + " " + rest + " >>";
}

class PdfImagesTest : public testing::Test
{
protected:
    void SetUp() override { ensureGuiApplication(); }
    // Adds a page that draws each image; returns the file written.
    std::string writeWithImages(PdfBuilder& b, std::vector<QPDFObjectHandle> images)
    {
        std::string resources = "<< /XObject <<";
        std::string content;
        // Image i is drawn 100 units square at height 100 * i, so i = 2 gives "q 100 0 0 100 0 200
        // cm /Im2 Do Q". Without q and Q the matrices would multiply and the second image would be
        // scaled by 100 twice.
        for (size_t i = 0; i < images.size(); ++i) {
            resources += " /Im" + std::to_string(i) + " " + images[i].unparse();
            content += "q 100 0 0 100 0 " + std::to_string(100 * i) + " cm /Im" + std::to_string(i) + " Do Q\n";
        }
        b.addPage(content, resources + " >> >>");
        // The name is fixed, so a second call in the same test would replace the first file.
        const std::string file = path("images.pdf");
        b.write(file);
        return file;
    }
    // Object numbers of the image XObjects of a written file, in number order.
    std::vector<int> imageObjects(const std::string& file)
    {
        QPDF pdf;
        pdf.processFile(file.c_str());
        std::vector<int> numbers;
        for (auto& o : pdf.getAllObjects()) {
            // Only Subtype is tested, so this also lists an image that has no Type, which the
            // export leaves out.
            if (o.isStream() && o.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
                numbers.push_back(o.getObjectID());
        }
        return numbers;
    }
    int extract(const std::string& file, const std::string& folder)
    {
        // The folder is made first, so a count of 0 cannot come from a folder that was simply
        // never created by the test.
        QDir().mkpath(QString::fromStdString(folder));
        return pdf_extract_images_internal(file.c_str(), folder.c_str(), nullptr);
    }
    std::string path(const std::string& name) const { return m_dir.filePath(QString::fromStdString(name)).toStdString(); }
    QStringList files(const std::string& folder) const
    {
        return QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
    }
    // Removed with the fixture after each test, so folders such as "out" start empty every time.
    QTemporaryDir m_dir;
};

TEST_F(PdfImagesTest, EachKindIsWrittenAsItsFile)
{
    PdfBuilder b;
    const std::string jpeg = jpegBytes(16, 8);
    const std::string jbig2 = "\x97JB2 stand-in bytes";
    // The s suffix keeps the zero bytes; as a plain C string this would end after \xFF. Two rows
    // of three RGB pixels make 18 bytes.
    const std::string rgb = "\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x10\x20\x30\x40\x50\x60\x70\x80\x90"s;
    auto dct = b.stream(jpeg, imageDict(16, 8, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"));
    auto dctArray = b.stream(jpeg, imageDict(16, 8, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/DCTDecode]"));
    // The filters apply in array order: Flate is undone first and what remains is the JPEG file,
    // which is expected byte for byte.
    auto flateDct = b.stream(deflate(jpeg), imageDict(16, 8, "/ColorSpace /DeviceRGB /BitsPerComponent 8"
                                                               " /Filter [/FlateDecode /DCTDecode]"));
    auto flate = b.stream(deflate(rgb), imageDict(3, 2, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode]"));
    auto jb2 = b.stream(jbig2, imageDict(8, 8, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode"));
    const std::string file = writeWithImages(b, {dct, dctArray, flateDct, flate, jb2});
    // The ids are used by position below, so ids[3] must be the Flate image. This relies on the
    // written object numbers rising in the order the images were passed.
    const std::vector<int> ids = imageObjects(file);
    ASSERT_EQ(ids.size(), 5u);

    const std::string out = path("out");
    EXPECT_EQ(extract(file, out), 5);
    auto named = [&](int id, const char* ext) { return out + "/image_" + std::to_string(id) + ext; };
    EXPECT_EQ(readFile(named(ids[0], ".jpg")), jpeg);
    EXPECT_EQ(readFile(named(ids[1], ".jpg")), jpeg);
    EXPECT_EQ(readFile(named(ids[2], ".jpg")), jpeg); // inflated
    EXPECT_EQ(readFile(named(ids[4], ".jbig2")), jbig2);
    const auto bmp = readFile(named(ids[3], ".bmp"));
    ASSERT_TRUE(bmp.has_value());
    // 3 x 2 at 24 bits: stride 12 (9 bytes of pixels, 3 of padding), 54 + 24 bytes.
    ASSERT_EQ(bmp->size(), 78u);
    EXPECT_EQ(bmp->substr(0, 2), "BM");
    // Reads a little-endian 32-bit value. The bytes go through uint8_t because char may be signed,
    // and the top one is shifted as unsigned so that it can reach the sign bit: FE FF FF FF gives
    // -2.
    auto i32 = [&](size_t at) {
        return static_cast<int32_t>(static_cast<uint8_t>((*bmp)[at]) | static_cast<uint8_t>((*bmp)[at + 1]) << 8
                                    | static_cast<uint8_t>((*bmp)[at + 2]) << 16
                                    | static_cast<uint32_t>(static_cast<uint8_t>((*bmp)[at + 3])) << 24);
    };
    EXPECT_EQ(i32(2), 78);
    EXPECT_EQ(i32(10), 54);
    EXPECT_EQ(i32(18), 3);
    // A negative BMP height means rows run from the top down, so the first row after the header is
    // the first row of the PDF samples.
    EXPECT_EQ(i32(22), -2);
    EXPECT_EQ(i32(34), 24);
    // Pixels per metre: 72 dpi / 0.0254 is about 2835.
    EXPECT_EQ(i32(38), 2835);
    // BMP stores blue, green, red, so the red pixel FF 00 00 becomes 00 00 FF. The explicit length
    // keeps the zero bytes, including the three of padding.
    EXPECT_EQ(bmp->substr(54, 12), std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\x00\x00\x00", 12));
    EXPECT_EQ(bmp->substr(66, 12), std::string("\x30\x20\x10\x60\x50\x40\x90\x80\x70\x00\x00\x00", 12));
}

TEST_F(PdfImagesTest, OneBitGrayBecomesBlackAndWhite)
{
    PdfBuilder b;
    // 0xA0 is 1010 0000 in binary; a width of 3 uses the bits 1, 0, 1 and the other five are row
    // padding.
    auto gray = b.stream(std::string("\xA0", 1), imageDict(3, 1, "/ColorSpace /DeviceGray /BitsPerComponent 1"));
    const std::string file = writeWithImages(b, {gray});
    const std::string out = path("out");
    ASSERT_EQ(extract(file, out), 1);
    const auto bmp = readFile(out + "/image_" + std::to_string(imageObjects(file)[0]) + ".bmp");
    ASSERT_TRUE(bmp.has_value());
    // In DeviceGray 1 is white, so the bits give white, black, white, each widened to three bytes,
    // then three bytes of padding.
    EXPECT_EQ(bmp->substr(54), std::string("\xFF\xFF\xFF\x00\x00\x00\xFF\xFF\xFF\x00\x00\x00", 12));
}

TEST_F(PdfImagesTest, ImagesOutOfBoundsAreSkipped)
{
    PdfBuilder b;
    auto zeroWide = b.stream("", imageDict(0, 4, "/ColorSpace /DeviceGray /BitsPerComponent 8"));
    // The stream holds all 20000 samples, so the height is the reason for the skip and not missing
    // data.
    auto tooTall = b.stream(std::string(20000, '\x80'), imageDict(1, 20000, "/ColorSpace /DeviceGray /BitsPerComponent 8"));
    auto fine = b.stream(std::string(4, '\x80'), imageDict(2, 2, "/ColorSpace /DeviceGray /BitsPerComponent 8"));
    const std::string file = writeWithImages(b, {zeroWide, tooTall, fine});
    const std::string out = path("out");
    EXPECT_EQ(extract(file, out), 1);
    // Counting the files as well shows that a skipped image leaves no empty or partial file
    // behind.
    EXPECT_EQ(files(out).size(), 1);
}

TEST_F(PdfImagesTest, AnImageWithoutTypeIsNotExported)
{
    PdfBuilder b;
    // Written out by hand because imageDict always adds Type. The size and samples are valid, so
    // the missing Type alone decides, and the quick check and the export have to agree on it.
    auto untyped = b.stream(std::string(4, '\x80'), "<< /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray >>");
    const std::string file = writeWithImages(b, {untyped});
    EXPECT_EQ(pdf_has_images_internal(file.c_str(), nullptr), 0);
    EXPECT_EQ(extract(file, path("out")), 0);
}

TEST_F(PdfImagesTest, APathThatDoesNotFitIsSkippedNotCut)
{
    PdfBuilder b;
    auto jpeg = b.stream(jpegBytes(8, 8), imageDict(8, 8, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"));
    const std::string file = writeWithImages(b, {jpeg});
    std::string deep = path("d");
    // The shortest name added to the folder, such as "/image_1.jpg", has 12 characters. Stopping
    // no earlier than 8 below the limit therefore puts the full path at least 4 over it.
    while (deep.size() < varnel::pdf::kMaxImagePath - 8)
        deep += "/" + std::string(100, 'x');
    EXPECT_EQ(extract(file, deep), 0);
    EXPECT_TRUE(files(deep).isEmpty());
    // The parent a cut name would have landed in holds nothing either.
    EXPECT_TRUE(files(deep.substr(0, deep.rfind('/'))).isEmpty());
}

TEST_F(PdfImagesTest, ADeflateBombIsSkipped)
{
    PdfBuilder b;
    // 200 MiB of zeros deflate to about 200 KB.
    const std::string bomb = deflate(std::string(size_t{200} << 20, '\0'));
    auto overJpeg = b.stream(bomb, imageDict(8, 8, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]"));
    // 8000 * 8000 * 3 is 192,000,000 bytes, less than the 209,715,200 the stream inflates to, so
    // the image is not skipped for lack of samples.
    auto overSamples = b.stream(bomb, imageDict(8000, 8000, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"));
    auto fine = b.stream(jpegBytes(8, 8), imageDict(8, 8, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"));
    const std::string file = writeWithImages(b, {overJpeg, overSamples, fine});
    const std::string out = path("out");
    // The good image comes last, so this also shows that a refused stream does not end the export.
    EXPECT_EQ(extract(file, out), 1);
    EXPECT_EQ(files(out).size(), 1);
}

TEST_F(PdfImagesTest, InflateRefusesCutAndOversizedStreams)
{
    const std::string packed = deflate(std::string(100000, 'a'));
    EXPECT_EQ(varnel::pdf::inflateZlib(packed, 1 << 20)->size(), 100000u);
    // Half a stream gives nothing at all, not the part that could be inflated.
    EXPECT_FALSE(varnel::pdf::inflateZlib(packed.substr(0, packed.size() / 2), 1 << 20).has_value());
    // The limit is one byte below the real size of 100000: output over the limit is refused, not
    // cut to fit.
    EXPECT_FALSE(varnel::pdf::inflateZlib(packed, 99999).has_value());
    EXPECT_FALSE(varnel::pdf::inflateZlib("not zlib", 1 << 20).has_value());
}

// pdfimages is the reference: it lists the same images, its raw JPEG output has our bytes and
// its decoded output our pixels.
TEST_F(PdfImagesTest, AgreesWithPdfimages)
{
    PdfBuilder b;
    const std::string jpeg = jpegBytes(24, 16);
    std::string rgb;
    // The largest values are 6 * 36 = 216, 4 * 60 = 240 and 10 * 20 = 200, so no channel wraps. No
    // two pixels are equal, which makes swapped rows, columns or channels visible.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            rgb += {static_cast<char>(x * 36), static_cast<char>(y * 60), static_cast<char>((x + y) * 20)};
    std::string gray;
    // Twelve 1-bit pixels take two bytes a row, with the low half of \xF0 as padding. Rows
    // alternate between 0x55 and 0xAA, so an upside-down result would differ.
    for (int y = 0; y < 4; ++y)
        gray += std::string(1, static_cast<char>(y % 2 ? 0xAA : 0x55)) + std::string(1, '\xF0');
    auto dct = b.stream(jpeg, imageDict(24, 16, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"));
    auto samples = b.stream(deflate(rgb), imageDict(7, 5, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"));
    auto mono = b.stream(gray, imageDict(12, 4, "/ColorSpace /DeviceGray /BitsPerComponent 1"));
    const std::string file = writeWithImages(b, {dct, samples, mono});
    const std::vector<int> ids = imageObjects(file);
    const std::string out = path("ours");
    ASSERT_EQ(extract(file, out), 3);

    const auto list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QString::fromStdString(file)});
    ASSERT_TRUE(list.has_value()) << "pdfimages is needed (poppler-utils)";
    std::vector<int> listed;
    // The first two lines of the listing are its heading and a rule.
    for (const QString& line : list->split(u'\n').mid(2)) {
        const QStringList cols = words(line);
        // Column 10 is the object number; the size check passes over the blank line at the end.
        if (cols.size() > 11)
            listed.push_back(cols[10].toInt());
    }
    // The listing follows the page, while imageObjects gives number order.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, ids);

    const std::string theirs = path("theirs");
    QDir().mkpath(QString::fromStdString(theirs));
    // With -j a JPEG stream is saved as it is stored, which allows a byte comparison. The prefixes
    // j and p keep the two runs from overwriting each other.
    ASSERT_TRUE(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-j"), QString::fromStdString(file),
                                                      QString::fromStdString(theirs + "/j")}));
    ASSERT_TRUE(runTool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QString::fromStdString(file),
                                                      QString::fromStdString(theirs + "/p")}));
    // Files are numbered in drawing order, which is our object order here.
    EXPECT_EQ(readFile(theirs + "/j-000.jpg"), readFile(out + "/image_" + std::to_string(ids[0]) + ".jpg"));
    for (int i : {1, 2}) {
        const QImage ours(QString::fromStdString(out + "/image_" + std::to_string(ids[i]) + ".bmp"));
        const QImage reference(QString::fromStdString(theirs + "/p-00" + std::to_string(i) + ".png"));
        ASSERT_FALSE(ours.isNull());
        ASSERT_FALSE(reference.isNull());
        // The files may load in different pixel formats, such as a 1-bit PNG against a 24-bit BMP,
        // so both are brought to one format before comparing.
        EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32), reference.convertToFormat(QImage::Format_RGB32))
            << "image " << i;
        // Kept side by side, enlarged, for looking at.
        const QString kept = QStringLiteral(VM_TEST_OUTPUT_DIR "/pdf-images");
        QDir().mkpath(kept);
        // The default scaling repeats pixels without smoothing, so the 7 x 5 image becomes 140 x
        // 100 with hard edges.
        ours.scaled(ours.size() * 20).save(kept + QStringLiteral("/image%1-ours.png").arg(i));
        reference.scaled(reference.size() * 20).save(kept + QStringLiteral("/image%1-pdfimages.png").arg(i));
    }
}

} // namespace
