#pragma once

#include "core/utils/IsoTime.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <vector>

namespace pellum::collection::recordexport {

//! An XLSX sheet holds this many rows, the header row included.
inline constexpr int kXlsxMaxRows = 1048576;

//! Advances a running CRC-32 (reflected polynomial 0xEDB88320, as ZIP and zlib use) over
//! \a bytes. Start from 0xFFFFFFFF and complement the end value.
std::uint32_t crcUpdate(std::uint32_t crc, const char* bytes, std::size_t size);
//! The finished CRC-32 of \a bytes.
std::uint32_t crcOf(const QByteArray& bytes);

//! Column letters of the zero-based column \a index: A..Z, AA..ZZ, AAA...
QString colRef(int index);

//! The text made safe for XML element content and attribute values alike: & < > " '
//! as entities, control characters other than TAB, LF and CR as a blank, and the
//! non-characters U+FFFE and U+FFFF and unpaired surrogates, which XML does not allow
//! and UTF-8 cannot carry, as U+FFFD.
QString xmlEscape(const QString& text);

//! \a text cut to at most \a units UTF-16 units without splitting a surrogate pair.
QString cutAtCodePoints(const QString& text, int units);

//! \a text with each of \a characters replaced by "_".
QString underscored(const QString& text, QStringView characters);

//! The worksheet's name: [ ] : * ? / \ as "_", trimmed, "Records" when empty, at most
//! 31 units.
QString sheetName(const QString& collectionName);

//! One `row` element numbered \a rowNumber, one inline-string cell per text.
QString rowXml(const QStringList& cells, int rowNumber);

//! The export time in UTC as W3CDTF with milliseconds, and three more digits when the
//! microseconds are not zero ("2025-03-14T09:05:02.123Z", "...02.123456Z").
QString w3cdtf(utils::Instant time);

//! \brief The parts of the package, each one line of XML.
namespace xlsxparts {
QByteArray contentTypes();
QByteArray packageRelationships();
QByteArray coreProperties(const QString& collectionName, const QString& time);
QByteArray appProperties();
QByteArray workbook(const QString& collectionName);
QByteArray workbookRelationships();
QByteArray styles();
QByteArray worksheetPrologue();
QByteArray worksheetEpilogue();
} // namespace xlsxparts

//! \brief Writes one workbook of one export: the worksheet streamed to
//! "<output>.sheet.xml" while pages arrive, with its CRC kept up to date, then the
//! stored ZIP archive of eight entries assembled into the output.
//!
//! Used from one task on the UI thread. Every failure after `start` deletes both files
//! (through `abandon`, which the caller runs on any failure it sees, and which `finish`
//! runs itself); no partial workbook is left behind.
class XlsxWriter
{
public:
    //! \a sizeLimit is the largest size or offset the archive's 32-bit records may hold;
    //! tests lower it.
    XlsxWriter(QString outputPath, QString collectionName, utils::Instant exportTime,
               std::uint64_t sizeLimit = 0xFFFFFFFFull);
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    QString sheetPath() const { return m_outputPath + QStringLiteral(".sheet.xml"); }
    //! Opens the sheet file and writes its prologue and \a header as row 1.
    void start(const QStringList& header);
    //! The number the next row gets.
    int nextRow() const { return m_nextRow; }
    //! Appends \a text, the `row` elements of \a rowCount rows numbered from nextRow().
    //! ExportRowLimitError past the sheet's rows, ExportSizeLimitError past the package's
    //! 32-bit sizes, before anything is written.
    void appendRows(const QByteArray& text, int rowCount);
    //! Closes the sheet and writes the archive; the sheet file is gone afterwards.
    void finish();
    //! Closes and deletes the sheet file and the output, ignoring their own failures.
    void abandon() noexcept;

private:
    struct Entry
    {
        QByteArray name;
        std::uint32_t crc = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
    };
    void writeSheet(const QByteArray& bytes);
    void assemble();
    std::uint64_t fixedPartsSize() const;

    QString m_outputPath;
    QString m_collectionName;
    QString m_time;
    std::uint64_t m_sizeLimit;
    std::vector<std::pair<QByteArray, QByteArray>> m_parts;
    QFile m_sheet;
    QFile m_output;
    std::uint32_t m_crc = 0xFFFFFFFFu;
    std::uint64_t m_sheetSize = 0;
    int m_nextRow = 1;
};

} // namespace pellum::collection::recordexport
