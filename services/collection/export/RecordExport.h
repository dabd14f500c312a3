#pragma once

#include "core/async/Future.h"
#include "services/collection/export/ExportDates.h"
#include "services/collection/export/ExportErrors.h"
#include "services/collection/export/ExportReads.h"
#include "services/collection/export/ExportText.h"
#include "services/collection/models/CollectionEnvironment.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection::recordexport {

//! Records are read and written this many at a time.
inline constexpr int kExportPageSize = 500;

//! \brief The rows of one page handed to a worker to be encoded.
struct ExportChunk
{
    std::vector<QStringList> rows;
    bool xlsx = false;
    int firstRow = 1;
};

//! \brief What an export reads of the rest of the program.
struct RecordExportPorts
{
    //! The collection tables. Required.
    std::shared_ptr<ExportReads> reads;
    //! The cached collections, members, texts, units and contacts. Its `collections` is
    //! required.
    CollectionEnvironment environment;
    //! The signed-in user's id, none when nobody is signed in. Required.
    std::function<std::optional<QString>()> me;
    //! The region whose English date patterns the dates follow. Required.
    std::function<QString()> region;
    //! The folder the file is written to (made when missing). Required.
    std::function<QString()> temporaryRoot;
    //! Now; the wall clock when unset.
    std::function<utils::Instant()> now;
    //! Encodes a chunk off the UI thread; a short-lived worker (`runOnWorker`) when unset.
    std::function<Future<QByteArray>(ExportChunk)> encode;
    //! Reads the date patterns of a region off the UI thread; `dateFormats` on a worker
    //! when unset.
    std::function<Future<DatePatterns>(QString)> dateFormats;
    //! The archive's largest size or offset; 0xFFFFFFFF when 0. Tests lower it.
    std::uint64_t xlsxSizeLimit = 0;
};

//! \brief One export's request.
struct RecordExportRequest
{
    QString collectionId;
    RecordExportFormat format = RecordExportFormat::csv;
    //! Also the signed-in user's own drafts.
    bool includeDrafts = false;
    //! Called with 0.0, the fraction after each page, and 1.0. Required.
    std::function<void(double)> progress;
    //! The records to export in this order; none: every exportable record.
    std::optional<QStringList> recordUids;
    //! Field uids and the system column keys the view shows.
    QSet<QString> visibleColumns;
};

//! \brief The written file.
struct RecordExportResult
{
    QString path;
    //! Data rows written (the header not counted).
    int rowCount = 0;
};

//! Writes the records of one collection into a new CSV or XLSX file in the temporary
//! root and answers its path. Fails with ArgumentError "collectionId must not be empty",
//! StateError "Collection not found: <uid>", ExportRowLimitError for an XLSX export of
//! more rows than a sheet holds (before any file is opened) and ExportSizeLimitError for
//! a package past 4 GiB; failures of the reads, the file system and the workers pass
//! through. On any failure after the file was opened the file (and the sheet part) is
//! deleted. ArgumentError when a required port is unset.
Future<RecordExportResult> exportCollectionRecords(RecordExportPorts ports, RecordExportRequest request);

//! The uids in order, blank and repeated ones dropped (the first occurrence stays).
QStringList distinctUids(const QStringList& uids);

} // namespace pellum::collection::recordexport
