#pragma once

#include "core/async/Future.h"
#include "services/database/Row.h"
#include "services/database/service/DatabaseService.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::collection::recordexport {

//! \brief Which rows of "collection_records" an export may hold: the collection's records
//! in its workspace that are reviewed, or, when \a me is given, that user's own drafts
//! too; never a record waiting to be declined, never a deleted one.
struct ExportScope
{
    QString collection;
    QString organisation;
    std::optional<QString> me;
};

//! \brief The columns of one record row an export reads.
struct ExportRecordRow
{
    QString uid;
    std::optional<std::int64_t> seqNo;
    //! Unix seconds.
    std::int64_t createdAt = 0;
    std::optional<std::int64_t> updatedAt;
    std::optional<QString> createdBy;
    std::optional<QString> updatedBy;
    bool reviewed = false;
};

//! \brief Where a range page starts: after this row in the export's order (record number
//! ascending with the unnumbered last, then creation time, then uid). Paging by the last
//! row read rather than by offset keeps a sync that adds or removes rows meanwhile from
//! making the export repeat or skip a row.
struct ExportCursor
{
    std::optional<std::int64_t> seqNo;
    std::int64_t createdAt = 0;
    QString uid;
};

//! The stored value rows of a page, keyed by `valueKey`.
using ExportValues = QHash<QString, database::Row>;

//! The record uid, U+0000 and the field uid.
QString valueKey(const QString& recordUid, const QString& fieldUid);

//! \brief The reads of an export, one query each.
class ExportReads
{
public:
    virtual ~ExportReads() = default;
    //! The number of rows \a scope allows.
    virtual Future<int> count(ExportScope scope) = 0;
    //! The rows of \a uids that \a scope allows, in the order of \a uids.
    virtual Future<std::vector<ExportRecordRow>> idsPage(ExportScope scope, QStringList uids) = 0;
    //! At most \a limit rows \a scope allows, in export order, after \a after (from the
    //! first without one).
    virtual Future<std::vector<ExportRecordRow>> rangePage(ExportScope scope, std::optional<ExportCursor> after,
                                                           int limit) = 0;
    //! Every "collection_record_field_values" row of the records \a uids.
    virtual Future<ExportValues> valuesFor(QStringList uids) = 0;
};

//! \brief The reads over the app database's collection tables.
class StoredExportReads final : public ExportReads
{
public:
    explicit StoredExportReads(database::ConnectionProvider connection);

    //! The condition of \a scope over "collection_records" (every value bound).
    static database::Statement exportPredicate(const ExportScope& scope);

    Future<int> count(ExportScope scope) override;
    Future<std::vector<ExportRecordRow>> idsPage(ExportScope scope, QStringList uids) override;
    Future<std::vector<ExportRecordRow>> rangePage(ExportScope scope, std::optional<ExportCursor> after,
                                                   int limit) override;
    Future<ExportValues> valuesFor(QStringList uids) override;

private:
    database::ConnectionProvider m_connection;
};

} // namespace pellum::collection::recordexport
