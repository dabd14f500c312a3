// Text of documents and pages: the page driver, separators, forms and image markers, and
// agreement with pdftotext on pages written by Qt's PDF writer.
#include "native/varnel_media/VarnelMediaAbi.h"
#include "native/varnel_media/pdf/PdfInternal.h"
#include "tests/native/varnel_media/pdf/PdfFixtures.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pellum::test;

// Builds the body of a stream object with a matching /Length. The line feed before endstream is
// not counted in it. `extra` lands directly behind the number, so it must start with a space, or
// "/Length 10/Type" style text would be run together.
std::string streamObject(const std::string& data, const std::string& extra = "")
{
    return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

// Each test gets a temporary directory of its own, which goes away with the fixture, so the
// default name doc.pdf can be used by every test.
class PdfTextTest : public testing::Test
{
protected:
    std::string path(const std::string& name) const { return m_dir.filePath(QString::fromStdString(name)).toStdString(); }
    std::string save(const std::string& bytes, const std::string& name = "doc.pdf")
    {
        writeFile(path(name), bytes);
        return path(name);
    }
    std::string save(PdfBuilder& b, const std::string& name = "doc.pdf")
    {
        b.write(path(name));
        return path(name);
    }
    QTemporaryDir m_dir;
};

TEST_F(PdfTextTest, PagesAreJoinedBySeparatorsAlsoAroundEmptyPages)
{
    PdfBuilder b;
    b.addPage("BT (A) Tj ET");
    b.addPage("");
    b.addPage("BT (C) Tj ET");
    const std::string file = save(b);
    OwnedText text(pdf_extract_text(file.c_str(), nullptr));
    // A separator stands between any two neighbouring pages. The empty middle page adds nothing
    // itself, so the two separators meet with only their own line feeds between them.
    EXPECT_EQ(text.str(), "A\n--- Page Break ---\n\n--- Page Break ---\nC");
}

TEST_F(PdfTextTest, NoPagesGiveAnEmptyText)
{
    PdfBuilder b;
    // The string returned by save() lives until the end of the full expression, so the pointer
    // stays valid for the whole call.
    OwnedText text(pdf_extract_text(save(b).c_str(), nullptr));
    // A readable document without pages gives an empty text. Null is kept for failures, such as
    // the null path in OnePageOrNothing.
    ASSERT_FALSE(text.isNull());
    EXPECT_EQ(text.str(), "");
}

TEST_F(PdfTextTest, OnePageOrNothing)
{
    PdfBuilder b;
    b.addPage("BT (only) Tj ET");
    // This page only draws a rectangle. The single-page call answers null for it, where the
    // whole-document call would count it as an empty page.
    b.addPage("0 0 10 10 re f");
    const std::string file = save(b);
    // Page indexes start at 0, so with two pages both -1 and 2 are out of range.
    EXPECT_EQ(OwnedText(pdf_extract_page_text(file.c_str(), 0, nullptr, nullptr)).str(), "only");
    EXPECT_TRUE(OwnedText(pdf_extract_page_text(file.c_str(), 1, nullptr, nullptr)).isNull());
    EXPECT_TRUE(OwnedText(pdf_extract_page_text(file.c_str(), -1, nullptr, nullptr)).isNull());
    EXPECT_TRUE(OwnedText(pdf_extract_page_text(file.c_str(), 2, nullptr, nullptr)).isNull());
    EXPECT_TRUE(OwnedText(pdf_extract_page_text(nullptr, 0, nullptr, nullptr)).isNull());
    EXPECT_TRUE(OwnedText(pdf_extract_text(nullptr, nullptr)).isNull());
}

TEST_F(PdfTextTest, ContentStreamsAreReadInOrderAndFiltersDecoded)
{
    PdfBuilder b;
    // Every BT starts again at the origin, so "two" and "three" end up at the same height. The
    // line feed before each goes with its own 0 -20 Td.
    QPDFObjectHandle page = b.addPage(std::vector<std::string>{"BT (one) Tj ET", "BT 0 -20 Td (two) Tj ET"}, "<< >>");
    QPDFObjectHandle packed = b.stream(deflate("BT 0 -20 Td (three) Tj ET"), "<< /Filter /FlateDecode >>");
    // The handle refers to the page's own /Contents array, so the compressed stream becomes its
    // third entry without storing the array back.
    page.getKey("/Contents").appendItem(packed);
    EXPECT_EQ(OwnedText(pdf_extract_text(save(b).c_str(), nullptr)).str(), "one\ntwo\nthree");
}

// XObjects are visited in key order, not file order; a form is read once per listing,
// drawn or not; images only with a folder; an image without Type /XObject is never seen.
TEST_F(PdfTextTest, FormsAndImagesFollowThePageTextInKeyOrder)
{
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not really a JPEG \xFF\xD9";
    // The objects are numbered from 1 in list order, which is what the references rely on: the
    // image is the sixth entry, hence "obj_6" in its file name below. Inserting an entry shifts
    // all later numbers.
    const std::string file = save(rawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /XObject << /Zed 5 0 R /Img 6 0 R /Alpha 7 0 R /Again 7 0 R /Bare 8 0 R >> >> >>",
        streamObject("BT (page) Tj ET /Zed Do"),
        streamObject("BT 0 -20 Td (zed) Tj ET", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]"),
        streamObject(jpeg, " /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /Filter /DCTDecode"),
        streamObject("BT 0 -20 Td (alpha) Tj ET", " /Type /XObject /Subtype /Form /BBox [0 0 1 1]"),
        streamObject(jpeg, " /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /Filter /DCTDecode"),
    }));
    // Key order is Again, Alpha, Bare, Img, Zed. Again and Alpha name the same form, so its text
    // comes twice. Zed comes last and only once, although the page also draws it with Do.
    EXPECT_EQ(OwnedText(pdf_extract_page_text(file.c_str(), 0, nullptr, nullptr)).str(),
              "page\nalpha\nalpha\nzed");
    // Without a folder the image leaves neither a marker in the text nor a file on disk.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({QStringLiteral("*.jpg")}).isEmpty());

    const std::string folder = path("images");
    QDir().mkpath(QString::fromStdString(folder));
    // The page number in the name counts from 1, although the call takes index 0.
    const std::string image = folder + "/page_1_obj_6.jpg";
    EXPECT_EQ(OwnedText(pdf_extract_page_text(file.c_str(), 0, folder.c_str(), nullptr)).str(),
              "page\nalpha\nalpha\n[IMAGE: " + image + "]\nzed");
    // The stream's bytes are written out unchanged. They are no decodable picture, so any step
    // that decoded and encoded them again would show here.
    EXPECT_EQ(readFile(image), jpeg);
    // One file only: /Bare, which has no /Type, leaves nothing behind.
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size(), 1);
    // The whole-document call never writes images.
    QFile::remove(QString::fromStdString(image));
    // The file from the call before is removed first, so finding it afterwards could only mean
    // that this call wrote it.
    EXPECT_EQ(OwnedText(pdf_extract_text(file.c_str(), nullptr)).str(), "page\nalpha\nalpha\nzed");
    EXPECT_FALSE(readFile(image).has_value());
}

TEST_F(PdfTextTest, FontsComeFromThePagesOwnResourcesOnly)
{
    // Codes 1 and 2 map to U+0048 and U+0069, "Hi". Unmapped, the same codes are control
    // characters, so the two pages cannot give the same text by chance.
    const std::string cmap = toUnicodeCMap({"<01> <0048>", "<02> <0069>"}, {});
    // Both pages share content stream 6. They differ only in where /F1 is found: the first page
    // lists it itself, the second leaves it to the parent node.
    const std::string file = save(rawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 7 0 R >>",
        streamObject("BT /F1 12 Tf (\\001\\002) Tj ET"),
        streamObject(cmap),
    }));
    EXPECT_EQ(OwnedText(pdf_extract_page_text(file.c_str(), 0, nullptr, nullptr)).str(), "Hi");
    // Inherited resources are not read: without a map the bytes are copied as they are.
    EXPECT_EQ(OwnedText(pdf_extract_page_text(file.c_str(), 1, nullptr, nullptr)).str(), "\x01\x02");
}

TEST_F(PdfTextTest, AFullRangeMapStillReadsEveryCharacter)
{
    PdfBuilder b;
    // One range covers all 65536 two-byte codes and maps each to itself, so the text must come out
    // as the codes written below.
    QPDFObjectHandle font = b.font(toUnicodeCMap({}, {"<0000> <FFFF> <0000>"}));
    std::string content = "BT /F1 10 Tf 72 700 Td ";
    std::string expected;
    // 100 lines of two strings of 50 codes each (a string token holds at most 255 bytes).
    for (int i = 0; i < 100; ++i) {
        // Fifty codes make 200 hex digits. All hundred in one string would make 400, more than a
        // token can hold.
        for (int half = 0; half < 2; ++half) {
            content += "<";
            for (int k = 0; k < 50; ++k) {
                char code[8];
                // Four digits and the NUL fit into the 8 bytes. The values run from 0x4E00 over
                // 500 code points, all of which take three bytes in UTF-8.
                std::snprintf(code, sizeof code, "%04X", 0x4E00 + (i * 100 + half * 50 + k) % 500);
                content += code;
            }
            content += "> Tj ";
        }
        content += "0 -12 Td ";
    }
    content += "ET";
    b.addPage(content, "<< /Font << /F1 " + font.unparse() + " >> >>");
    const std::string text = OwnedText(pdf_extract_text(save(b).c_str(), nullptr)).str();
    // Every line holds 100 characters of three UTF-8 bytes each and a line feed (the move
    // after the last line breaks it too).
    EXPECT_EQ(text.size(), 100u * 301);
    // The first code, 0x4E00, is E4 B8 80 in UTF-8.
    EXPECT_EQ(text.substr(0, 3), "\xE4\xB8\x80");
}

TEST_F(PdfTextTest, ADeflateBombInAContentStreamIsSkipped)
{
    PdfBuilder b;
    QPDFObjectHandle page = b.addPage(std::vector<std::string>{"BT (before) Tj ET", "BT 0 -20 Td (after) Tj ET"}, "<< >>");
    // 200 MiB of spaces deflate to a small stream. The (x) at the front tells a stream that is
    // dropped whole from one that is read up to some limit, since then an "x" would appear.
    std::string bomb = "BT (x) Tj ET\n" + std::string(size_t{200} << 20, ' ');
    QPDFObjectHandle packed = b.stream(deflate(bomb), "<< /Filter /FlateDecode >>");
    QPDFObjectHandle contents = page.getKey("/Contents");
    // The large stream goes between the other two, so "after" also proves that reading goes on
    // behind the skipped one.
    contents.insertItem(1, packed);
    EXPECT_EQ(OwnedText(pdf_extract_text(save(b).c_str(), nullptr)).str(), "before\nafter");
}

// Pages written by Qt's PDF writer: an embedded font with a ToUnicode map of array ranges.
class QtWrittenText : public PdfTextTest
{
protected:
    // Drawing text with QPainter needs a running QGuiApplication, so it must exist before any test
    // body paints.
    void SetUp() override { ensureGuiApplication(); }

    // Writes one PDF page per list entry and returns the file's path.
    std::string writeParagraphs(const QStringList& pages)
    {
        const std::string file = path("qt.pdf");
        QPdfWriter writer(QString::fromStdString(file));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one painter unit is one PDF point.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(11);
        painter.setFont(font);
        // The writer opens its first page by itself, so newPage() is called only from the second
        // entry on. Calling it for the first as well would put a blank page in front and shift
        // every index.
        for (int p = 0; p < pages.size(); ++p) {
            if (p > 0)
                writer.newPage();
            // The text is wrapped at 480 points, so the line breaks in the PDF are not those of
            // the source strings. That is why the comparison goes through normalised().
            painter.drawText(QRectF(40, 40, 480, 700), Qt::TextWordWrap | Qt::AlignLeft, pages[p]);
        }
        // Ending the painter completes the PDF, which must happen before anyone reads the path
        // returned.
        painter.end();
        return file;
    }
};

TEST_F(QtWrittenText, SameWordsInTheSameOrderAsPdftotext)
{
    const QStringList pages = {
        QStringLiteral("Quarterly review of the Northern region. Revenue grew by 12% to 4,310 units, while "
                       "returns fell. The café on Main Street opened in March; Zoë leads it.\n\n"
                       "Next steps: hire two WAREHOUSE people, renew the lease (by 30 June) and move the "
                       "weekly meeting to Wednesdays."),
        QStringLiteral("Second page with a short list:\n- apples\n- pears\n- 1,000 widgets\nEnd."),
    };
    const std::string file = writeParagraphs(pages);
    for (int p = 0; p < pages.size(); ++p) {
        // pdftotext counts pages from 1 and our call from 0, hence p + 1 for both the first and
        // the last page. The "-" sends the text to standard output.
        const auto reference = runTool(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-f"), QString::number(p + 1), QStringLiteral("-l"),
                                        QString::number(p + 1), QString::fromStdString(file), QStringLiteral("-")});
        ASSERT_TRUE(reference.has_value()) << "pdftotext is needed (poppler-utils)";
        const OwnedText ours(pdf_extract_page_text(file.c_str(), p, nullptr, nullptr));
        EXPECT_EQ(normalised(QString::fromStdString(ours.str())), normalised(*reference)) << "page " << p + 1;
        // The reference is held against the source text too, so the test does not pass merely
        // because both readers lose the same words.
        EXPECT_EQ(normalised(*reference), normalised(pages[p]));
    }
}

TEST(PdfEntryPoints, FreeAcceptsNull)
{
    free_pdf_string(nullptr);
    // Whatever the metadata call returns for a file that does not exist must be accepted by
    // free_pdf_string.
    free_pdf_string(pdf_get_metadata("/nonexistent.pdf", nullptr));
    SUCCEED();
}

} // namespace
