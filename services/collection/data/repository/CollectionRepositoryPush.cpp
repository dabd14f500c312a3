// The write side of CollectionRepository: records saved and deleted on this device, and
// the push of every waiting record through v1_records_push with its files.

#include "services/collection/data/repository/CollectionRepository.h"

#include "core/errors/ErrorReporting.h"
#include "core/errors/Errors.h"
#include "core/logging/CollectionLogCategories.h"
#include "core/logging/LogText.h"
#include "services/collection/analytics/CollectionAnalytics.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/data/repository/RemoteStorage.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/JsonRead.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/database/data/ChangeSet.h"
#include "services/database/service/WriteQueue.h"
#include "services/supabase/SupabaseErrors.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <vector>

namespace pellum::collection {

namespace collection_repository_push {

constexpr const char* kRecordDeletedHint = "record_deleted";

//! The values a save writes: all without a list of changed fields, else those named.
std::vector<FieldValuePtr> valuesToWrite(const Record& record, const std::optional<QSet<QString>>& changed)
{
    if (!changed)
        return record.values();
    std::vector<FieldValuePtr> out;
    for (const FieldValuePtr& value : record.values())
        if (changed->contains(value->fieldUid()))
            out.push_back(value);
    return out;
}

//! The changed schema fields \a record holds no value for: their rows go with the save.
QStringList clearedFields(const Record& record, const QSet<QString>& changed)
{
    QStringList out;
    for (const QString& key : changed) {
        if (key == QLatin1String(Record::kReferenceKey) || key == QLatin1String(Record::kChatsKey))
            continue;
        const bool held = std::any_of(record.values().begin(), record.values().end(),
                                      [&key](const FieldValuePtr& value) { return value->fieldUid() == key; });
        if (!held)
            out.push_back(key);
    }
    out.sort();
    return out;
}

//! \a path made canonical as far as it exists, the rest appended: links on the way are
//! resolved, so a link out of a folder shows as a path outside it.
QString canonicalTarget(const QString& path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList rest;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        const QFileInfo info(existing);
        rest.prepend(info.fileName());
        const QString parent = info.absolutePath();
        if (parent == existing)
            break;
        existing = parent;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    for (const QString& part : rest)
        canonical += QLatin1Char('/') + part;
    return canonical;
}

//! Where \a file is kept in its bucket's folder, checked: none when the bucket or path are not
//! a storage location, or the target (links resolved) leaves the folder.
std::optional<QString> checkedLocalPath(const files::RemoteFile& file, const RecordFileStore& store)
{
    try {
        files::RemoteFile::checkLocation(file.bucket, file.path);
    } catch (const ArgumentError& error) {
        qCWarning(lcCollection).noquote() << logging::text("Skipped the local copy of a file: " + std::string(error.what()));
        return std::nullopt;
    }
    const QString folder = store.storageFolder(file.bucket);
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString target = canonicalTarget(QDir(folder).filePath(file.path));
    if (folder.isEmpty() || root.isEmpty() || target.isEmpty() || !target.startsWith(root + QLatin1Char('/'))) {
        qCWarning(lcCollection).noquote() << logging::text("Skipped the local copy of " + file.path.toStdString()
                                                           + ": it is not below its bucket's folder");
        return std::nullopt;
    }
    return target;
}

//! Whether \a file is an object of the record \a row itself, in bucket "organisations".
bool isObjectOf(const Record& row, const files::RemoteFile& file)
{
    const QString prefix = row.organisationId() + QLatin1Char('/') + row.collectionUid() + QLatin1Char('/') + row.uid()
                           + QLatin1Char('/');
    if (file.bucket != QLatin1String("organisations") || !file.path.startsWith(prefix))
        return false;
    try {
        files::RemoteFile::checkLocation(file.bucket, file.path);
    } catch (const ArgumentError&) {
        return false;
    }
    return true;
}

//! Whether deleteRemoteFiles has anything to delete for \a row.
bool removesFiles(const Record& row, bool allFiles)
{
    return std::any_of(row.values().begin(), row.values().end(), [allFiles](const FieldValuePtr& value) {
        const auto* fileValue = dynamic_cast<const FileValue*>(value.get());
        return fileValue && (!fileValue->pendingRemoval().empty() || (allFiles && !fileValue->files().empty()));
    });
}

Record withValues(const Record& record, std::vector<FieldValuePtr> values)
{
    Record::Make m = record.data();
    m.values = std::move(values);
    return Record::make(std::move(m));
}

//! The columns of a value row that say what it holds, without its id and times.
std::vector<database::ChangeSet::Column> contentOf(const FieldValue& value, const CollectionEnvironment& environment)
{
    std::vector<database::ChangeSet::Column> out;
    const database::ChangeSet row = value.toDb(environment);
    for (const database::ChangeSet::Column& column : row.columns())
        if (column.first != "id" && column.first != "created_at" && column.first != "updated_at")
            out.push_back(column);
    return out;
}

//! Whether the search rows written when \a saved was saved also hold what \a copy (the
//! backend's answer to its push) would give them: the same reference and values. A row
//! with a file value is reindexed still: an upload writes its value without the search rows.
bool sameSearchText(const Record& saved, const Record& copy, const CollectionEnvironment& environment)
{
    if (saved.data().deletedOn || saved.data().reference != copy.data().reference
        || saved.values().size() != copy.values().size())
        return false;
    for (const FieldValuePtr& value : saved.values()) {
        if (dynamic_cast<const FileValue*>(value.get()))
            return false;
        const auto same = std::find_if(copy.values().begin(), copy.values().end(),
                                       [&value](const FieldValuePtr& other) { return other->fieldUid() == value->fieldUid(); });
        if (same == copy.values().end() || contentOf(**same, environment) != contentOf(*value, environment))
            return false;
    }
    return true;
}

enum DeleteOutcome { nothing = 0, markedDeleted = 1, declineInstead = 2 };

} // namespace collection_repository_push

namespace crpush = collection_repository_push;

CollectionAnalytics& CollectionRepository::analytics() const
{
    return *m_collaborators.analytics;
}

RemoteStorage& CollectionRepository::storage() const
{
    return *m_collaborators.storage;
}

Record CollectionRepository::withEditedFields(const Record& stored, const Record& edited, const QSet<QString>& changed)
{
    const Record::Make& s = stored.data();
    const Record::Make& e = edited.data();
    Record::Make m = s;
    m.id = e.id;
    m.updatedAt = e.updatedAt;
    m.updatedByUid = e.updatedByUid;
    if (changed.contains(QLatin1String(Record::kReferenceKey)))
        m.reference = e.reference;
    if (changed.contains(QLatin1String(Record::kChatsKey)))
        m.chats = e.chats;
    const auto editedValue = [&e](const QString& field) -> FieldValuePtr {
        for (const FieldValuePtr& value : e.values)
            if (value->fieldUid() == field)
                return value;
        return nullptr;
    };
    m.values.clear();
    for (const FieldValuePtr& value : s.values) {
        if (!changed.contains(value->fieldUid())) {
            m.values.push_back(value);
            continue;
        }
        // A changed field the edit no longer holds was cleared: it is left out.
        if (FieldValuePtr replacement = editedValue(value->fieldUid()))
            m.values.push_back(replacement);
    }
    for (const FieldValuePtr& value : e.values) {
        const bool storedHad = std::any_of(s.values.begin(), s.values.end(), [&value](const FieldValuePtr& held) {
            return held->fieldUid() == value->fieldUid();
        });
        if (changed.contains(value->fieldUid()) && !storedHad)
            m.values.push_back(value);
    }
    return Record::make(std::move(m));
}

Future<Record> CollectionRepository::saveRecord(Record record, std::optional<QSet<QString>> changedFields)
{
    CollectionRecordDataAccess& table = local().records();
    Future<std::optional<Record>> read = table.select(database::Value(record.uid()));
    const std::optional<Record> stored = co_await read;
    if (stored && stored->data().pendingReview == PendingReview::reject)
        co_return *stored;
    Future<void> staged = stageFiles(stored ? crpush::valuesToWrite(record, changedFields) : record.values());
    co_await staged;
    auto result = std::make_shared<std::optional<Record>>();
    // One write turn for the read and the write; a new row goes in with one batch of its
    // own, an edit in a transaction of its several steps.
    Future<void> written = table.writeQueue().run([this, record, changedFields, result]() {
        return saveNow(record, changedFields, result);
    });
    co_await written;
    co_return **result;
}

Future<void> CollectionRepository::stageFiles(std::vector<FieldValuePtr> values)
{
    for (const FieldValuePtr& value : values) {
        const auto* fileValue = dynamic_cast<const FileValue*>(value.get());
        if (!fileValue)
            continue;
        for (files::RemoteFile file : fileValue->files()) {
            if (!file.localFile)
                continue;
            const std::optional<QString> target =
                crpush::checkedLocalPath(file, *m_collaborators.files);
            if (!target)
                continue;
            // An earlier save of the same value moved the picked copy to its place already;
            // the value the editor holds still names the copy it picked.
            if (*file.localFile != *target && !QFileInfo::exists(*file.localFile) && QFileInfo::exists(*target))
                continue;
            Future<void> placed = file.stageLocal(m_collaborators.fileStorage, *target);
            co_await placed;
        }
        for (files::RemoteFile file : fileValue->pendingRemoval()) {
            // Only the copy at the file's own storage place goes, never a file the user
            // picked from elsewhere.
            const std::optional<QString> target =
                crpush::checkedLocalPath(file, *m_collaborators.files);
            if (!target)
                continue;
            file.localFile = *target;
            file.deleteLocal();
        }
    }
}

Future<void> CollectionRepository::saveNow(Record record, std::optional<QSet<QString>> changed,
                                           std::shared_ptr<std::optional<Record>> result)
{
    CollectionRecordDataAccess& table = local().records();
    Future<std::optional<Record>> read = table.select(database::Value(record.uid()));
    const std::optional<Record> stored = co_await read;
    if (!stored) {
        Future<void> inserted = table.insertNew(record);
        co_await inserted;
        *result = record;
        co_return;
    }
    if (stored->data().pendingReview == PendingReview::reject) {
        *result = *stored;
        co_return;
    }
    Future<void> edited = table.transaction([this, record, changed, stored = *stored, result](auto&) {
        return saveEdit(record, changed, stored, result);
    });
    co_await edited;
}

Future<void> CollectionRepository::saveEdit(Record record, std::optional<QSet<QString>> changed, Record stored,
                                            std::shared_ptr<std::optional<Record>> result)
{
    CollectionRecordDataAccess& table = local().records();
    CollectionRecordFieldValueDataAccess& values = local().recordValues();
    Record edited = record;
    const std::optional<QString> me = actor();
    edited.setUpdated(stored, me.value_or(record.data().updatedByUid.value_or(QString())));
    const Record saved = changed ? withEditedFields(stored, edited, *changed) : edited;
    Future<void> marked = table.markDirty(record.uid(), changed);
    co_await marked;
    Future<int> updated = table.update(saved);
    co_await updated;
    Future<void> valuesWritten = values.insertMultiple(crpush::valuesToWrite(edited, changed), true);
    co_await valuesWritten;
    if (changed) {
        // A cleared field loses its row here; its push then carries an explicit null.
        for (const QString& field : crpush::clearedFields(edited, *changed)) {
            Future<int> removed = values.deleteAll(
                {R"("entity" = ? AND "field" = ?)", {database::Value(record.uid()), database::Value(field)}});
            co_await removed;
        }
    }
    Future<void> indexed = table.reindexSearch({record.uid()});
    co_await indexed;
    *result = saved;
}

Future<bool> CollectionRepository::deleteRecord(Record record)
{
    auto outcome = std::make_shared<int>(crpush::nothing);
    Future<void> written =
        local().records().transaction([this, record, outcome](auto&) { return deleteNow(record, outcome); });
    co_await written;
    if (*outcome != crpush::declineInstead)
        co_return false;
    Future<QSet<QString>> declined = declineRecords({record.uid()});
    const QSet<QString> changed = co_await declined;
    co_return changed.contains(record.uid());
}

Future<void> CollectionRepository::deleteNow(Record record, std::shared_ptr<int> outcome)
{
    CollectionRecordDataAccess& table = local().records();
    Future<std::optional<Record>> read = table.select(database::Value(record.uid()));
    const std::optional<Record> stored = co_await read;
    if (!stored || stored->data().pendingReview == PendingReview::reject)
        co_return;
    if (!stored->data().reviewed) {
        *outcome = crpush::declineInstead;
        co_return;
    }
    const Record deleted = stored->asDeleted();
    Future<void> marked = table.markDirty(record.uid(), deleted.data().dirtyFields);
    co_await marked;
    Future<int> updated = table.update(deleted);
    co_await updated;
    Future<void> indexed = table.reindexSearch({record.uid()});
    co_await indexed;
    *outcome = crpush::markedDeleted;
}

Future<bool> CollectionRepository::pushPendingRecords(std::shared_ptr<Attempted> attempted, std::optional<QString> orgUid)
{
    const QString organisation = orgUid ? *orgUid : currentOrganisation();
    bool changed = false;
    Future<ReviewOutcomes> decisions = sendDecisions(organisation, false, std::nullopt);
    try {
        const ReviewOutcomes outcomes = co_await decisions;
        changed = !outcomes.isEmpty();
    } catch (...) {
        qCCritical(lcCollection).noquote() << logging::text("Sending review decisions failed", std::current_exception());
    }
    Future<std::vector<Record>> reading = local().records().getPendingPush(organisation);
    const std::vector<Record> rows = co_await reading;
    auto anyChange = std::make_shared<bool>(changed);
    // The next row goes out while the answer to the one before is taken in here: one push
    // on its way at a time, in order, without waiting on the local writes between them.
    const auto send = [&](std::size_t i) {
        attempted->insert(rows[i].uid(), rows[i].data().localRev);
        return sendRecord(rows[i]);
    };
    std::optional<Future<SentRecord>> next;
    if (!rows.empty())
        next.emplace(send(0));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Record& row = rows[i];
        Future<SentRecord> sending = std::move(*next);
        next.reset();
        std::exception_ptr failure;
        std::optional<SentRecord> sent;
        try {
            sent.emplace(co_await sending);
        } catch (...) {
            failure = std::current_exception();
        }
        if (i + 1 < rows.size())
            next.emplace(send(i + 1));
        if (sent) {
            Future<bool> applying = applyPushed(row, std::move(*sent));
            try {
                if (co_await applying)
                    *anyChange = true;
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (!failure)
            continue;
        Future<void> handled = handlePushFailure(row, failure, anyChange);
        co_await handled;
    }
    co_return *anyChange;
}

Future<void> CollectionRepository::handlePushFailure(Record row, std::exception_ptr error, std::shared_ptr<bool> changed)
{
    const QString uid = row.uid();
    std::optional<std::string> code;
    std::string message;
    bool recordDeleted = false;
    // What goes to the log and error tracking: a refusal's message may quote the
    // record's values, so a refusal is reported by its status and code alone.
    std::exception_ptr reported = error;
    try {
        std::rethrow_exception(error);
    } catch (const supabase::PostgrestException& refusal) {
        recordDeleted = refusal.hint() == crpush::kRecordDeletedHint;
        if (!refusal.code().empty())
            code = refusal.code();
        message = refusal.what();
        reported = std::make_exception_ptr(
            BackendError("v1_records_push was refused (HTTP " + std::to_string(refusal.status()) + ")", refusal.status()));
    } catch (...) {
    }
    if (recordDeleted) {
        Future<std::vector<RemovedRecord>> removed = applyTombstones({uid});
        co_await removed;
        setPushError(uid, std::nullopt);
        *changed = true;
        co_return;
    }
    if (code) {
        // The screens get the backend's message with its code.
        setPushError(uid, QString::fromStdString("PostgrestException(" + *code + "): " + message));
        if (!m_refusedUids.contains(uid)) {
            m_refusedUids.insert(uid);
            logPushRefused(uid, *code);
        }
        co_return;
    }
    setPushError(uid, QString::fromStdString(errorText(error)));
    qCWarning(lcCollection).noquote() << logging::text("Push of " + uid.toStdString() + " failed: " + errorText(reported));
    m_collaborators.reportError(reported);
}

Future<CollectionRepository::SentRecord> CollectionRepository::sendRecord(Record row)
{
    Record sending = row;
    if (!row.data().deletedOn.has_value()) {
        Future<Record> uploading = uploadFiles(row);
        sending = co_await uploading;
    }
    Future<RecordPushResult> pushing = remote().pushRecord(sending, m_collaborators.environment);
    RecordPushResult result = co_await pushing;
    co_return SentRecord{std::move(sending), std::move(result)};
}

Future<bool> CollectionRepository::applyPushed(Record row, SentRecord sent)
{
    const QString uid = row.uid();
    const bool deleted = row.data().deletedOn.has_value();
    const Record& sending = sent.sending;
    const RecordPushResult& result = sent.result;
    // The backend holds the pushed row now: a record page read before may still show the
    // record as it was, and written over the copy taken in below it would bring that back.
    m_answered->note(uid);
    setPushError(uid, std::nullopt);
    if (result.outcome == RecordPushOutcome::inserted || result.outcome == RecordPushOutcome::updated) {
        if (!result.record)
            throw StateError("v1_records_push said " + toString(result.outcome).section(QLatin1Char('.'), 1).toStdString()
                             + " for " + uid.toStdString() + " without the row");
        std::optional<std::int64_t> seqNo = jsonread::optionalInteger(*result.record, "seq_no");
        const Record server = Record::fromJson(*result.record, m_findField);
        const bool serverDeleted = server.data().deletedOn.has_value();
        const bool removesFiles = crpush::removesFiles(sending, deleted || serverDeleted);
        // Learnt before anything else can fail or wait: when the row changed meanwhile and
        // nothing else is written, its next push still tells the backend that it holds the
        // record. With no file to delete on the way it is written with the copy, in one go.
        if (seqNo && (removesFiles || serverDeleted)) {
            Future<void> learnt = local().records().learnSeqNo(uid, *seqNo);
            co_await learnt;
            seqNo.reset();
        }
        Future<bool> removing = deleteRemoteFiles(sending, deleted || serverDeleted);
        if (!co_await removing)
            co_return true;
        if (!serverDeleted) {
            // The row was indexed when it was saved; a copy that changes nothing it is
            // indexed by needs no second full-text rewrite.
            const bool reindex = !crpush::sameSearchText(row, server, local().recordValues().environment());
            Future<bool> taking = local().records().takePushedCopy(uid, row.data().localRev, seqNo, server, reindex);
            co_await taking;
            co_return true;
        }
    } else if (result.outcome == RecordPushOutcome::gone && deleted) {
        Future<bool> removing = deleteRemoteFiles(sending, true);
        if (!co_await removing)
            co_return false;
    }
    Future<std::vector<RemovedRecord>> removed = applyTombstones({uid});
    co_await removed;
    co_return true;
}

Future<Record> CollectionRepository::uploadFiles(Record row)
{
    std::vector<FieldValuePtr> values = row.values();
    for (FieldValuePtr& value : values) {
        const auto* fileValue = dynamic_cast<const FileValue*>(value.get());
        if (!fileValue)
            continue;
        std::vector<files::RemoteFile> uploaded = fileValue->files();
        if (std::all_of(uploaded.begin(), uploaded.end(), [](const files::RemoteFile& f) { return f.uploaded; }))
            continue;
        for (files::RemoteFile& file : uploaded) {
            if (file.uploaded)
                continue;
            Future<std::optional<files::RemoteFile>> uploading = storage().upload(file);
            const std::optional<files::RemoteFile> stored = co_await uploading;
            if (!stored)
                throw RecoverableError("Failed to upload file \"" + file.name.toStdString() + "\"");
            file = *stored;
        }
        auto written = std::make_shared<const FileValue>(fileValue->common(), std::move(uploaded),
                                                         fileValue->pendingRemoval());
        // Written only at the revision read: a save since keeps its own value.
        Future<bool> writing = local().records().writeValueAtRev(row.uid(), row.data().localRev, written);
        co_await writing;
        value = written;
    }
    co_return crpush::withValues(row, std::move(values));
}

Future<bool> CollectionRepository::deleteRemoteFiles(Record row, bool allFiles)
{
    bool everyOne = true;
    for (const FieldValuePtr& value : row.values()) {
        const auto* fileValue = dynamic_cast<const FileValue*>(value.get());
        if (!fileValue)
            continue;
        std::vector<files::RemoteFile> going;
        if (allFiles)
            going = fileValue->files();
        going.insert(going.end(), fileValue->pendingRemoval().begin(), fileValue->pendingRemoval().end());
        for (const files::RemoteFile& file : going) {
            // A value may name any path; only this record's own objects are deleted.
            if (!crpush::isObjectOf(row, file)) {
                qCWarning(lcCollection).noquote() << logging::text("Did not delete " + file.bucket.toStdString() + "/"
                                                                   + file.path.toStdString() + ": not an object of record "
                                                                   + row.uid().toStdString());
                continue;
            }
            Future<bool> deleting = storage().deleteRemote(file);
            if (!co_await deleting)
                everyOne = false;
        }
    }
    co_return everyOne;
}

void CollectionRepository::setPushError(const QString& uid, std::optional<QString> text)
{
    PushErrors errors = m_pushErrors.value();
    if (text) {
        errors.insert(uid, *text);
    } else {
        if (!errors.contains(uid))
            return;
        errors.remove(uid);
    }
    m_pushErrors.publish(std::move(errors));
}

void CollectionRepository::logPushRefused(const QString& uid, const std::string& code)
{
    qCInfo(lcCollection).noquote() << logging::text("record_push_refused " + uid.toStdString() + " (" + code + ")");
    analytics().recordPushRefused(code);
}

} // namespace pellum::collection
