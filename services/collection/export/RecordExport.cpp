/*
 * Exports the records of one collection to a CSV file or a workbook, page by page, inside a
 * coroutine. A page is read, joined with its field values, turned into text cells, encoded by
 * `ports.encode` and appended to a PageSink, which hides the difference between the two formats.
 * One page is appended before the next is read, because the sink's row counter supplies the first
 * row number of the next chunk. The sink is opened first and ended with either finish() or
 * abandon(); a failure in between takes the second way and is then rethrown.
 */
#include "services/collection/export/RecordExport.h"

#include "core/async/Async.h"
#include "core/errors/RequiredPorts.h"
#include "services/collection/export/ExportCells.h"
#include "services/collection/export/XlsxPackage.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

namespace pellum::collection::recordexport {

namespace record_export_local {

// The header takes one row of the sheet, so one row fewer is left for records.
constexpr int kMaxDataRows = kXlsxMaxRows - 1;

//! Where the pages go: the CSV file or the workbook.
class PageSink
{
public:
    // Opens no file yet. The workbook writer is built for CSV too but stays idle there. A limit of
    // 0 becomes 0xFFFFFFFF, the largest value a 32-bit ZIP field can hold.
    PageSink(RecordExportFormat format, QString path, QString collectionName, utils::Instant time,
             std::uint64_t sizeLimit)
        : m_format(format), m_path(std::move(path)),
          m_xlsx(m_path, std::move(collectionName), time, sizeLimit == 0 ? 0xFFFFFFFFull : sizeLimit)
    {
    }

    bool xlsx() const { return m_format == RecordExportFormat::xlsx; }
    //! The number of the first row of the next page.
    int nextRow() const { return m_xlsx.nextRow(); }

    void open(const QStringList& header)
    {
        m_header = header;
        if (xlsx()) {
            m_xlsx.start(header);
            return;
        }
        m_csv.setFileName(m_path);
        if (!m_csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("Could not open " + m_path.toStdString() + ": " + m_csv.errorString().toStdString());
        write(QByteArrayLiteral("\xEF\xBB\xBF"));
    }

    //! The rows of a page in the chunk the encoder is given; CSV puts the header in front
    //! of the first page.
    ExportChunk chunkOf(std::vector<QStringList> rows)
    {
        // For a workbook the number is right only when the previous chunk has already been
        // appended, since append() is what advances nextRow().
        ExportChunk chunk{std::move(rows), xlsx(), xlsx() ? m_xlsx.nextRow() : 1};
        if (!xlsx() && !m_wrotePage)
            chunk.rows.insert(chunk.rows.begin(), m_header);
        // Set even for a page without rows: a CSV export whose uids match nothing gets its header
        // here, and closingChunk() then stays empty.
        m_wrotePage = true;
        return chunk;
    }

    void append(const QByteArray& text, int dataRows)
    {
        if (xlsx())
            m_xlsx.appendRows(text, dataRows);
        else
            write(text);
    }

    //! CSV: the header alone when no page was written.
    ExportChunk closingChunk() const
    {
        if (xlsx() || m_wrotePage)
            return {};
        return ExportChunk{{m_header}, false, 1};
    }

    void finish()
    {
        if (xlsx()) {
            m_xlsx.finish();
            return;
        }
        if (!m_csv.flush())
            throw std::runtime_error("Could not write " + m_path.toStdString());
        m_csv.close();
    }

    void abandon() noexcept
    {
        if (xlsx()) {
            m_xlsx.abandon();
            return;
        }
        // Closed before the removal, because Windows may refuse to delete a file that is still
        // open.
        m_csv.close();
        QFile::remove(m_path);
    }

private:
    void write(const QByteArray& bytes)
    {
        // QFile::write answers -1 on an error and a smaller count on a partial write; both differ
        // from the size.
        if (m_csv.write(bytes) != bytes.size())
            throw std::runtime_error("Could not write " + m_path.toStdString() + ": " +
                                     m_csv.errorString().toStdString());
    }

    RecordExportFormat m_format;
    // Must stay declared before m_xlsx: the constructor moves the path in here and then hands this
    // member to the writer.
    QString m_path;
    XlsxWriter m_xlsx;
    QFile m_csv;
    QStringList m_header;
    bool m_wrotePage = false;
};

Future<QByteArray> encodeOnWorker(ExportChunk chunk)
{
    // The chunk moves into the task, so the worker has rows of its own while the caller is
    // suspended.
    return async::runOnWorker([chunk = std::move(chunk)] {
        return encodeExportChunk(chunk.rows, chunk.xlsx, chunk.firstRow);
    });
}

Future<DatePatterns> patternsOnWorker(QString region)
{
    return async::runOnWorker([region = std::move(region)] { return dateFormats(region); });
}

// Records added after the count can push `done` past `total`, so the result is capped: 600 of 500
// gives 1.0. A total of 0 also gives 1.0 and avoids the division.
double fraction(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return 1.0;
    return std::min(1.0, double(done) / double(total));
}

QStringList uidsOf(const std::vector<ExportRecordRow>& rows)
{
    QStringList uids;
    uids.reserve(qsizetype(rows.size()));
    for (const ExportRecordRow& row : rows)
        uids.append(row.uid);
    return uids;
}

QDateTime localTimeOf(utils::Instant time)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(), Qt::LocalTime);
}

} // namespace record_export_local

QStringList distinctUids(const QStringList& uids)
{
    QStringList out;
    // The set answers whether a uid was seen, the list keeps the order: a, b, a, c becomes a, b,
    // c.
    QSet<QString> seen;
    for (const QString& uid : uids) {
        if (uid.isEmpty() || seen.contains(uid))
            continue;
        seen.insert(uid);
        out.append(uid);
    }
    return out;
}

Future<RecordExportResult> exportCollectionRecords(RecordExportPorts ports, RecordExportRequest request)
{
    using namespace record_export_local;
    requirePorts("exportCollectionRecords",
                 {{"reads", bool(ports.reads)},
                  {"environment.collections", bool(ports.environment.collections)},
                  {"me", bool(ports.me)},
                  {"region", bool(ports.region)},
                  {"temporaryRoot", bool(ports.temporaryRoot)},
                  {"progress", bool(request.progress)}});
    if (request.collectionId.isEmpty())
        throw ArgumentError("collectionId must not be empty");
    if (!ports.encode)
        ports.encode = encodeOnWorker;
    if (!ports.dateFormats)
        ports.dateFormats = patternsOnWorker;
    // Read once, so the file name and the workbook's timestamps agree however long the export
    // runs.
    const utils::Instant startedAt = ports.now ? ports.now() : utils::nowInstant();

    request.progress(0.0);
    std::optional<Collection> collection;
    try {
        for (const Collection& c : ports.environment.collections())
            if (c.uid() == request.collectionId) {
                // Copied, because the collection is still needed after the loop and across the
                // suspensions below.
                collection = c;
                break;
            }
    } catch (const std::exception&) {
        // A failed lookup ends as the same "Collection not found" error as a missing uid.
        collection.reset();
    }
    if (!collection)
        throw StateError("Collection not found: " + request.collectionId.toStdString());

    const bool xlsx = request.format == RecordExportFormat::xlsx;
    ExportScope scope{collection->uid(), collection->organisation(), std::nullopt};
    // Stays empty when nobody is signed in; the export then goes on without a user in its scope
    // and without a review state header.
    if (request.includeDrafts)
        scope.me = ports.me();
    std::optional<QString> reviewStateHeader;
    if (scope.me) {
        const QString key = QStringLiteral("collections.settings_menu.export.review_state");
        reviewStateHeader = ports.environment.text ? ports.environment.text(key) : key;
    }
    const std::vector<ExportColumn> columns = exportColumns(*collection, request.visibleColumns, reviewStateHeader);

    const QString folder = ports.temporaryRoot();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Could not make the folder " + folder.toStdString());
    const QString path = QDir(folder).filePath(exportFileName(collection->name(), localTimeOf(startedAt), request.format));

    // Holds a value only when the caller named records. An empty list therefore exports no
    // records, while no list at all exports the collection.
    std::optional<QStringList> uids;
    std::int64_t total = 0;
    if (request.recordUids) {
        uids = distinctUids(*request.recordUids);
        total = uids->size();
    } else {
        total = co_await ports.reads->count(scope);
    }
    if (xlsx && total > kMaxDataRows)
        throw ExportRowLimitError();

    Future<DatePatterns> loadingPatterns = ports.dateFormats(ports.region());
    DatePatterns patterns;
    try {
        patterns = co_await loadingPatterns;
    } catch (const std::exception&) {
        // Failing to load the patterns does not stop the export; the cells are then built with
        // default patterns.
        patterns = DatePatterns{};
    }
    const ExportCells cells(ports.environment, patterns);

    PageSink sink(request.format, path, collection->name(), startedAt, ports.xlsxSizeLimit);
    int written = 0;
    std::exception_ptr failure;
    try {
        sink.open(headerOf(columns));
        std::int64_t done = 0;
        std::optional<ExportCursor> cursor;
        qsizetype slice = 0;
        while (true) {
            std::vector<ExportRecordRow> page;
            qsizetype sliceSize = 0;
            if (uids) {
                if (slice >= uids->size())
                    break;
                // With 1200 uids the slices hold 500, 500 and 200, and the next pass finds `slice`
                // at 1200 and stops.
                const QStringList part = uids->mid(slice, kExportPageSize);
                sliceSize = part.size();
                slice += sliceSize;
                page = co_await ports.reads->idsPage(scope, part);
            } else {
                page = co_await ports.reads->rangePage(scope, cursor, kExportPageSize);
                if (page.empty())
                    break;
                const ExportRecordRow& last = page.back();
                // The next read continues after this row, so the cursor must come from the last
                // row of the page in the order it was read.
                cursor = ExportCursor{last.seqNo, last.createdAt, last.uid};
            }
            const ExportValues values = co_await ports.reads->valuesFor(uidsOf(page));
            std::vector<QStringList> rows;
            rows.reserve(page.size());
            for (const ExportRecordRow& record : page)
                rows.push_back(cells.cellsFor(record, values, columns));
            // Taken before the rows are moved away, and before chunkOf() may add the header, which
            // is not a data row.
            const int dataRows = int(rows.size());
            const QByteArray encoded = co_await ports.encode(sink.chunkOf(std::move(rows)));
            sink.append(encoded, dataRows);
            written += dataRows;
            // For named records this counts the uids asked for, not the rows found, so missing
            // records don't hold the progress back.
            done += uids ? std::int64_t(sliceSize) : std::int64_t(page.size());
            request.progress(fraction(done, total));
            // A short page is the last one. With exactly 1000 records the second page is full, so
            // a third read is made and its empty page ends the loop.
            if (!uids && int(page.size()) < kExportPageSize)
                break;
        }
        const ExportChunk closing = sink.closingChunk();
        if (!closing.rows.empty()) {
            const QByteArray encoded = co_await ports.encode(closing);
            // Zero data rows, since this chunk is a CSV header alone.
            sink.append(encoded, 0);
        }
        sink.finish();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A workbook failure inside finish() has already cleaned up once; this second call then
        // finds the files closed and gone.
        sink.abandon();
        std::rethrow_exception(failure);
    }
    request.progress(1.0);
    co_return RecordExportResult{path, written};
}

} // namespace pellum::collection::recordexport
