/*
 * Fills three backend tables with many rows using one SQL statement per table. Each statement
 * starts with a recursive counter whose value x supplies the uid, the server times and the varying
 * columns, so the rows are the same on every run and need no loop in C++.
 */
#include "tests/services/extraction/ExtractionBulkRows.h"

namespace pellum::test {

namespace extraction_bulk_rows {

//! "WITH RECURSIVE n(x) AS (...)" counting 1 to \a count.
std::string numbers(int count)
{
    return "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(count) + ") ";
}

//! A distinct server time per row: 2024-05-01 10:00 plus \a x milliseconds and \a x microseconds.
std::string timeOf(const std::string& x)
{
    return "strftime('%Y-%m-%dT%H:%M:%S', '2024-05-01 10:00:00', '+' || (" + x + " / 1000) || ' seconds') || '.' || "
           "printf('%03d%03d', " + x + " % 1000, " + x + " % 1000) || '+00:00'";
}

} // namespace extraction_bulk_rows

namespace ebr = extraction_bulk_rows;

void seedExtractionBulk(const std::function<void(const std::string&)>& seed, const std::string& organisation,
                        const std::string& user, ExtractionBulkCounts counts)
{
    const std::string org = "'" + organisation + "'";
    const std::string by = "'" + user + "'";
    // The modulo columns cycle, steps_done through 0 to 6 and drafts_created through 0 to 4, so
    // neighbouring rows differ.
    seed(ebr::numbers(counts.runs)
         + "INSERT INTO extraction_runs (uid, organisation, trigger_source, scope, collections, status, summary, "
           "steps_done, rooms_planned, chunks_planned, chunks_done, chunks_failed, drafts_created, drafts_updated, "
           "draft_calls, draft_calls_empty, started_at, created_by, created_at, updated_at) SELECT 'bulk-run-' || x, "
         + org + ", 'agent', '{\"kind\":\"background\"}', '[]', 'done', '{}', x % 7, 3, 4, 4, 0, x % 5, 1, 2, 0, "
         + ebr::timeOf("x") + ", " + by + ", " + ebr::timeOf("x") + ", " + ebr::timeOf("x") + " FROM n");
    seed(ebr::numbers(counts.changes)
         + "INSERT INTO ai_record_changes (uid, organisation, collection, record_uid, record, base_values, report, "
           "status, auto_accepted, created_by, created_at, updated_at) SELECT 'bulk-change-' || x, "
         + org
         + ", 'c1', 'record-' || x, '{\"collection_record_field_values\":[{\"field\":\"f-name\",\"entity\":\"record-' "
           "|| x || '\",\"created_at\":\"2024-05-01T10:00:00.000Z\",\"value\":{\"field\":\"f-name\",\"string\":\"Name ' "
           "|| x || '\"}}],\"chats\":[]}', '{\"f-name\":null}', '\"drafted\"', 'pending', 0, "
         + by + ", " + ebr::timeOf("x") + ", " + ebr::timeOf("x") + " FROM n");
    // Each stretch ends 999 after it starts, one short of the next row's start, so no two overlap.
    // With 5000 rows each of the 50 rooms gets 100 stretches.
    seed(ebr::numbers(counts.coverage)
         + "INSERT INTO extraction_coverage (uid, organisation, room_id, collection, from_ts, from_event_id, to_ts, "
           "to_event_id, summary, processed_at, status, created_by, created_at, updated_at) SELECT 'bulk-cov-' || x, "
         + org + ", '!room-' || (x % 50), 'c1', 1700000000000 + x * 1000, '$from-' || x, 1700000000000 + x * 1000 + 999, "
                 "'$to-' || x, 'Talked about order ' || x, "
         + ebr::timeOf("x") + ", 'done', " + by + ", " + ebr::timeOf("x") + ", " + ebr::timeOf("x") + " FROM n");
}

} // namespace pellum::test
