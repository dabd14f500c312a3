/*
 * Holds the files of a record's file field together with those taken out of it that still await
 * removal. A value is not changed in place: add, remove and fittedTo each build a new one and
 * carry the pending list along. The two lists part ways on output, since the backend gets only the
 * current files while the database row keeps both. Equality and hash look at the current files
 * alone.
 */
#include "services/collection/models/field_value/FileValue.h"

#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/database/Value.h"
#include "services/database/data/ChangeSet.h"

#include <QtCore/QHashFunctions>
#include <QtCore/QJsonDocument>

#include <nlohmann/json.hpp>

namespace pellum::collection {

namespace {

// Qt's JSON and nlohmann's share no types, so the object crosses over as compact text.
Json toJson(const QJsonObject& object)
{
    return Json::parse(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
}

Json fileList(const std::vector<files::RemoteFile>& files, bool local)
{
    Json out = Json::array();
    for (const files::RemoteFile& file : files)
        out.push_back(toJson(local ? file.toLocalJson() : file.toJson()));
    return out;
}

// A field of type other takes every file; with another type the file's own must be the same.
bool suits(const FileSchemaField& field, const files::RemoteFile& file)
{
    return field.fileType() == files::FileType::other || file.fileType == field.fileType();
}

} // namespace

FileValue::FileValue(Common common, std::vector<files::RemoteFile> files, std::vector<files::RemoteFile> pendingRemoval)
    : FieldValue(std::move(common)), m_files(std::move(files)), m_pendingRemoval(std::move(pendingRemoval))
{
}

Json FileValue::toRemoteJson(const CollectionEnvironment&) const
{
    Json out = remoteHead();
    Json json = Json::object();
    json["files"] = fileList(m_files, false);
    out["json"] = std::move(json);
    return out;
}

Json FileValue::storedJson() const
{
    Json json = Json::object();
    json["files"] = fileList(m_files, true);
    // The key is left out when nothing is pending; fromDb then reads an empty list.
    if (!m_pendingRemoval.empty())
        json["pendingRemoval"] = fileList(m_pendingRemoval, false);
    return json;
}

SqlCondition FileValue::filterExpression() const
{
    return fieldCondition();
}

std::shared_ptr<const FileValue> FileValue::add(const files::AppFile& local, const Record& record) const
{
    auto kept = m_files;
    // Neither the field's file type nor its single-file limit is tested here; fits answers that
    // for a list of files.
    kept.push_back(files::RemoteFile::fromAppFile(local, {record.organisationId(), record.collectionUid(), record.uid()}));
    return std::make_shared<FileValue>(m_common, std::move(kept), m_pendingRemoval);
}

std::shared_ptr<const FileValue> FileValue::remove(const files::RemoteFile& file) const
{
    // Every entry equal to the given file is dropped, and the file joins the pending list even if
    // it was not among them.
    std::vector<files::RemoteFile> kept;
    for (const files::RemoteFile& f : m_files) {
        if (!(f == file))
            kept.push_back(f);
    }
    auto pending = m_pendingRemoval;
    pending.push_back(file);
    return std::make_shared<FileValue>(m_common, std::move(kept), std::move(pending));
}

std::shared_ptr<const FileValue> FileValue::fittedTo(const std::shared_ptr<const FileSchemaField>& field) const
{
    std::vector<files::RemoteFile> kept;
    auto pending = m_pendingRemoval;
    for (const files::RemoteFile& f : m_files) {
        // On a single-file field the first suitable file wins. With A of the wrong type and B and
        // C suitable, B is kept while A and C become pending, after those already waiting.
        if (suits(*field, f) && (field->multiple() || kept.empty()))
            kept.push_back(f);
        else
            pending.push_back(f);
    }
    Common common = m_common;
    common.field = field;
    return std::make_shared<FileValue>(std::move(common), std::move(kept), std::move(pending));
}

bool FileValue::fits(const FileSchemaField& field, const std::vector<files::RemoteFile>& files)
{
    if (!field.multiple() && files.size() > 1)
        return false;
    for (const files::RemoteFile& f : files) {
        if (!suits(field, f))
            return false;
    }
    return true;
}

void FileValue::writeColumns(database::ChangeSet& row, const CollectionEnvironment&) const
{
    row.set("json", storedJson().dump());
}

bool FileValue::sameData(const FieldValue& other) const
{
    // The cast needs the other value to be a file value too. Order counts in the comparison.
    return static_cast<const FileValue&>(other).m_files == m_files;
}

std::size_t FileValue::dataHash() const
{
    std::size_t seed = 0;
    // Each file's hash seeds the next, so order counts here as well. Hashing the pending files
    // would give equal values different hashes. No files give 0.
    for (const files::RemoteFile& f : m_files)
        seed = qHashMulti(seed, f.name, f.path, f.bucket, static_cast<int>(f.fileType));
    return seed;
}

std::shared_ptr<FieldValue> FileValue::withCommon(Common common) const
{
    // Pending removals go along, or the copy would lose track of files still to be removed.
    return std::make_shared<FileValue>(std::move(common), m_files, m_pendingRemoval);
}

} // namespace pellum::collection
