/*
 * Moves a commit's files to storage through supplied steps and rebuilds the payload without those
 * that could not be stored. uploadPayload gathers the files, uploadAll tries them one after
 * another and returns the remaining failures keyed by path, and withoutFailed then strips those
 * paths from each record and update. No file is left off until the upload attempts are over. An
 * instance and its copies share m_stored, the set of stored paths: a repeated commit skips them,
 * and discardFiles takes paths out again. Member coroutines work through this, so the object has
 * to live until their futures finish.
 */
#include "services/extraction/service/ExtractionCommitFiles.h"

#include "core/async/Async.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/extraction/models/AiCommitUpdate.h"
#include "services/extraction/models/ExtractionCommitStopped.h"
#include "services/files/data/repository/FileRepository.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <utility>

namespace pellum::extraction {

namespace commit_files {

using collection::FieldValuePtr;
using collection::FileValue;
using files::RemoteFile;

void warn(const QString& line)
{
    qCWarning(lcExtraction).noquote() << "ExtractionCommitFiles: " + line;
}

QString textOf(const std::exception_ptr& error)
{
    return QString::fromStdString(errorText(error));
}

// An empty function means the caller cannot cancel; testing it first avoids the
// std::bad_function_call that calling it would throw.
bool cancelled(const std::function<bool()>& isCancelled)
{
    return isCancelled && isCancelled();
}

//! Runs \a body; a failure is logged as "<step> <name> failed: <failure>" and swallowed.
Future<void> quietly(QString step, QString name, std::function<Future<void>()> body)
{
    QString failure;
    try {
        // The body is called inside the try, so a failure thrown before it returns a future is
        // swallowed just like one that arrives through the await.
        Future<void> done = body();
        co_await done;
        co_return;
    } catch (...) {
        failure = textOf(std::current_exception());
    }
    warn(step + QLatin1Char(' ') + name + QStringLiteral(" failed: ") + failure);
}

//! Deletes the copy at the file's storage mirror path when there is one. The path is the
//! checked one: an unsafe bucket or path fails here and nothing is touched.
Future<void> deleteMirrored(RemoteFile file, files::FileStorage storage)
{
    const QString local = file.localPath(storage);
    // A copy that does not exist counts as done. Only one that is there and cannot be removed
    // raises, and the callers run this through quietly, which turns that into a log line.
    if (QFileInfo::exists(local) && !QFile::remove(local))
        throw BackendError("could not delete " + local.toStdString());
    co_return;
}

// Coroutines of their own: each keeps its file in its frame while the file's operation runs.
Future<bool> upload(std::shared_ptr<RemoteFile> file, files::FileStorage storage)
{
    Future<bool> stored = file->upload(std::move(storage));
    co_return co_await stored;
}

// The by-value parameters live in the coroutine frame, so the file stays valid while the removal
// is suspended.
Future<bool> deleteStored(RemoteFile file, files::FileStorage storage)
{
    Future<bool> removed = file.deleteRemote(std::move(storage));
    co_return co_await removed;
}

// Turns an answer of false into an exception, because quietly recognises a failed step only by
// what it throws.
Future<void> deleteRemote(std::function<Future<bool>(RemoteFile)> remove, RemoteFile file)
{
    Future<bool> removing = remove(file);
    const bool removed = co_await removing;
    if (!removed)
        throw BackendError("storage did not delete the object");
}

Future<void> dequeue(std::function<Future<bool>(QString)> dequeueRow, QString path)
{
    Future<bool> removing = dequeueRow(std::move(path));
    // The answer is dropped, so a false result is no failure here; only an exception reaches the
    // log.
    co_await removing;
}

std::vector<RemoteFile> filesOfValues(const std::vector<FieldValuePtr>& values)
{
    std::vector<RemoteFile> out;
    // The cast gives null for other kinds of value, which are passed over. The files are copies,
    // in value order and then in file order.
    for (const FieldValuePtr& value : values)
        if (const auto* file = dynamic_cast<const FileValue*>(value.get()))
            out.insert(out.end(), file->files().begin(), file->files().end());
    return out;
}

//! The paths of \a value's files, in order; none for a value that is not a file value.
QStringList pathsOf(const FieldValuePtr& value)
{
    QStringList out;
    if (const auto* file = dynamic_cast<const FileValue*>(value.get()))
        for (const RemoteFile& f : file->files())
            out << f.path;
    return out;
}

//! A new file value whose files are, in order, those the record already holds there.
bool sameFiles(const FieldValuePtr& value, const collection::Record& record)
{
    if (!dynamic_cast<const FileValue*>(value.get()))
        return false;
    // Stays empty when the record has no value for this field, so a new value without files then
    // compares equal. The order matters: a, b against b, a counts as a change.
    QStringList current;
    for (const FieldValuePtr& own : record.values())
        if (own->fieldUid() == value->fieldUid())
            current = pathsOf(own);
    return pathsOf(value) == current;
}

} // namespace commit_files

namespace cf = commit_files;

ExtractionCommitFiles::Storage ExtractionCommitFiles::programStorage(files::FileStorage objects)
{
    // The lambdas each hold their own copy of the storage and are plain functions that start a
    // coroutine. What must survive a suspension is passed on as an argument and kept in that
    // coroutine's frame, not in the lambda.
    Storage s;
    s.files = objects;
    s.upload = [objects](std::shared_ptr<files::RemoteFile> file) { return cf::upload(std::move(file), objects); };
    s.dequeue = [objects](QString path) { return objects.requireUploads().dequeue(std::move(path)); };
    s.deleteRemote = [objects](files::RemoteFile file) { return cf::deleteStored(std::move(file), objects); };
    return s;
}

ExtractionCommitFiles::Steps ExtractionCommitFiles::standardSteps(Storage storage)
{
    // Leaves both delays at their defaults, and copies the storage into each step so that the
    // steps do not depend on the caller's object.
    Steps steps;
    steps.upload = [storage](std::shared_ptr<files::RemoteFile> file) { return stageAndUpload(std::move(file), storage); };
    steps.leaveOff = [storage](files::RemoteFile file) { return leaveOffFile(std::move(file), storage); };
    steps.discard = [storage](files::RemoteFile file) { return discardFile(std::move(file), storage); };
    return steps;
}

ExtractionCommitFiles::ExtractionCommitFiles(Steps steps)
    : m_steps(std::move(steps)), m_stored(std::make_shared<QSet<QString>>())
{
}

std::vector<files::RemoteFile> ExtractionCommitFiles::filesOf(const collection::Record& record)
{
    return cf::filesOfValues(record.values());
}

Future<bool> ExtractionCommitFiles::stageAndUpload(std::shared_ptr<files::RemoteFile> file, Storage storage)
{
    // Staging has to finish first, since the upload expects the local copy in its mirror place. If
    // staging throws, the upload is not started and the exception goes to the caller.
    Future<void> staged = file->stageLocal(storage.files, file->localPath(storage.files));
    co_await staged;
    Future<bool> stored = storage.upload(file);
    co_return co_await stored;
}

Future<void> ExtractionCommitFiles::leaveOffFile(files::RemoteFile file, Storage storage)
{
    // Each quietly call is awaited before the next begins, so the steps run in order and a failed
    // one does not stop those after it.
    const QString name = file.name;
    Future<void> local = cf::quietly(QStringLiteral("deleting the staged copy of"), name,
                                     [file, roots = storage.files] { return cf::deleteMirrored(file, roots); });
    co_await local;
    Future<void> queue = cf::quietly(QStringLiteral("dequeuing"), name,
                                     [storage, path = file.path] { return cf::dequeue(storage.dequeue, path); });
    co_await queue;
    Future<void> remote = cf::quietly(QStringLiteral("deleting from storage"), name,
                                      [storage, file] { return cf::deleteRemote(storage.deleteRemote, file); });
    co_await remote;
}

Future<void> ExtractionCommitFiles::discardFile(files::RemoteFile file, Storage storage)
{
    // Unlike leaveOffFile, this leaves the upload queue alone and removes the object before the
    // local copy.
    const QString name = file.name;
    Future<void> remote = cf::quietly(QStringLiteral("deleting from storage"), name,
                                      [storage, file] { return cf::deleteRemote(storage.deleteRemote, file); });
    co_await remote;
    Future<void> local = cf::quietly(QStringLiteral("deleting the local copy of"), name,
                                     [file, roots = storage.files] { return cf::deleteMirrored(file, roots); });
    co_await local;
}

Future<void> ExtractionCommitFiles::discardFiles(std::vector<files::RemoteFile> files) const
{
    for (const files::RemoteFile& file : files) {
        // Whatever the outcome, the object may be gone: a later commit uploads it again.
        m_stored->remove(file.path);
        QString failure;
        // The standard discard step logs its own failures; this guard keeps the loop going when a
        // supplied step throws all the same.
        try {
            Future<void> discarded = m_steps.discard(file);
            co_await discarded;
            continue;
        } catch (...) {
            failure = cf::textOf(std::current_exception());
        }
        cf::warn(QStringLiteral("discarding ") + file.name + QStringLiteral(" failed: ") + failure);
    }
}

Future<void> ExtractionCommitFiles::discardAll(std::vector<collection::Record> records) const
{
    // filesOf returns a fresh vector, so its files can be moved out without changing the record.
    std::vector<files::RemoteFile> all;
    for (const collection::Record& record : records)
        for (files::RemoteFile& file : filesOf(record))
            all.push_back(std::move(file));
    Future<void> discarded = discardFiles(std::move(all));
    co_await discarded;
}

Future<ExtractionCommitFiles::Uploaded> ExtractionCommitFiles::uploadPayload(AiCommitPayload payload,
                                                                           std::function<bool()> isCancelled) const
{
    std::vector<files::RemoteFile> all;
    for (const collection::Record& record : payload.records())
        for (files::RemoteFile& file : filesOf(record))
            all.push_back(std::move(file));
    for (const AiCommitUpdate& update : payload.updates())
        for (files::RemoteFile& file : cf::filesOfValues(update.values))
            all.push_back(std::move(file));

    Future<Failures> uploading = uploadAll(std::move(all), isCancelled);
    const Failures failures = co_await uploading;
    // Also catches a cancel that came during the last attempt. Stopping here comes before any file
    // is left off, so the failed files keep their staged copies and queue rows, while m_stored
    // still remembers what was stored.
    if (cf::cancelled(isCancelled))
        throw ExtractionCommitStopped();

    // One list is shared by all the withoutFailed calls below, so names from records come before
    // names from updates.
    auto leftOff = std::make_shared<QStringList>();
    std::vector<collection::Record> records;
    for (const collection::Record& record : payload.records()) {
        Future<std::optional<std::vector<collection::FieldValuePtr>>> kept =
            withoutFailed(record.values(), record.uid(), failures, leftOff);
        std::optional<std::vector<collection::FieldValuePtr>> values = co_await kept;
        // No result means that nothing was taken out, so the record goes on as it is.
        if (!values) {
            records.push_back(record);
            continue;
        }
        // Everything but the values is carried over. The record stays in the payload even if its
        // last value was dropped, whereas an update may disappear.
        collection::Record::Make data = record.data();
        data.values = std::move(*values);
        records.push_back(collection::Record::make(std::move(data)));
    }
    std::vector<AiCommitUpdate> updates;
    for (const AiCommitUpdate& update : payload.updates()) {
        Future<std::optional<std::vector<collection::FieldValuePtr>>> kept =
            withoutFailed(update.values, update.record.uid(), failures, leftOff);
        std::optional<std::vector<collection::FieldValuePtr>> values = co_await kept;
        if (!values) {
            updates.push_back(update);
            continue;
        }
        // Losing a file can leave a value that changes nothing. If the record holds a and the
        // update set a and b, a failed b leaves just a, which equals the record's own files, so
        // the value is removed.
        std::vector<collection::FieldValuePtr> remaining;
        for (const collection::FieldValuePtr& value : *values)
            if (!cf::sameFiles(value, update.record))
                remaining.push_back(value);
        // An update that still links messages keeps them even when no value is left.
        if (remaining.empty() && update.chats.empty())
            continue;
        updates.push_back(update.withValues(std::move(remaining)));
    }
    co_return Uploaded{*leftOff, payload.withUploaded(std::move(records), std::move(updates))};
}

Future<ExtractionCommitFiles::Failures> ExtractionCommitFiles::uploadAll(std::vector<files::RemoteFile> files,
                                                                       std::function<bool()> isCancelled) const
{
    Failures failures;
    std::vector<files::RemoteFile> again;
    for (const files::RemoteFile& file : files) {
        // Skips files already marked as uploaded and paths this instance has stored, including one
        // stored earlier in this same list.
        if (file.uploaded || m_stored->contains(file.path))
            continue;
        if (cf::cancelled(isCancelled))
            throw ExtractionCommitStopped();
        Future<std::optional<QString>> trying = tryTwice(file, isCancelled);
        const std::optional<QString> failure = co_await trying;
        if (failure) {
            failures.insert(file.path, *failure);
            again.push_back(file);
        }
    }
    // Without failures the wait before the second pass is skipped.
    if (again.empty())
        co_return failures;
    Future<void> waited = async::delay(m_steps.secondPassDelay);
    co_await waited;
    int inARow = 0;
    for (const files::RemoteFile& file : again) {
        if (cf::cancelled(isCancelled))
            throw ExtractionCommitStopped();
        // Files not reached keep their failure from the first pass. With five files that go on
        // failing, the first three are tried again and the last two are not. A success in between
        // sets the count back to zero.
        if (inARow >= kFailuresEndingSecondPass)
            break;
        Future<std::optional<QString>> trying = tryUpload(file);
        const std::optional<QString> failure = co_await trying;
        if (!failure) {
            failures.remove(file.path);
            inARow = 0;
        } else {
            // Replaces the earlier text, so the latest failure is the one reported.
            failures.insert(file.path, *failure);
            ++inARow;
        }
    }
    co_return failures;
}

Future<std::optional<QString>> ExtractionCommitFiles::tryTwice(files::RemoteFile file,
                                                             std::function<bool()> isCancelled) const
{
    Future<std::optional<QString>> first = tryUpload(file);
    const std::optional<QString> failure = co_await first;
    if (!failure)
        co_return std::nullopt;
    Future<void> waited = async::delay(m_steps.retryDelay);
    co_await waited;
    // Checked after the wait, so a cancel during the delay prevents the second attempt. Otherwise
    // the second attempt alone decides the result, and the first failure remains only in the log.
    if (cf::cancelled(isCancelled))
        throw ExtractionCommitStopped();
    Future<std::optional<QString>> second = tryUpload(file);
    co_return co_await second;
}

Future<std::optional<QString>> ExtractionCommitFiles::tryUpload(files::RemoteFile file) const
{
    // Shared with the upload step, so the reason the step leaves in uploadFailure can be read here
    // after the await.
    auto attempt = std::make_shared<files::RemoteFile>(std::move(file));
    std::optional<QString> failure;
    try {
        Future<bool> uploading = m_steps.upload(attempt);
        const bool stored = co_await uploading;
        if (!stored)
            failure = attempt->uploadFailure.value_or(QStringLiteral("the upload did not complete"));
    } catch (...) {
        // An exception becomes a failure text like any other, so one bad file does not end the
        // whole pass.
        failure = files::FileRepository::describeUploadFailure(std::current_exception());
    }
    // A path enters m_stored only after a successful attempt; a failed one stays open to later
    // tries.
    if (failure)
        cf::warn(QStringLiteral("uploading ") + attempt->name + QStringLiteral(" failed: ") + *failure);
    else
        m_stored->insert(attempt->path);
    co_return failure;
}

Future<std::optional<std::vector<collection::FieldValuePtr>>>
ExtractionCommitFiles::withoutFailed(std::vector<collection::FieldValuePtr> values, QString recordUid,
                                     Failures failures, std::shared_ptr<QStringList> leftOff) const
{
    // The usual case: no value is looked at, and the caller keeps its original record or update.
    if (failures.isEmpty())
        co_return std::nullopt;
    bool changed = false;
    std::vector<collection::FieldValuePtr> out;
    for (const collection::FieldValuePtr& value : values) {
        const auto* fileValue = dynamic_cast<const collection::FileValue*>(value.get());
        if (!fileValue) {
            out.push_back(value);
            continue;
        }
        std::vector<files::RemoteFile> kept;
        for (const files::RemoteFile& file : fileValue->files()) {
            // Failures are matched by path, so a file that appears in several records or updates
            // is left off, and listed, in each of them.
            const auto failure = failures.constFind(file.path);
            if (failure == failures.constEnd()) {
                kept.push_back(file);
                continue;
            }
            changed = true;
            // Noted before the cleanup, so the file is reported even when leaving it off fails. A
            // file a.pdf of record r1 that failed with "timeout" gives "a.pdf (record r1:
            // timeout)".
            leftOff->append(file.name + QStringLiteral(" (record ") + recordUid + QStringLiteral(": ") + *failure
                            + QLatin1Char(')'));
            std::optional<QString> problem;
            try {
                Future<void> left = m_steps.leaveOff(file);
                co_await left;
            } catch (...) {
                problem = cf::textOf(std::current_exception());
            }
            if (problem)
                cf::warn(QStringLiteral("leaving ") + file.name + QStringLiteral(" off failed: ") + *problem);
        }
        // Equal sizes mean this value lost nothing, which includes a value that had no files, and
        // the original is reused. With a, b, c and a failed b, two of three remain and a new value
        // carries a and c. If all failed, no value is added.
        if (kept.size() == fileValue->files().size())
            out.push_back(value);
        else if (!kept.empty())
            out.push_back(std::make_shared<collection::FileValue>(fileValue->common(), std::move(kept),
                                                                  fileValue->pendingRemoval()));
    }
    // Failures may belong to other records, so an untouched list is still answered with no result.
    if (!changed)
        co_return std::nullopt;
    co_return out;
}

} // namespace pellum::extraction
