/*
 * Writes a one-sheet workbook as an uncompressed ZIP archive. The small fixed parts are built in
 * memory, while the rows are streamed to a separate sheet file whose CRC and size are kept up to
 * date with each write. That detour is needed because a ZIP local header stands before its data
 * and here already carries both values. The order is start(), then appendRows() with consecutive
 * rows, then finish(), which copies everything into the output; abandon() deletes both files
 * instead. The free functions supply the CRC, XML text, cell addresses and timestamps.
 */
#include "services/collection/export/XlsxPackage.h"

#include "services/collection/export/ExportErrors.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace pellum::collection::recordexport {

namespace xlsx_local {

// Builds the table of the reflected CRC-32 that ZIP uses, one entry for each byte value. For n =
// 128 seven shifts bring c down to 1, and the eighth step gives 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();
// Two known entries are checked while compiling, so a slip in the polynomial or the shifts stops
// the build.
static_assert(kCrcTable[1] == 0x77073096u);
static_assert(kCrcTable[255] == 0x2D02EF8Du);

constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kPackageRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char* kOfficeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kApplication = "Varnel";
// The same path appears in contentTypes() and, relative to xl/, in workbookRelationships(); the
// three must change together.
constexpr const char* kSheetEntry = "xl/worksheets/sheet1.xml";
// Local file header and central directory header sizes without the name.
constexpr std::uint64_t kLocalHeader = 30;
constexpr std::uint64_t kCentralHeader = 46;
// 1 January 2024 in MS-DOS date form.
constexpr std::uint16_t kDosDate = 0x5821;
// Bytes copied from the sheet file into the archive at a time.
constexpr qint64 kCopyChunk = 1 << 16;

QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// ZIP numbers are little-endian, whatever the machine: 0x0800 is written as 00 08.
void put16(QByteArray& out, std::uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

// Lowest byte first: 0x04034B50 becomes 50 4B 03 04, the "PK" mark of a local header.
void put32(QByteArray& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

void writeAll(QFile& file, const QByteArray& bytes)
{
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error("Could not write " + file.fileName().toStdString() + ": " +
                                 file.errorString().toStdString());
}

//! The fields local and central headers share, from the flags to the extra-field length.
void putEntryFields(QByteArray& out, const QByteArray& name, std::uint32_t crc, std::uint32_t size)
{
    // Bit 11 of the flags declares the entry name to be UTF-8.
    put16(out, 0x0800);
    // Method 0 stores the data uncompressed.
    put16(out, 0);
    // The time is midnight and the date is a constant, so entry headers do not depend on the
    // clock.
    put16(out, 0);
    put16(out, kDosDate);
    put32(out, crc);
    // Written twice, as compressed and as uncompressed size, which are equal for stored data.
    put32(out, size);
    put32(out, size);
    put16(out, std::uint16_t(name.size()));
    put16(out, 0);
}

// The part before the name is 30 bytes long, which kLocalHeader must match, because the offsets
// are computed from it and not from the file position.
QByteArray localHeader(const QByteArray& name, std::uint32_t crc, std::uint32_t size)
{
    QByteArray out;
    put32(out, 0x04034B50u);
    put16(out, 20);
    putEntryFields(out, name, crc, size);
    out.append(name);
    return out;
}

// Repeats the entry's local fields and adds where its local header starts, counted from the
// beginning of the archive.
QByteArray centralHeader(const QByteArray& name, std::uint32_t crc, std::uint32_t size, std::uint32_t offset)
{
    QByteArray out;
    put32(out, 0x02014B50u);
    put16(out, 20);
    put16(out, 20);
    putEntryFields(out, name, crc, size);
    // Comment length, disk number and internal attributes, then the external attributes in four
    // bytes; all are zero here.
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, offset);
    out.append(name);
    return out;
}

QByteArray endRecord(std::uint32_t directorySize, std::uint32_t directoryOffset)
{
    QByteArray out;
    put32(out, 0x06054B50u);
    put16(out, 0);
    put16(out, 0);
    // Eight entries, on this disk and in total: the seven parts listed in start() and the sheet.
    // Adding or dropping a part means changing both numbers.
    put16(out, 8);
    put16(out, 8);
    put32(out, directorySize);
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

QByteArray part(const QString& body)
{
    return QByteArray(kDeclaration) + utf8(body);
}

} // namespace xlsx_local

// Works on the raw register: the first call starts with 0xFFFFFFFF and the last result is inverted
// by the caller. In between, data may be split at any point, which lets the sheet be summed write
// by write.
std::uint32_t crcUpdate(std::uint32_t crc, const char* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        crc = xlsx_local::kCrcTable[(crc ^ std::uint8_t(bytes[i])) & 0xFFu] ^ (crc >> 8);
    return crc;
}

std::uint32_t crcOf(const QByteArray& bytes)
{
    return ~crcUpdate(0xFFFFFFFFu, bytes.constData(), std::size_t(bytes.size()));
}

// Turns a zero-based column into letters. There is no zero digit in this notation, hence the - 1
// at each step: 25 gives Z, and 27 gives B, then 27 / 26 - 1 = 0 gives A in front, so AB. A
// negative index gives an empty text.
QString colRef(int index)
{
    QString letters;
    for (int n = index; n >= 0; n = n / 26 - 1)
        letters.prepend(QChar(u'A' + n % 26));
    return letters;
}

// Besides the five markup characters, this replaces what XML 1.0 forbids, as one such character
// would make the whole part unreadable. Every cell text and the collection name pass through here.
QString xmlEscape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit)) {
            // A valid pair is copied whole and the index moves past its second half; a high
            // surrogate without a partner becomes U+FFFD.
            if (i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
                out.append(text.at(i));
                out.append(text.at(++i));
            } else {
                out.append(QChar(0xFFFD));
            }
            continue;
        }
        switch (unit) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'"': out.append(QLatin1String("&quot;")); break;
        case u'\'': out.append(QLatin1String("&apos;")); break;
        default:
            // Tab, line feed and carriage return are the control characters below 0x20 that XML
            // allows; the others become a space.
            if (unit < 0x20 && unit != u'\t' && unit != u'\n' && unit != u'\r')
                out.append(QLatin1Char(' '));
            else if (QChar::isLowSurrogate(unit) || unit == 0xFFFE || unit == 0xFFFF)
                out.append(QChar(0xFFFD));
            else
                out.append(QChar(unit));
        }
    }
    return out;
}

// Counts UTF-16 units and gives up one more rather than split a surrogate pair: with a limit of 31
// and a pair at positions 30 and 31, 30 units remain.
QString cutAtCodePoints(const QString& text, int units)
{
    if (text.size() <= units)
        return text;
    qsizetype end = units;
    // Reading at `end` is within range, because the text is longer than `units` here.
    if (end > 0 && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString underscored(const QString& text, QStringView characters)
{
    QString out = text;
    for (QChar& c : out)
        if (characters.contains(c))
            c = QLatin1Char('_');
    return out;
}

// Excel refuses these characters in a sheet name and allows at most 31. "Q1/Q2" becomes "Q1_Q2".
// The fallback serves blank names only, since a name of nothing but forbidden characters turns
// into underscores.
QString sheetName(const QString& collectionName)
{
    const QString name = underscored(collectionName, u"[]:*?/\\").trimmed();
    if (name.isEmpty())
        return QStringLiteral("Records");
    return cutAtCodePoints(name, 31);
}

// Writes each cell as an inline string, so the package needs no shared string table and numbers or
// dates stay the text they were given as. Row numbers start at 1: the second cell of row 3 is B3.
// The preserve attribute keeps leading and trailing spaces.
QString rowXml(const QStringList& cells, int rowNumber)
{
    const QString row = QString::number(rowNumber);
    QString out = QStringLiteral("<row r=\"") + row + QStringLiteral("\">");
    for (int i = 0; i < cells.size(); ++i) {
        out += QStringLiteral("<c r=\"") + colRef(i) + row +
               QStringLiteral("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">") + xmlEscape(cells.at(i)) +
               QStringLiteral("</t></is></c>");
    }
    out += QStringLiteral("</row>");
    return out;
}

QString w3cdtf(utils::Instant time)
{
    using namespace std::chrono;
    // floor, unlike a truncating cast, also finds the right day for times before 1970, and leaves
    // a time of day that is not negative.
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss<microseconds> clock(time - day);
    const long long micros = clock.subseconds().count();
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lld", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), static_cast<long long>(clock.hours().count()),
                  static_cast<long long>(clock.minutes().count()), static_cast<long long>(clock.seconds().count()),
                  micros / 1000);
    QString text = QString::fromLatin1(buffer);
    // Microseconds are added only when there are some: 123000 gives .123Z, while 123004 gives .123
    // and then 004, so .123004Z. The padding keeps the digits in their places.
    if (micros % 1000 != 0)
        text += QStringLiteral("%1").arg(micros % 1000, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

namespace xlsxparts {

using namespace xlsx_local;

// Parts other than the relationship files are declared by full path, so an entry renamed in
// start() must be renamed here as well.
QByteArray contentTypes()
{
    return part(QStringLiteral(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/docProps/core.xml\" "
        "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
        "<Override PartName=\"/docProps/app.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
        "</Types>"));
}

// The entry point of the package: a reader finds the workbook and the two property parts through
// these targets.
QByteArray packageRelationships()
{
    return part(QStringLiteral("<Relationships xmlns=\"%1\">"
                               "<Relationship Id=\"rId1\" Type=\"%2/officeDocument\" Target=\"xl/workbook.xml\"/>"
                               "<Relationship Id=\"rId2\" "
                               "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                               "core-properties\" Target=\"docProps/core.xml\"/>"
                               "<Relationship Id=\"rId3\" Type=\"%2/extended-properties\" Target=\"docProps/app.xml\"/>"
                               "</Relationships>")
                    .arg(QLatin1String(kPackageRelsNs), QLatin1String(kOfficeRels)));
}

QByteArray coreProperties(const QString& collectionName, const QString& time)
{
    // Begins inside the opening tag: it supplies the type attribute and the closing bracket as
    // well as the time. Created and modified carry the same moment.
    const QString stamp = QStringLiteral("xsi:type=\"dcterms:W3CDTF\">") + time;
    return part(
        QStringLiteral("<cp:coreProperties "
                       "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                       "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">") +
        QStringLiteral("<dc:title>") + xmlEscape(collectionName) + QStringLiteral("</dc:title>") +
        QStringLiteral("<dc:creator>") + QLatin1String(kApplication) + QStringLiteral("</dc:creator>") +
        QStringLiteral("<dcterms:created ") + stamp + QStringLiteral("</dcterms:created>") +
        QStringLiteral("<dcterms:modified ") + stamp + QStringLiteral("</dcterms:modified>") +
        QStringLiteral("</cp:coreProperties>"));
}

QByteArray appProperties()
{
    return part(QStringLiteral(
                    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                    "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                    "<Application>%1</Application></Properties>")
                    .arg(QLatin1String(kApplication)));
}

// The name is cut before it is escaped, so the limit of 31 applies to the real characters and no
// entity is cut in half. It is appended after arg() has run, so a "%1" in a name stays as it is.
// The r:id must match the worksheet's Id in workbookRelationships().
QByteArray workbook(const QString& collectionName)
{
    return part(QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets><sheet name=\"")
                    .arg(QLatin1String(kMainNs), QLatin1String(kOfficeRels)) +
                xmlEscape(sheetName(collectionName)) +
                QStringLiteral("\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"));
}

// Targets are relative to the xl folder, where the workbook lies.
QByteArray workbookRelationships()
{
    return part(QStringLiteral("<Relationships xmlns=\"%1\">"
                               "<Relationship Id=\"rId1\" Type=\"%2/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                               "<Relationship Id=\"rId2\" Type=\"%2/styles\" Target=\"styles.xml\"/>"
                               "</Relationships>")
                    .arg(QLatin1String(kPackageRelsNs), QLatin1String(kOfficeRels)));
}

// The smallest set of styles: one font, fill, border and cell format. Cells written by rowXml()
// name no style and so use format 0.
QByteArray styles()
{
    return part(QStringLiteral("<styleSheet xmlns=\"%1\">"
                               "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                               "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
                               "<borders count=\"1\"><border/></borders>"
                               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
                               "</cellStyleXfs>"
                               "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
                               "xfId=\"0\"/></cellXfs>"
                               "</styleSheet>")
                    .arg(QLatin1String(kMainNs)));
}

// Leaves sheetData open for the rows; worksheetEpilogue() closes it, and finish() must write that
// before the sheet is complete.
QByteArray worksheetPrologue()
{
    return part(QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>").arg(QLatin1String(kMainNs)));
}

QByteArray worksheetEpilogue()
{
    return QByteArrayLiteral("</sheetData></worksheet>");
}

} // namespace xlsxparts

XlsxWriter::XlsxWriter(QString outputPath, QString collectionName, utils::Instant exportTime,
                       std::uint64_t sizeLimit)
    : m_outputPath(std::move(outputPath)), m_collectionName(std::move(collectionName)), m_time(w3cdtf(exportTime)),
      m_sizeLimit(sizeLimit)
{
}

// Deletes no file, so a writer that was started has to be ended with finish() or abandon().
XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::start(const QStringList& header)
{
    // Built before the first row, because appendRows() needs their sizes to work out how large the
    // archive will get. The archive keeps this order, with the sheet after them.
    m_parts = {
        {QByteArrayLiteral("[Content_Types].xml"), xlsxparts::contentTypes()},
        {QByteArrayLiteral("_rels/.rels"), xlsxparts::packageRelationships()},
        {QByteArrayLiteral("docProps/core.xml"), xlsxparts::coreProperties(m_collectionName, m_time)},
        {QByteArrayLiteral("docProps/app.xml"), xlsxparts::appProperties()},
        {QByteArrayLiteral("xl/workbook.xml"), xlsxparts::workbook(m_collectionName)},
        {QByteArrayLiteral("xl/_rels/workbook.xml.rels"), xlsxparts::workbookRelationships()},
        {QByteArrayLiteral("xl/styles.xml"), xlsxparts::styles()},
    };
    m_sheet.setFileName(sheetPath());
    if (!m_sheet.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not open " + sheetPath().toStdString() + ": " +
                                 m_sheet.errorString().toStdString());
    // The starting register of the CRC; assemble() inverts the final value.
    m_crc = 0xFFFFFFFFu;
    m_sheetSize = 0;
    m_nextRow = 1;
    writeSheet(xlsxparts::worksheetPrologue());
    // The header goes the same way as data, so it is counted against the limits and the first
    // record lands in row 2.
    appendRows(rowXml(header, 1).toUtf8(), 1);
}

// The space the parts take before the sheet's entry, local headers and names included; directory
// records are not counted.
std::uint64_t XlsxWriter::fixedPartsSize() const
{
    std::uint64_t size = 0;
    for (const auto& [name, bytes] : m_parts)
        size += xlsx_local::kLocalHeader + std::uint64_t(name.size()) + std::uint64_t(bytes.size());
    return size;
}

// The text must hold exactly `rowCount` rows numbered from nextRow(), which is not checked. Both
// limits are tested before the write, so a refused chunk leaves the file, the CRC and the counters
// as they were.
void XlsxWriter::appendRows(const QByteArray& text, int rowCount)
{
    if (rowCount <= 0)
        return;
    // m_nextRow - 1 rows are already in the sheet: with m_nextRow at 2, 500 more make 501. The
    // 64-bit sum cannot overflow.
    if (std::int64_t(m_nextRow) - 1 + rowCount > kXlsxMaxRows)
        throw ExportRowLimitError();
    // The largest value the archive records is the central directory's offset: every
    // local entry before it, the sheet's local header and the sheet with its closing tags.
    const std::uint64_t directoryOffset = fixedPartsSize() + xlsx_local::kLocalHeader +
                                          std::strlen(xlsx_local::kSheetEntry) + m_sheetSize +
                                          std::uint64_t(text.size()) + xlsxparts::worksheetEpilogue().size();
    if (directoryOffset > m_sizeLimit)
        throw ExportSizeLimitError();
    writeSheet(text);
    m_nextRow += rowCount;
}

// All sheet bytes go through here, which keeps the CRC and the size in step with the file. Both
// later go into headers that must describe it exactly.
void XlsxWriter::writeSheet(const QByteArray& bytes)
{
    xlsx_local::writeAll(m_sheet, bytes);
    m_crc = crcUpdate(m_crc, bytes.constData(), std::size_t(bytes.size()));
    m_sheetSize += std::uint64_t(bytes.size());
}

void XlsxWriter::finish()
{
    try {
        writeSheet(xlsxparts::worksheetEpilogue());
        // assemble() reads the sheet through a second QFile, so buffered bytes have to reach the
        // file first.
        if (!m_sheet.flush())
            throw std::runtime_error("Could not write " + sheetPath().toStdString());
        m_sheet.close();
        assemble();
    } catch (...) {
        // Removes the sheet file and a half-written archive before the error goes on to the
        // caller.
        abandon();
        throw;
    }
    QFile::remove(sheetPath());
}

// Writes the local entries, then the directory, then the end record, in one pass without seeking
// back. Directory records are collected on the way, since each needs the offset at which its entry
// began.
void XlsxWriter::assemble()
{
    using namespace xlsx_local;
    m_output.setFileName(m_outputPath);
    if (!m_output.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("Could not open " + m_outputPath.toStdString() + ": " +
                                 m_output.errorString().toStdString());
    QByteArray directory;
    std::uint64_t offset = 0;
    for (const auto& [name, bytes] : m_parts) {
        const std::uint32_t crc = crcOf(bytes);
        const auto size = std::uint32_t(bytes.size());
        writeAll(m_output, localHeader(name, crc, size));
        directory += centralHeader(name, crc, size, std::uint32_t(offset));
        writeAll(m_output, bytes);
        // The first entry starts at 0; its name has 19 bytes, so the second starts at 30 + 19 plus
        // the size of its content.
        offset += kLocalHeader + std::uint64_t(name.size()) + bytes.size();
    }
    const QByteArray sheetName(kSheetEntry);
    const std::uint32_t sheetCrc = ~m_crc;
    // Tested again now that the closing tags are part of m_sheetSize. With a limit of at most
    // 0xFFFFFFFF it also ensures that the 32-bit casts below lose nothing.
    if (offset + kLocalHeader + std::uint64_t(sheetName.size()) + m_sheetSize > m_sizeLimit)
        throw ExportSizeLimitError();
    writeAll(m_output, localHeader(sheetName, sheetCrc, std::uint32_t(m_sheetSize)));
    directory += centralHeader(sheetName, sheetCrc, std::uint32_t(m_sheetSize), std::uint32_t(offset));

    QFile sheet(sheetPath());
    if (!sheet.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + sheetPath().toStdString());
    std::uint64_t copied = 0;
    while (!sheet.atEnd()) {
        const QByteArray chunk = sheet.read(kCopyChunk);
        // An empty read before the end means an error; without this exit the loop would go on
        // forever.
        if (chunk.isEmpty())
            throw std::runtime_error("Could not read " + sheetPath().toStdString());
        writeAll(m_output, chunk);
        copied += std::uint64_t(chunk.size());
    }
    // The header already written promises m_sheetSize bytes, so any other count would leave the
    // offsets after it wrong.
    if (copied != m_sheetSize)
        throw std::runtime_error("The sheet part changed while it was copied");
    // The directory begins right after the last byte of the sheet.
    const std::uint64_t directoryOffset = offset + kLocalHeader + std::uint64_t(sheetName.size()) + m_sheetSize;
    writeAll(m_output, directory);
    writeAll(m_output, endRecord(std::uint32_t(directory.size()), std::uint32_t(directoryOffset)));
    if (!m_output.flush())
        throw std::runtime_error("Could not write " + m_outputPath.toStdString());
    m_output.close();
}

// May be called at any stage and more than once: closing a file that isn't open does nothing, and
// the results of the removals are ignored. The files are closed first because Windows may refuse
// to delete open ones.
void XlsxWriter::abandon() noexcept
{
    m_sheet.close();
    m_output.close();
    QFile::remove(sheetPath());
    QFile::remove(m_outputPath);
}

} // namespace pellum::collection::recordexport
