#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::collection {

class Record;

//! \brief Whether a record has reached the backend: a record with a creator and no
//! backend id yet is syncing while connected and offline while not.
namespace RecordSyncStatusNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(RecordSyncStatus)
enum class RecordSyncStatus { synced, syncing, offline };
Q_ENUM_NS(RecordSyncStatus)
} // namespace RecordSyncStatusNs

using RecordSyncStatusNs::RecordSyncStatus;

//! The status of \a record; \a connected is the device's connectivity (unknown counts as
//! connected).
RecordSyncStatus recordSyncStatusOf(const Record& record, bool connected);
//! "RecordSyncStatus.synced" and so on.
QString toString(RecordSyncStatus status);

} // namespace pellum::collection
