/*
 * Checks the pieces an .xlsx package is built from, then whole packages written to a temporary
 * folder and read back byte by byte. The piece tests compare checksums, column letters, escaped
 * text, sheet names, rows, times and fixed parts with literal results. The writer tests drive one
 * order of calls: start writes the header row, appendRows adds rendered pages, and finish or
 * abandon ends the run. A finished archive is parsed here by listEntries, independently of the
 * writer, with zlib's checksum as the reference, and entryBytes then gives an entry's content for
 * comparison.
 */
#include "services/collection/export/ExportErrors.h"
#include "services/collection/export/XlsxPackage.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>

using namespace pellum;
using namespace pellum::collection::recordexport;

namespace {

utils::Instant instantOf(std::int64_t seconds, std::int64_t micros = 0)
{
    return utils::Instant(std::chrono::seconds(seconds) + std::chrono::microseconds(micros));
}

// Reads from the highest byte down, so the byte at the lowest address ends up lowest: 50 4B 05 06
// gives 0x06054B50. The cast to an unsigned byte keeps values above 0x7F from being sign-extended
// into the result.
std::uint32_t le32(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes.at(at + i));
    return v;
}

std::uint16_t le16(const QByteArray& bytes, qsizetype at)
{
    return std::uint16_t(std::uint8_t(bytes.at(at)) | (std::uint8_t(bytes.at(at + 1)) << 8));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

//! One entry as the central directory lists it.
struct ListedEntry
{
    QByteArray name;
    std::uint32_t crc;
    // The uncompressed length; for a stored entry it is also the number of bytes in the archive.
    std::uint32_t size;
    // Where the entry's local header begins, counted from the start of the archive.
    std::uint32_t offset;
};

//! The entries of a stored archive, read from its end record and central directory, each
//! checked against its local header and its bytes.
std::vector<ListedEntry> listEntries(const QByteArray& zip, std::uint32_t* directorySize = nullptr)
{
    std::vector<ListedEntry> entries;
    // An end record without an archive comment is exactly 22 bytes, so it is found by counting
    // back from the end, with no search for its signature.
    const qsizetype end = zip.size() - 22;
    EXPECT_EQ(le32(zip, end), 0x06054B50u);
    // The entry count stands twice, for this disk and for the whole archive; in a single-file
    // archive both agree.
    EXPECT_EQ(le16(zip, end + 8), 8);
    EXPECT_EQ(le16(zip, end + 10), 8);
    const std::uint32_t size = le32(zip, end + 12);
    const std::uint32_t offset = le32(zip, end + 16);
    if (directorySize)
        *directorySize = size;
    // The directory has to end exactly where the end record begins. The loop below relies on this,
    // as it walks from the directory's offset up to that point.
    EXPECT_EQ(qsizetype(offset) + size, end);
    qsizetype at = offset;
    while (at < end) {
        EXPECT_EQ(le32(zip, at), 0x02014B50u);
        // A directory header has 46 fixed bytes and then the name. Extra fields and entry comments
        // are not expected, so the next header is looked for right after the name.
        const std::uint16_t nameLength = le16(zip, at + 28);
        ListedEntry entry{zip.mid(at + 46, nameLength), le32(zip, at + 16), le32(zip, at + 24), le32(zip, at + 42)};
        EXPECT_EQ(le16(zip, at + 12), 0);
        // The DOS date packs year, month and day as 7, 4 and 5 bits: 0x5821 is 44, 1, 1, which is
        // 1 January 2024. With the zero time above, each entry carries the same fixed stamp,
        // whatever time the writer was given.
        EXPECT_EQ(le16(zip, at + 14), 0x5821);
        // Bit 11 of the flags marks the entry name as UTF-8.
        EXPECT_EQ(le16(zip, at + 8), 0x0800);
        const qsizetype local = entry.offset;
        EXPECT_EQ(le32(zip, local), 0x04034B50u);
        // The checksum must already stand in the local header, so it has to be known by the time
        // the archive is complete and not only in the directory.
        EXPECT_EQ(le32(zip, local + 14), entry.crc);
        EXPECT_EQ(zip.mid(local + 30, le16(zip, local + 26)), entry.name);
        // The content follows the 30 fixed bytes and the name. Slicing by the uncompressed size
        // works because nothing is compressed.
        const QByteArray bytes = zip.mid(local + 30 + nameLength, entry.size);
        EXPECT_EQ(::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())), entry.crc)
            << entry.name.toStdString();
        entries.push_back(entry);
        at += 46 + nameLength;
    }
    return entries;
}

QByteArray entryBytes(const QByteArray& zip, const ListedEntry& entry)
{
    // Valid only for an entry that listEntries took from the same archive, as the offset is
    // absolute.
    return zip.mid(qsizetype(entry.offset) + 30 + entry.name.size(), entry.size);
}

} // namespace

TEST(XlsxPackage, CrcMatchesZlib)
{
    QByteArray bytes;
    // 31 is odd, so the low byte runs through all 256 values before it repeats, which covers bytes
    // that are negative as a signed char.
    for (int i = 0; i < 5000; ++i)
        bytes.append(char((i * 31 + 7) & 0xFF));
    for (const QByteArray& sample : {QByteArray(), QByteArray("a"), QByteArray("123456789"), bytes}) {
        const auto expected = ::crc32(0, reinterpret_cast<const Bytef*>(sample.constData()), uInt(sample.size()));
        EXPECT_EQ(crcOf(sample), expected) << sample.size();
    }
    // Running over two halves gives the same as over the whole.
    std::uint32_t running = crcUpdate(0xFFFFFFFFu, bytes.constData(), 1234);
    // crcUpdate takes and returns the raw register: it starts at all ones, is passed on unchanged
    // between the pieces, here 1234 and 3766 bytes, and is inverted once at the end. Inverting
    // between the pieces would give another checksum.
    running = crcUpdate(running, bytes.constData() + 1234, std::size_t(bytes.size() - 1234));
    EXPECT_EQ(~running, crcOf(bytes));
}

TEST(XlsxPackage, ColumnLetters)
{
    // The table counts columns from 1, as a spreadsheet user does, while colRef counts from 0. The
    // letters have no zero digit, so the carries are the edge cases: 702 is 26 * 26 + 26, ZZ, and
    // 703 needs a third letter. XFD is the last column a sheet can have.
    const std::vector<std::pair<int, QString>> cases{{1, "A"},    {26, "Z"},   {27, "AA"},  {52, "AZ"},
                                                     {53, "BA"},  {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& [column, letters] : cases)
        EXPECT_EQ(colRef(column - 1), letters) << column;
}

TEST(XlsxPackage, XmlEscapeTable)
{
    // Control characters other than tab, line feed and carriage return turn into spaces, while
    // U+FFFE, U+FFFF and unpaired surrogates turn into U+FFFD. The case with a null character
    // passes its length, 8, because the text would otherwise end at the null.
    const std::vector<std::pair<QString, QString>> cases{
        {"a<b&c>d", "a&lt;b&amp;c&gt;d"},
        {"it's \"x\"", "it&apos;s &quot;x&quot;"},
        {QString::fromUtf16(u"nul\u0000ff\u000C.", 8), "nul ff ."},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {QString::fromUtf16(u"emoji \U0001F600"), QString::fromUtf16(u"emoji \U0001F600")},
        {QString::fromUtf16(u"x\uFFFEy\uFFFFz"), QString::fromUtf16(u"x\uFFFDy\uFFFDz")},
        {QString(QChar(0xD83D)) + "a", QString::fromUtf16(u"\uFFFDa")},
        {"a" + QString(QChar(0xDE00)), QString::fromUtf16(u"a\uFFFD")},
        {QString(QChar(0xD83D)), QString::fromUtf16(u"\uFFFD")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(xmlEscape(in), out) << in.toStdString();
}

TEST(XlsxPackage, SheetNames)
{
    const QString forty(40, QLatin1Char('n'));
    // Thirty letters and a surrogate pair make 32 UTF-16 units, so a cut at 31 would fall between
    // the two halves of the pair.
    const QString emojiAtCut = QString(30, QLatin1Char('e')) + QString::fromUtf16(u"\U0001F600");
    const std::vector<std::pair<QString, QString>> cases{
        {"Sales [2025]: Q1/Q2", "Sales _2025__ Q1_Q2"},
        {"a*b?c\\d", "a_b_c_d"},
        {"   ", "Records"},
        {"", "Records"},
        {forty, forty.left(31)},
        // A pair that would be split at the cut is left out whole.
        {emojiAtCut, QString(30, QLatin1Char('e'))},
    };
    for (const auto& [name, sheet] : cases)
        EXPECT_EQ(sheetName(name), sheet) << name.toStdString();
}

// An empty value still gets its cell, so later values keep their column: the third one is C7
// although B7 is empty. The row number passed in appears in the row and in each cell reference.
TEST(XlsxPackage, RowForm)
{
    EXPECT_EQ(rowXml({"a", "", "<x>"}, 7),
              "<row r=\"7\"><c r=\"A7\" t=\"inlineStr\"><is><t xml:space=\"preserve\">a</t></is></c>"
              "<c r=\"B7\" t=\"inlineStr\"><is><t xml:space=\"preserve\"></t></is></c>"
              "<c r=\"C7\" t=\"inlineStr\"><is><t xml:space=\"preserve\">&lt;x&gt;</t></is></c></row>");
}

TEST(XlsxPackage, TimesWithAndWithoutMicroseconds)
{
    // 2025-03-14 09:05:02 UTC.
    EXPECT_EQ(w3cdtf(instantOf(1741943102)), "2025-03-14T09:05:02.000Z");
    // Three decimals are written as long as the microseconds are whole milliseconds; 123456 has a
    // remainder of 456 and so needs all six.
    EXPECT_EQ(w3cdtf(instantOf(1741943102, 123000)), "2025-03-14T09:05:02.123Z");
    EXPECT_EQ(w3cdtf(instantOf(1741943102, 123456)), "2025-03-14T09:05:02.123456Z");
}

TEST(XlsxPackage, FixedPartsAreExact)
{
    // Every part opens with this declaration, and the comparisons are on exact bytes, so even a
    // reordered attribute fails the test.
    const QByteArray decl = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    EXPECT_EQ(xlsxparts::appProperties(),
              decl + R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties" )"
                     R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)"
                     R"(<Application>Varnel</Application></Properties>)");
    EXPECT_EQ(xlsxparts::workbookRelationships(),
              decl + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                     R"(relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
                     R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                     R"(relationships/styles" Target="styles.xml"/></Relationships>)");
    EXPECT_EQ(xlsxparts::styles(),
              decl + R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                     R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
                     R"(<fills count="1"><fill><patternFill patternType="none"/></fill></fills>)"
                     R"(<borders count="1"><border/></borders>)"
                     R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
                     R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
                     R"(</styleSheet>)");
    EXPECT_EQ(xlsxparts::packageRelationships(),
              decl + R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                     R"(relationships/officeDocument" Target="xl/workbook.xml"/>)"
                     R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/)"
                     R"(relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
                     R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                     R"(relationships/extended-properties" Target="docProps/app.xml"/></Relationships>)");
    EXPECT_TRUE(xlsxparts::contentTypes().startsWith(
        decl + R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
               R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
               R"(<Default Extension="xml" ContentType="application/xml"/>)"));
    // The title goes through both rules: brackets become underscores as in a sheet name, then the
    // ampersand is escaped. The sheet's r:id has to name the worksheet relationship, rId1, in the
    // workbook's relationships.
    EXPECT_EQ(xlsxparts::workbook("A&B [x]"),
              decl + R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                     R"(<sheets><sheet name="A&amp;B _x_" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    // The document title is only escaped and keeps its brackets, since the limits on sheet names
    // do not apply to it. One time serves as both created and modified.
    const QByteArray core = xlsxparts::coreProperties("A&B [x]", "2025-03-14T09:05:02.000Z");
    EXPECT_TRUE(core.contains("<dc:title>A&amp;B [x]</dc:title><dc:creator>Varnel</dc:creator>"
                              "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2025-03-14T09:05:02.000Z</dcterms:created>"
                              "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2025-03-14T09:05:02.000Z"
                              "</dcterms:modified></cp:coreProperties>"))
        << core.toStdString();
}

class XlsxWriterTest : public ::testing::Test
{
protected:
    QString output() const { return m_dir.filePath("out.xlsx"); }
    // Lists plain files only; a subfolder does not show up here.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files); }
    QTemporaryDir m_dir;
};

TEST_F(XlsxWriterTest, WritesEightStoredEntriesInOrder)
{
    XlsxWriter writer(output(), "Sales", instantOf(1741943102));
    writer.start({"Id", "Name"});
    // Rows arrive already rendered, with their own numbers, so the caller must number from 2,
    // after the header, and pass the count that matches the text.
    writer.appendRows(rowXml({"1", "Ann"}, 2).toUtf8() + rowXml({"2", "Ben"}, 3).toUtf8(), 2);
    EXPECT_EQ(writer.nextRow(), 4);
    writer.finish();
    EXPECT_EQ(files(), QStringList{"out.xlsx"});

    const QByteArray zip = readAll(output());
    std::uint32_t directorySize = 0;
    const std::vector<ListedEntry> entries = listEntries(zip, &directorySize);
    // Eight headers of 46 bytes are 368, and the eight names add 141 characters: 509 in all.
    EXPECT_EQ(directorySize, 509u);
    QStringList names;
    for (const ListedEntry& entry : entries)
        names.append(QString::fromUtf8(entry.name));
    EXPECT_EQ(names, (QStringList{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
                                  "xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/styles.xml",
                                  "xl/worksheets/sheet1.xml"}));
    EXPECT_EQ(entryBytes(zip, entries[6]), xlsxparts::styles());
    EXPECT_EQ(entryBytes(zip, entries[7]),
              xlsxparts::worksheetPrologue() + rowXml({"Id", "Name"}, 1).toUtf8() + rowXml({"1", "Ann"}, 2).toUtf8() +
                  rowXml({"2", "Ben"}, 3).toUtf8() + xlsxparts::worksheetEpilogue());
    // Six bytes before the end is the end record's directory offset, so this says that entries,
    // directory and end record fill the file with no gap.
    EXPECT_EQ(zip.size(), qsizetype(le32(zip, zip.size() - 6)) + 509 + 22);
}

TEST_F(XlsxWriterTest, EmptyExportHoldsTheHeaderRowOnly)
{
    XlsxWriter writer(output(), "   ", instantOf(0));
    writer.start({"Id"});
    writer.appendRows({}, 0);
    writer.finish();
    const QByteArray zip = readAll(output());
    const std::vector<ListedEntry> entries = listEntries(zip);
    // Fatal on purpose: the lines below index into the list.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entryBytes(zip, entries[7]),
              xlsxparts::worksheetPrologue() + rowXml({"Id"}, 1).toUtf8() + xlsxparts::worksheetEpilogue());
    // The blank title has been replaced on its way into the workbook part.
    EXPECT_TRUE(entryBytes(zip, entries[4]).contains("name=\"Records\""));
}

TEST_F(XlsxWriterTest, RowLimitCountsTheHeader)
{
    XlsxWriter writer(output(), "x", instantOf(0));
    writer.start({"h"});
    // Only the counts matter here: the text stays small.
    writer.appendRows("<row/>", kXlsxMaxRows - 2);
    // The header and the first page make kXlsxMaxRows - 1 rows, so two more are one too many. The
    // refused page must not be counted, or the single row that follows would fail as well.
    EXPECT_THROW(writer.appendRows("<row/>", 2), ExportRowLimitError);
    writer.appendRows("<row/>", 1);
    EXPECT_EQ(writer.nextRow(), kXlsxMaxRows + 1);
    writer.abandon();
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(XlsxWriterTest, PackagePastTheSizeLimitFailsAndLeavesNothing)
{
    // The last argument lowers the size limit, so that a few kilobytes are enough to reach it.
    XlsxWriter writer(output(), "x", instantOf(0), 8000);
    writer.start({"h"});
    const QByteArray page = rowXml({QString(2000, QLatin1Char('a'))}, 2).toUtf8();
    writer.appendRows(page, 1);
    // The 2000 and 4000 letters alone stay below 8000, so the markup around them has to count too.
    // The error comes while appending, before any archive is assembled.
    EXPECT_THROW(writer.appendRows(rowXml({QString(4000, QLatin1Char('b'))}, 3).toUtf8(), 1), ExportSizeLimitError);
    writer.abandon();
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(XlsxWriterTest, FailedAssemblyRemovesBothFiles)
{
    // The output's place is taken by a folder, so the archive cannot be opened.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("out.xlsx"));
    XlsxWriter writer(output(), "x", instantOf(0));
    writer.start({"h"});
    EXPECT_TRUE(QFile::exists(writer.sheetPath()));
    EXPECT_ANY_THROW(writer.finish());
    // finish cleans up after its own failure; abandon is not called here.
    EXPECT_FALSE(QFile::exists(writer.sheetPath()));
}
