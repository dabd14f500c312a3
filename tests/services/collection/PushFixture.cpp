/*
 * Supports tests that push records to the backend: it scripts backend answers, fakes a file
 * storage that can fail or hold uploads, and seeds a collection `p1` with two text fields and a
 * file field. SetUp creates the collection on the server and syncs it down. A test then builds
 * records, calls push and looks at both ends, the requests and rows of the server and the records
 * and columns stored locally.
 */
#include "tests/services/collection/PushFixture.h"

#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/files/paths/FilePaths.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::test {

using namespace collection;

namespace push_fixture {

// The uid is the collection and the name joined by a dash, so `p1` and `a` give `p1-a`. The
// fixture's helpers look fields up by these uids, so a renamed field must be changed there too.
SchemaFieldPtr fieldOf(const QString& collection, const QString& name, const char* type, int index)
{
    FieldKeyCache keys;
    Json field = Json::object();
    field["uid"] = (collection + QLatin1Char('-') + name).toStdString();
    field["collection"] = collection.toStdString();
    field["index"] = index;
    field["name"] = name.toStdString();
    field["type"] = type;
    field["config"] = std::string(type) == "file" ? Json::parse(R"({"fileType":"other","multiple":true})") : Json::object();
    field["created_at"] = "2024-05-01T07:30:00Z";
    return SchemaField::fromJson(field, keys);
}

} // namespace push_fixture

backend::ScriptedAnswer outcomeAnswer(const std::string& procedure, const std::string& uid, const std::string& outcome,
                                     bool withoutRecord)
{
    backend::ScriptedAnswer answer;
    answer.procedure = procedure;
    answer.uid = uid;
    answer.outcome = outcome;
    answer.withoutRecord = withoutRecord;
    return answer;
}

backend::ScriptedAnswer refusalAnswer(const std::string& procedure, const std::string& uid, int status,
                                     const std::string& code, const std::string& message, const std::string& hint)
{
    backend::ScriptedAnswer answer;
    answer.procedure = procedure;
    answer.uid = uid;
    answer.status = status;
    answer.code = code;
    answer.message = message;
    answer.hint = hint;
    return answer;
}

Future<std::optional<files::RemoteFile>> FakeStorage::upload(files::RemoteFile file)
{
    // Logged before the outcome is chosen, so failed and held uploads are listed too. A failing
    // name is answered at once with an empty optional, even while uploads are held.
    uploads.push_back(file.path);
    if (failingUploads.contains(file.name))
        return Future<std::optional<files::RemoteFile>>::ready(std::nullopt);
    // Set before the file is put aside, so that release later answers with a file already marked
    // as uploaded.
    file.uploaded = true;
    if (!holdUploads)
        return Future<std::optional<files::RemoteFile>>::ready(file);
    Completer<std::optional<files::RemoteFile>> answer;
    m_held.emplace_back(file, answer);
    return answer.future();
}

Future<bool> FakeStorage::deleteRemote(files::RemoteFile file)
{
    // The log entry is `bucket:path`, while failingDeletes is looked up by the path alone.
    deletes.push_back(file.bucket + QLatin1Char(':') + file.path);
    return Future<bool>::ready(!failingDeletes.contains(file.path));
}

void FakeStorage::release()
{
    holdUploads = false;
    // Completing an answer may run code that uploads again. The flag is already off by then, so
    // such an upload is answered at once, and the list is moved out first, so the loop does not
    // walk a vector that changes under it.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto& [file, answer] : held)
        answer.complete(file);
}

void RecordPushTest::SetUp()
{
    await(m_paths.initialize());
    CollectionSyncTest::SetUp();
    std::vector<SchemaFieldPtr> fields{push_fixture::fieldOf("p1", "a", "text", 0), push_fixture::fieldOf("p1", "b", "text", 1),
                                       push_fixture::fieldOf("p1", "files", "file", 2)};
    createRemotely(makeCollection("p1", m_org, std::move(fields)));
    // Up to here the collection was created on the server alone. The cache is reloaded after the
    // sync, so that it can pick up what the sync stored; a failed sync ends SetUp before that.
    ASSERT_TRUE(await(sync().syncCollections()));
    reloadCache();
}

void RecordPushTest::TearDown()
{
    // Held uploads are answered before the base class tears down, so a push still waiting for one
    // is not left hanging.
    m_storage->release();
    CollectionSyncTest::TearDown();
}

void RecordPushTest::adjustCollaborators(CollectionRepository::Collaborators& collaborators)
{
    collaborators.analytics = m_analytics;
    // Captures the fixture itself, so the callback must not run after the fixture is gone.
    collaborators.reportError = [this](std::exception_ptr error) {
        m_reported.push_back(QString::fromStdString(errorText(error)));
    };
    collaborators.fileStorage = fileStorage();
    // With m_programStorage set, the fake is left out and both files and storage are cleared;
    // otherwise files keeps what the caller passed in.
    if (m_programStorage) {
        collaborators.files = nullptr;
        collaborators.storage = nullptr;
    } else {
        collaborators.storage = m_storage;
    }
}

files::RemoteFile RecordPushTest::fileOf(const QString& record, const QString& name, bool uploaded)
{
    files::RemoteFile file;
    file.name = name;
    file.path = m_org + QStringLiteral("/p1/") + record + QLatin1Char('/') + name;
    file.fileType = files::FileType::document;
    file.mimeType = QStringLiteral("text/plain");
    file.uploaded = uploaded;
    return file;
}

FieldValuePtr RecordPushTest::filesValue(const QString& record, std::vector<files::RemoteFile> files,
                                         std::vector<files::RemoteFile> pendingRemoval)
{
    return std::make_shared<FileValue>(FieldValue::fresh(m_known.at("p1-files"), record), std::move(files),
                                       std::move(pendingRemoval));
}

// The keys of texts are field uids such as `p1-a`; an unknown one makes m_known.at throw. With no
// file names the record gets no files value at all, rather than an empty one.
Record RecordPushTest::newRecord(const QString& uid, const std::map<QString, QString>& texts, const QStringList& fileNames,
                                 bool reviewed)
{
    Record::Make m = recordData(uid, "p1", m_org);
    for (const auto& [field, text] : texts)
        m.values.push_back(std::make_shared<TextFieldValue>(FieldValue::fresh(m_known.at(field), uid), text));
    if (!fileNames.isEmpty()) {
        std::vector<files::RemoteFile> files;
        for (const QString& name : fileNames)
            files.push_back(fileOf(uid, name));
        m.values.push_back(filesValue(uid, std::move(files)));
    }
    m.reference = "R-" + uid;
    m.reviewed = reviewed;
    m.createdByUid = QString::fromStdString(m_userId);
    return Record::make(std::move(m));
}

Record RecordPushTest::stored(const QString& uid)
{
    // Throws instead of returning an empty optional, so a test stops with the uid in the message.
    const auto found = await(repo().records().select(database::Value(uid)));
    if (!found)
        throw StateError("no stored record " + uid.toStdString());
    return *found;
}

Record RecordPushTest::withTexts(const Record& record, const std::map<QString, QString>& texts)
{
    Record::Make m = record.data();
    // Text values are replaced as a set, not merged: for a record with `p1-a` and `p1-b`, passing
    // just `p1-a` drops `p1-b`. Other values, such as files, are carried over as the same shared
    // objects.
    m.values.clear();
    for (const FieldValuePtr& value : record.values())
        if (!dynamic_cast<const TextFieldValue*>(value.get()))
            m.values.push_back(value);
    for (const auto& [field, text] : texts)
        m.values.push_back(std::make_shared<TextFieldValue>(FieldValue::fresh(m_known.at(field), record.uid()), text));
    return Record::make(std::move(m));
}

void RecordPushTest::draftRemotely(const QString& uid, const std::optional<QString>& text, const std::optional<QString>& run)
{
    const json record = {{"uid", uid.toStdString()}, {"organisation", m_org.toStdString()}, {"collection", "p1"},
                         {"deleted_on", nullptr}, {"reference", nullptr}, {"chats", json::array()},
                         {"reviewed", false}, {"run", run ? json(run->toStdString()) : json()}, {"conversation", nullptr}};
    // Without a text the list stays empty, so the server gets a draft with no values. The call
    // goes through m_other and not through the sync under test.
    json values = json::array();
    if (text)
        values.push_back({{"field", "p1-a"}, {"value", {{"field", "p1-a"}, {"string", text->toStdString()}}}});
    await(m_other->schema("public").rpc("v1_records_push",
                                        {{"p_record", record}, {"p_values", values}, {"p_expect_exists", false}}));
}

bool RecordPushTest::push()
{
    // A new Attempted is passed per call, so a second push does not inherit what the first one
    // noted there.
    return await(sync().pushPendingRecords(std::make_shared<Attempted>()));
}

std::vector<CollectionSyncTest::json> RecordPushTest::pushRequests()
{
    std::vector<json> out;
    for (const auto& request : m_server->requests("/rest/v1/rpc/v1_records_push"))
        out.push_back(json::parse(request.body));
    return out;
}

std::optional<CollectionSyncTest::json> RecordPushTest::backendValue(const QString& record, const QString& field)
{
    const auto value = m_server->scalar("SELECT value FROM collection_record_field_values WHERE entity = '"
                                        + record.toStdString() + "' AND field = '" + field.toStdString() + "'");
    if (!value)
        return std::nullopt;
    return json::parse(*value);
}

std::optional<QString> RecordPushTest::column(const QString& record, const char* name)
{
    // A column name cannot be a bound parameter in SQL, so it goes into the statement text and has
    // to be a real column; the uid is bound. A NULL in the column comes back as an empty optional.
    const database::Value value =
        scalar(std::string("SELECT ") + name + " FROM collection_records WHERE uid = ?", {database::Value(record)});
    if (value.isNull())
        return std::nullopt;
    return value.toQString();
}

} // namespace pellum::test
