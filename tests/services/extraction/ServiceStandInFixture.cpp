#include "tests/services/extraction/ServiceStandInFixture.h"

#include "services/collection/data/repository/RemoteCollectionRepository.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/extraction/data/repository/CommitMirrorTargets.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/service/ExtractionServiceReload.h"
#include "services/files/data/repository/FileRepository.h"
#include "services/files/data/repository/LocalFileRepository.h"
#include "services/files/data/repository/RemoteFileRepository.h"
#include "services/files/models/RemoteFile.h"
#include "services/files/paths/FilePaths.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUuid>

namespace pellum::test {

using namespace extraction;
using collection::Record;

namespace service_stand_in {

// For commits whose drafts refer to no contacts: whatever the records, none is reported.
struct NoStagedContacts final : ContactStaging
{
    std::vector<AiCommitContact> referencedBy(const std::vector<Record>&) const override { return {}; }
};

//! The commit's records and contacts are the test's to keep.
struct NoRecordsMirror final : CommittedRecordsTarget
{
    // Completes at once and never calls the callback it is given, so nothing may wait for that
    // callback.
    Future<void> applyServerRecords(CommitRows, std::function<void(QSet<QString>)>) override { return Future<void>::ready(); }
    Future<void> refreshRecords(QSet<QString>) override { return Future<void>::ready(); }
};
struct NoContactsMirror final : CommittedContactsTarget
{
    Future<void> mirrorCommitted(CommitRows) override { return Future<void>::ready(); }
};

// Without braces the uid is only hex digits and hyphens, so it fits unchanged into the quoted SQL,
// storage paths and file names built below.
QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace service_stand_in

namespace ss = service_stand_in;

void ExtractionServiceStandInTest::SetUp()
{
    LeaseCallsTest::SetUp();
    if (HasFatalFailure())
        return;
    // The service does not exist yet, so the reload looks it up when it is called. It checks
    // exists() first, because get() would create a service merely to reload it, and answers null
    // instead.
    m_commits = CommitMirrorTargets::over(std::make_shared<ss::NoRecordsMirror>(), std::make_shared<ss::NoContactsMirror>(),
                                          std::make_shared<ExtractionServiceReload>(
                                              [this] { return m_services.exists() ? &m_services.get() : nullptr; }));
    // The collection exists twice under the uid c1: here as the model the drafts are built from,
    // and as a row in the backend that pushed records belong to.
    m_leads.emplace(QStringLiteral("c1"), m_org);
    m_server->seed("INSERT INTO collections (uid, organisation, prefix, name, description, created_at) VALUES ('c1', '"
                   + m_org.toStdString() + "', 'LD', 'Leads', '', '2024-05-01T10:00:00.000000+00:00')");

    // The storage mirror and the upload queue of this device, against the stand-in's storage.
    await(m_paths.initialize());
    // Holds the local copies of staged photos; withPhotos() cannot open its files unless the
    // directory exists.
    m_scratch = m_dir.filePath(QStringLiteral("scratch"));
    QDir().mkpath(m_scratch);

    ExtractionCommitFiles::Steps steps =
        ExtractionCommitFiles::standardSteps(ExtractionCommitFiles::programStorage(fileStorage()));
    // The waits are shortened to 20 and 50 milliseconds so that tests of retries finish quickly.
    // They must be set before the next step builds the shared, constant object from them.
    steps.retryDelay = std::chrono::milliseconds(20);
    steps.secondPassDelay = std::chrono::milliseconds(50);
    m_commitFiles = std::make_shared<const ExtractionCommitFiles>(steps);
}

// The order matters: port calls run out first, then the service and the upload queue are reset,
// and only then does the base class take down the backend and database.
void ExtractionServiceStandInTest::TearDown()
{
    // The service starts work of its own that no test awaits (the sync after an accept), and a reset service is kept rather than destroyed, so nothing
    // stops that work when the test ends. It reaches this test's repositories, database and
    // backend through the ports: it ends here, before they go, not in the next test.
    const bool ended = spinUntil([&] {
        // Settling inside the condition lets queued continuations run on each turn; merely
        // watching the counter could wait for work that never gets its turn.
        settle();
        return *m_portCalls == 0;
    });
    EXPECT_TRUE(ended) << *m_portCalls << " calls of the service's ports were still running";
    settle();
    // A test that never asked for the service must not have one created here by get().
    if (m_services.exists())
        m_services.get().reset();
    m_uploads.queue().reset();
    settle();
    LeaseCallsTest::TearDown();
}

// Produces a record that both sides agree on. It is pushed to the backend, its seq_no is read
// back, and the copy in m_records carries that number, so later edits start from what the backend
// holds.
Record ExtractionServiceStandInTest::reviewedRecord(const QString& text)
{
    const QString uid = ss::newUid();
    const Record made = leads().record(uid, {leads().text(uid, text.toUtf8().constData())}, {}, true, std::nullopt);
    await(m_remote->pushRecord(made, m_environment));
    const std::optional<std::string> seq
        = m_server->scalar("SELECT seq_no FROM collection_records WHERE uid = '" + uid.toStdString() + "'");
    EXPECT_TRUE(seq.has_value()) << "the backend holds the record";
    Record::Make held = made.data();
    // If the backend has no number the expectation above has already failed the test; the 1 only
    // lets the method finish. Otherwise the text is converted, so "7" becomes 7.
    held.seqNo = seq ? std::stoll(*seq) : 1;
    const Record stored = Record::make(std::move(held));
    m_records.insert_or_assign(uid, stored);
    return stored;
}

// Builds an edit draft next to the record it started from, leaving m_records and the backend
// untouched. Uid and sequence number are carried over, but the list of values is replaced as a
// whole, so the draft holds the new text and nothing else.
ExtractionDraftedRecord ExtractionServiceStandInTest::renamed(const Record& record, const QString& text) const
{
    Record::Make make = record.data();
    make.values = {leads().text(record.uid(), text.toUtf8().constData())};
    return {Record::make(std::move(make)), leads().collection(), DraftedRecordKind::edit, record};
}

// The layout is organisation, collection, record, file name: photo a.png of record r1 gives
// <organisation>/c1/r1/a.png.
QString ExtractionServiceStandInTest::photoPath(const QString& record, const QString& name) const
{
    return m_org + QStringLiteral("/c1/") + record + QLatin1Char('/') + name;
}

// Builds a draft of a new record whose photos exist only as local files, each already naming the
// storage path it is meant for. Neither the backend nor m_records knows the record yet. File names
// must differ within one call, since a repeated name would overwrite the earlier file.
ExtractionDraftedRecord ExtractionServiceStandInTest::withPhotos(const QString& text,
                                                                 const std::vector<std::pair<QString, QByteArray>>& photos) const
{
    const QString uid = ss::newUid();
    std::vector<files::RemoteFile> staged;
    for (const auto& [name, bytes] : photos) {
        // The uid in front keeps equal photo names of different records apart in the one scratch
        // directory.
        const QString local = QDir(m_scratch).filePath(uid + QLatin1Char('-') + name);
        // Closed at the end of each turn of the loop, which flushes the bytes to disk before a
        // commit reads them.
        QFile out(local);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        files::RemoteFile file;
        file.name = name;
        file.path = photoPath(uid, name);
        file.mimeType = QStringLiteral("image/png");
        file.size = bytes.size();
        file.localFile = local;
        staged.push_back(std::move(file));
    }
    collection::FieldValue::Common common;
    common.entity = uid;
    common.field = leads().field("f-files");
    common.createdAt = utils::nowInstant();
    const Record record = leads().record(
        uid, {leads().text(uid, text.toUtf8().constData()), std::make_shared<collection::FileValue>(common, std::move(staged))},
        {}, false, std::nullopt);
    return {record, leads().collection(), DraftedRecordKind::create, std::nullopt};
}

// The run is started and awaited before it is returned, so its uid can go straight to commit().
// Its scope lists c1 under auto_accept_collections. The caller shares the object that the service
// was given.
ExtractionRunPtr ExtractionServiceStandInTest::startedRun()
{
    ExtractionRunMake make;
    make.organisation = m_org;
    make.uid = ss::newUid();
    make.triggerSource = ExtractionTrigger::scheduled;
    make.scope = Json{{"kind", "background"}, {"auto_accept_collections", Json::array({"c1"})}};
    auto run = std::make_shared<ExtractionRun>(std::move(make), [] { return utils::nowInstant(); });
    await(service().startRun(run));
    return run;
}

// Returns a copy, or nothing for a uid that was neither reviewed nor written by the service.
std::optional<Record> ExtractionServiceStandInTest::heldRecord(const QString& uid) const
{
    const auto found = m_records.find(uid);
    return found == m_records.end() ? std::nullopt : std::optional<Record>(found->second);
}

// Works in two passes: each port is first bound, then the asynchronous ones are wrapped in
// counted(). Most of the lambdas hold this, so the service must not call them once the fixture is
// gone.
ExtractionService::Ports ExtractionServiceStandInTest::ports()
{
    ExtractionService::Ports p;
    p.organisation = [this] { return std::optional<QString>(m_org); };
    p.me = [this] { return m_member; };
    p.startRepository = [this] { return repo().initialize(); };
    p.changesForOrganisation = [this] { return repo().changesForOrganisation(); };
    p.runsForOrganisation = [this] { return repo().runsForOrganisation(); };
    p.runsByUids = [this](QSet<QString> uids) { return repo().runsByUids(std::move(uids)); };
    p.agentForMember = [this] { return repo().agentForMember(); };
    p.wantedRuns = [] { return QSet<QString>{}; };
    p.saveRun = [this](ExtractionRunPtr run) { return repo().saveRun(std::move(run)); };
    p.writeChange = [this](AiRecordChange change) { return repo().writeChange(std::move(change)); };
    p.saveChange = [this](AiRecordChange change) { return repo().saveChange(std::move(change)); };
    p.sync = [this] { return repo().sync(); };
    p.startRun = [this](ExtractionRunPtr run) { return repo().startRun(std::move(run)); };
    p.declineChanges = [this](QSet<QString> uids) { return repo().declineChanges(std::move(uids)); };
    p.undoDeclineChanges = [this](QSet<QString> uids) { return repo().undoDeclineChanges(std::move(uids)); };
    p.requestStop = [this](QString organisation, QString run) {
        return repo().requestStop(std::move(organisation), std::move(run));
    };
    p.saveAgent = [this](ExtractionAgent agent, bool justEnabled) { return repo().saveAgent(std::move(agent), justEnabled); };
    p.wipeRepository = [] { return Future<void>::ready(); };
    // Holds its own copy of m_remote instead of going through this.
    p.fetchServerRecords = [remote = m_remote](QSet<QString> uids) {
        return remote->getRecordsByUid(std::move(uids));
    };
    // Records from the server are dropped, so m_records changes only through reviewedRecord() and
    // writeRecord.
    p.applyServerRecords = [](std::vector<Json>) { return Future<void>::ready(); };
    p.recordsByRun = [](QString, bool) { return Future<std::vector<Record>>::ready({}); };
    p.commitChunkV2 = [this](std::vector<ExtractionCoverage> coverage, AiCommitPayload payload,
                             std::vector<ExtractionRoomState> states, QString run) {
        return repo().commitChunkV2(std::move(coverage), std::move(payload), std::move(states), std::move(run));
    };
    p.applyCommitResult = [this](AiCommitResult result) { return repo().applyCommitResult(std::move(result)); };
    p.commitFiles = m_commitFiles;
    p.updateFilter = std::make_shared<const ExtractionUpdateFilter>(m_environment);
    p.collections = [this] { return std::vector<collection::Collection>{leads().collection()}; };
    p.readRecord = [this](QString uid) { return Future<std::optional<Record>>::ready(heldRecord(uid)); };
    // The uid is queued as well as the record stored, since pushWritten() looks each queued uid up
    // in m_records. The map takes its copy before the record is moved into the answer.
    p.writeRecord = [this](Record record, QSet<QString>) {
        m_written << record.uid();
        m_records.insert_or_assign(record.uid(), record);
        return Future<Record>::ready(std::move(record));
    };
    p.recordsWritten = [this] { return pushWritten(); };
    p.contactsWritten = [] { return Future<void>::ready(); };
    // Runs the body directly with no transaction around it, so what it wrote to m_records before a
    // failure stays there.
    p.inTransaction = [](std::function<Future<void>()> body) { return body(); };
    // The callback is discarded: no workspace change ever reaches the service in these tests.
    p.onWorkspaceChanged = [](const std::string&, std::function<Future<void>()>) {};
    p.now = [] { return utils::nowInstant(); };
    // Wrapping moves the port bound above into its counted form, so it has to come after the
    // binding. A new port that returns a future needs a line here too, or TearDown would not wait
    // for its calls.
    p.startRepository = counted(std::move(p.startRepository));
    p.wipeRepository = counted(std::move(p.wipeRepository));
    p.recordsWritten = counted(std::move(p.recordsWritten));
    p.contactsWritten = counted(std::move(p.contactsWritten));
    p.changesForOrganisation = counted(std::move(p.changesForOrganisation));
    p.runsForOrganisation = counted(std::move(p.runsForOrganisation));
    p.runsByUids = counted(std::move(p.runsByUids));
    p.agentForMember = counted(std::move(p.agentForMember));
    p.saveRun = counted(std::move(p.saveRun));
    p.startRun = counted(std::move(p.startRun));
    p.writeChange = counted(std::move(p.writeChange));
    p.saveChange = counted(std::move(p.saveChange));
    p.sync = counted(std::move(p.sync));
    p.declineChanges = counted(std::move(p.declineChanges));
    p.undoDeclineChanges = counted(std::move(p.undoDeclineChanges));
    p.requestStop = counted(std::move(p.requestStop));
    p.saveAgent = counted(std::move(p.saveAgent));
    p.fetchServerRecords = counted(std::move(p.fetchServerRecords));
    p.applyServerRecords = counted(std::move(p.applyServerRecords));
    p.recordsByRun = counted(std::move(p.recordsByRun));
    p.commitChunkV2 = counted(std::move(p.commitChunkV2));
    p.applyCommitResult = counted(std::move(p.applyCommitResult));
    p.readRecord = counted(std::move(p.readRecord));
    p.writeRecord = counted(std::move(p.writeRecord));
    p.inTransaction = counted(std::move(p.inTransaction));
    return p;
}

// Plays the part of the device's push to the backend, one record after another in the order
// written. m_told counts the notifications, including those that find nothing to push.
Future<void> ExtractionServiceStandInTest::pushWritten()
{
    ++m_told;
    // Emptied before the first suspension, so a record written while the pushes run is left for
    // the next notification instead of being lost or changing the list under the loop.
    const QStringList written = std::exchange(m_written, {});
    for (const QString& uid : written) {
        // Sends the state held now, not the one at the time of writing. A record written twice is
        // queued twice, and both pushes carry its latest state unless it changes in between.
        Future<collection::RecordPushResult> pushed = m_remote->pushRecord(m_records.at(uid), m_environment);
        co_await pushed;
    }
}

// Creates and initialises the service on first use, so a test can still prepare the backend and
// its records beforehand. Later calls return the same service.
ExtractionService& ExtractionServiceStandInTest::service()
{
    if (!m_services.exists())
        await(m_services.get().initialize());
    return m_services.get();
}

Future<ExtractionCommitOutcome> ExtractionServiceStandInTest::commit(const ExtractionRunPtr& run,
                                                                     std::vector<ExtractionDraftedRecord> drafts)
{
    // Passed on by reference, so it must outlive the commit; as a local of this coroutine it stays
    // alive until the awaited result is there.
    auto staging = std::make_shared<ss::NoStagedContacts>();
    Future<ExtractionCommitOutcome> committed = service().commitChunk(run->uid(), *staging, std::move(drafts), {}, {},
                                                                      std::nullopt, [] { return false; });
    co_return co_await committed;
}

// A query without a value yields the text NULL, which lets a test compare plain strings but cannot
// be told apart from a stored text of that spelling.
std::string ExtractionServiceStandInTest::backendText(const std::string& sql)
{
    return m_server->scalar(sql).value_or("NULL");
}

// Reads the status from the backend's table and not from the service, so it shows what has really
// been sent. A uid the backend does not know gives NULL.
std::string ExtractionServiceStandInTest::changeStatus(const QString& uid)
{
    return backendText("SELECT status FROM ai_record_changes WHERE uid = '" + uid.toStdString() + "'");
}

} // namespace pellum::test
