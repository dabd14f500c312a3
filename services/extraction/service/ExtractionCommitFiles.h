#pragma once

#include "core/async/Future.h"
#include "services/collection/models/FieldValue.h"
#include "services/extraction/models/AiCommitPayload.h"
#include "services/files/models/RemoteFile.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {
class Record;
}

namespace pellum::extraction {

//! \brief The files of one commit on their way to backend storage.
//!
//! Every new file of a payload is uploaded before the payload is sent: twice a second
//! apart, and those still failing once more after five seconds, a pass that gives up after
//! three failures in a row. A file that never made it is left off: its staged copy, its
//! queue row and any object are removed, and the value that carried it keeps its other
//! files or is dropped. Cleanup never raises; each failing step is logged and the next one
//! still runs.
//!
//! Local copies are only ever reached through `RemoteFile::localPath`, which refuses a
//! bucket or path that would leave the storage mirror, so such a file touches nothing.
class ExtractionCommitFiles
{
public:
    //! The storage calls of the standard steps.
    struct Storage
    {
        //! The file roots the staged and mirrored copies lie below.
        files::FileStorage files;
        //! Uploads a file whose local copy is staged; true once stored, else the reason is
        //! left in `uploadFailure`.
        std::function<Future<bool>(std::shared_ptr<files::RemoteFile>)> upload;
        //! Removes the upload queue row of a storage path.
        std::function<Future<bool>(QString path)> dequeue;
        //! Removes the object from its bucket; false when it could not.
        std::function<Future<bool>(files::RemoteFile)> deleteRemote;
    };

    //! The three steps a file can go through, and the waits between attempts.
    struct Steps
    {
        //! True when stored; the failure's text is left in `uploadFailure`.
        std::function<Future<bool>(std::shared_ptr<files::RemoteFile>)> upload;
        //! Never fails.
        std::function<Future<void>(files::RemoteFile)> leaveOff;
        //! Never fails.
        std::function<Future<void>(files::RemoteFile)> discard;
        std::chrono::milliseconds retryDelay{1000};
        std::chrono::milliseconds secondPassDelay{5000};
    };

    struct Uploaded
    {
        //! "<file name> (record <record uid>: <failure>)" for each file left off.
        QStringList filesLeftOff;
        AiCommitPayload payload;
    };

    static constexpr int kFailuresEndingSecondPass = 3;

    //! The calls of the files area's \a files: its upload queue and backend storage.
    static Storage programStorage(files::FileStorage files);
    //! stageAndUpload, leaveOffFile and discardFile over \a storage.
    static Steps standardSteps(Storage storage);

    explicit ExtractionCommitFiles(Steps steps);

    //! Uploads the payload's new files and returns it without the ones that failed.
    //! ExtractionCommitStopped when \a isCancelled answers true between files.
    Future<Uploaded> uploadPayload(AiCommitPayload payload, std::function<bool()> isCancelled = {}) const;
    //! Discards each file; a failure is logged and the next goes on. Never fails.
    Future<void> discardFiles(std::vector<files::RemoteFile> files) const;
    //! discardFiles of every file of \a records.
    Future<void> discardAll(std::vector<collection::Record> records) const;
    //! The files of every file value of \a record, in value order.
    static std::vector<files::RemoteFile> filesOf(const collection::Record& record);

    //! Copies the local copy to the file's storage mirror path, then uploads it.
    static Future<bool> stageAndUpload(std::shared_ptr<files::RemoteFile> file, Storage storage);
    //! Deletes the staged copy, the queue row and the object, each step quietly.
    static Future<void> leaveOffFile(files::RemoteFile file, Storage storage);
    //! Deletes the object, then the staged copy, each step quietly.
    static Future<void> discardFile(files::RemoteFile file, Storage storage);

private:
    using Failures = QHash<QString, QString>;

    Future<Failures> uploadAll(std::vector<files::RemoteFile> files, std::function<bool()> isCancelled) const;
    Future<std::optional<QString>> tryTwice(files::RemoteFile file, std::function<bool()> isCancelled) const;
    Future<std::optional<QString>> tryUpload(files::RemoteFile file) const;
    //! The values without the failed files, or none when nothing was left off.
    Future<std::optional<std::vector<collection::FieldValuePtr>>>
    withoutFailed(std::vector<collection::FieldValuePtr> values, QString recordUid, Failures failures,
                  std::shared_ptr<QStringList> leftOff) const;

    Steps m_steps;
    //! Paths this instance stored and has not discarded since, so that a commit tried
    //! again does not upload them twice.
    std::shared_ptr<QSet<QString>> m_stored;
};

} // namespace pellum::extraction
