// The export of the 10,000 records of 20 values of the store benchmarks to CSV and to an
// XLSX workbook, each against a plain writer that puts the same cell texts, read with one
// bare join, into a file; then 100,000 records, whose time per record shows whether the
// paging stays linear. The ratios are printed after the runs.

#include "bench/services/collection/StoreBenchFixture.h"
#include "services/collection/export/RecordExport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdio>

namespace export_bench {

using namespace pellum;
using namespace pellum::collection;
using namespace pellum::collection::recordexport;
namespace sb = store_bench;

RecordExportPorts ports()
{
    RecordExportPorts p;
    p.reads = std::make_shared<StoredExportReads>(sb::fixture().service->appConnection());
    CollectionEnvironment env = *sb::fixture().environment;
    const Collection collection = sb::benchCollection();
    env.collections = [collection] { return std::vector<Collection>{collection}; };
    p.environment = env;
    p.me = [] { return std::optional<QString>(); };
    p.region = [] { return QStringLiteral("GB"); };
    p.temporaryRoot = [] { return sb::fixture().dir.filePath("exports"); };
    return p;
}

RecordExportRequest request(RecordExportFormat format)
{
    RecordExportRequest r;
    r.collectionId = "c1";
    r.format = format;
    r.progress = [](double) {};
    r.visibleColumns = {"recordId", "createdTime"};
    for (const SchemaFieldPtr& field : sb::fixture().fields)
        r.visibleColumns.insert(field->uid());
    return r;
}

void runExport(benchmark::State& state, RecordExportFormat format)
{
    const int count = int(state.range(0));
    sb::holdRecords(count);
    for (auto _ : state) {
        const RecordExportResult result = sb::wait(exportCollectionRecords(ports(), request(format)));
        if (result.rowCount != count)
            state.SkipWithError("the export lost rows");
        QFile::remove(result.path);
    }
    state.SetItemsProcessed(state.iterations() * count);
    if (count > sb::kRecords)
        sb::holdRecords(sb::kRecords);
}

void BM_ExportCsv(benchmark::State& state)
{
    runExport(state, RecordExportFormat::csv);
}
BENCHMARK(BM_ExportCsv)->Arg(sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportXlsx(benchmark::State& state)
{
    runExport(state, RecordExportFormat::xlsx);
}
BENCHMARK(BM_ExportXlsx)->Arg(sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

//! The floor: one bare join, each value's stored text written straight into a file.
void plainWriter(benchmark::State& state, const char* extension)
{
    sb::holdRecords(int(state.range(0)));
    sqlite3* db = nullptr;
    sqlite3_open_v2(sb::fixture().filePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QString path = sb::fixture().dir.filePath(QStringLiteral("plain.") + QLatin1String(extension));
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.toUtf8().constData(), "wb");
        sqlite3_stmt* join = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT r.uid, r.seq_no, v.field, coalesce(v.string, v.list, v.number, v.date) "
                           "FROM collection_records r JOIN collection_record_field_values v ON v.entity = r.uid "
                           "WHERE r.collection = 'c1' AND r.organisation = 'org-1' AND r.reviewed = 1 "
                           "AND r.deleted_on IS NULL ORDER BY r.seq_no IS NULL, r.seq_no, r.created_at, r.uid",
                           -1, &join, nullptr);
        std::string last;
        while (sqlite3_step(join) == SQLITE_ROW) {
            const char* uid = reinterpret_cast<const char*>(sqlite3_column_text(join, 0));
            if (last != uid) {
                if (!last.empty())
                    std::fputs("\r\n", out);
                last = uid;
                std::fputs(uid, out);
            }
            std::fputc(',', out);
            if (const unsigned char* text = sqlite3_column_text(join, 3))
                std::fputs(reinterpret_cast<const char*>(text), out);
        }
        sqlite3_finalize(join);
        std::fclose(out);
    }
    sqlite3_close(db);
    QFile::remove(path);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (state.range(0) > sb::kRecords)
        sb::holdRecords(sb::kRecords);
}

void BM_ExportCsv_RawSqlite(benchmark::State& state)
{
    plainWriter(state, "csv");
}
BENCHMARK(BM_ExportCsv_RawSqlite)->Arg(sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ExportXlsx_RawSqlite(benchmark::State& state)
{
    plainWriter(state, "xml");
}
BENCHMARK(BM_ExportXlsx_RawSqlite)->Arg(sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Ten times the records: with paging by the last row read each page costs the same, so the
// time per record (items per second) stays that of the 10,000.
void BM_ExportCsvLarge(benchmark::State& state)
{
    runExport(state, RecordExportFormat::csv);
}
BENCHMARK(BM_ExportCsvLarge)->Arg(10 * sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ExportCsvLarge_RawSqlite(benchmark::State& state)
{
    plainWriter(state, "csv");
}
BENCHMARK(BM_ExportCsvLarge_RawSqlite)->Arg(10 * sb::kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace export_bench
