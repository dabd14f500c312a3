/*
 * Derives a record's sync status from its backend id, its creator and the connectivity passed in,
 * and names the status as text.
 */
#include "features/collection/enums/RecordSyncStatus.h"

#include "services/collection/models/Record.h"

namespace pellum::collection {

RecordSyncStatus recordSyncStatusOf(const Record& record, bool connected)
{
    // Connectivity matters only to a record that has a creator but no id; a record without a
    // creator counts as synced even when it has no id.
    if (record.data().id || !record.data().createdByUid)
        return RecordSyncStatus::synced;
    return connected ? RecordSyncStatus::syncing : RecordSyncStatus::offline;
}

QString toString(RecordSyncStatus status)
{
    switch (status) {
    case RecordSyncStatus::synced: return QStringLiteral("RecordSyncStatus.synced");
    case RecordSyncStatus::syncing: return QStringLiteral("RecordSyncStatus.syncing");
    case RecordSyncStatus::offline: return QStringLiteral("RecordSyncStatus.offline");
    }
    return {};
}

} // namespace pellum::collection
