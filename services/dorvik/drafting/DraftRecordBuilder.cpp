#include "services/dorvik/drafting/DraftRecordBuilder.h"

#include "core/errors/Errors.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"
#include "services/dorvik/drafting/DraftFieldSchemas.h"
#include "services/dorvik/models/DorvikUuid.h"
#include "services/files/models/FileKinds.h"

#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <utility>

namespace pellum::dorvik {

namespace draft_record_builder_local {

using namespace collection;

std::string text(const QString& value)
{
    return value.toStdString();
}

bool isOwnDraft(const std::optional<Record>& existing, const std::optional<QString>& me)
{
    return existing && !existing->data().reviewed && me && existing->data().createdByUid == me;
}

std::shared_ptr<const FileValue> storedFiles(const std::optional<Record>& existing, const QString& fieldUid)
{
    if (!existing)
        return nullptr;
    for (const FieldValuePtr& value : existing->values())
        if (value->fieldUid() == fieldUid)
            return std::dynamic_pointer_cast<const FileValue>(value);
    return nullptr;
}

//! Step 2: the parsed values, a warning for each that does not parse.
std::vector<FieldValuePtr> parsedValues(const Collection& collection, const Json& values, const QString& uid,
                                        const collection::CollectionEnvironment& environment,
                                        std::vector<std::string>& warnings)
{
    std::vector<FieldValuePtr> parsed;
    if (!values.is_object())
        return parsed;
    for (const auto& [key, value] : values.items()) {
        const QString wanted = QString::fromStdString(key);
        SchemaFieldPtr field;
        for (const SchemaFieldPtr& candidate : collection.fields())
            if (candidate->key() == wanted)
                field = candidate;
        if (!field)
            continue;
        try {
            if (FieldValuePtr made = field->parseLlmValue(value, uid, environment))
                parsed.push_back(std::move(made));
        } catch (...) {
            warnings.push_back(text(field->name()) + " could not be saved: " + errorText(std::current_exception()));
        }
    }
    return parsed;
}

//! The reasons \a added may not go on \a field; empty when they may.
std::vector<std::string> refusalsFor(const FileSchemaField& field, const std::vector<files::RemoteFile>& added)
{
    std::vector<std::string> reasons;
    if (field.fileType() != files::FileType::other) {
        QStringList misfits;
        for (const files::RemoteFile& file : added)
            if (!FileValue::fits(field, {file}))
                misfits << QLatin1Char('"') + file.name + QStringLiteral("\" is ") + files::fileTypeName(file.fileType);
        if (!misfits.isEmpty())
            reasons.push_back("it takes only " + DraftFieldSchemas::acceptedKinds(field.fileType()) + ", and "
                              + text(misfits.join(QStringLiteral(", "))));
    }
    if (!field.multiple() && added.size() > 1)
        reasons.push_back("it takes one file only, and " + std::to_string(added.size()) + " were sent");
    return reasons;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

struct FileStep
{
    const std::map<std::string, std::vector<DraftRecordBuilder::FileMaker>>& files;
    const Collection& collection;
    const std::optional<Record>& existing;
    const QString& uid;
    utils::Instant now;
    std::vector<std::string>& warnings;

    //! Step 3: the value of one file field, or null when it gets none.
    FieldValuePtr valueFor(const std::shared_ptr<const FileSchemaField>& field, const Record& holder) const
    {
        const std::string name = text(field->name());
        const std::shared_ptr<const FileValue> stored = storedFiles(existing, field->uid());
        try {
            std::vector<files::RemoteFile> added;
            if (const auto makers = files.find(text(field->key())); makers != files.end())
                for (const DraftRecordBuilder::FileMaker& make : makers->second)
                    added.push_back(make(holder));
            if (added.empty() && !stored)
                return nullptr;
            if (const std::vector<std::string> reasons = refusalsFor(*field, added); !reasons.empty()) {
                warnings.push_back(name + " could not take those files: " + joined(reasons, "; ") + ".");
                return nullptr;
            }
            std::vector<files::RemoteFile> kept = stored ? stored->files() : std::vector<files::RemoteFile>{};
            std::vector<files::RemoteFile> pending = stored ? stored->pendingRemoval() : std::vector<files::RemoteFile>{};
            if (!field->multiple() && !added.empty()) {
                // A one-file field keeps only the new file; the stored ones wait for the
                // deletion of their objects.
                pending.insert(pending.end(), kept.begin(), kept.end());
                kept = std::move(added);
            } else {
                kept.insert(kept.end(), added.begin(), added.end());
            }
            FieldValue::Common common = FieldValue::fresh(field, uid);
            common.createdAt = now;
            return std::make_shared<const FileValue>(std::move(common), std::move(kept), std::move(pending));
        } catch (...) {
            warnings.push_back(name + " could not take those files: " + errorText(std::current_exception()));
            return nullptr;
        }
    }
};

} // namespace draft_record_builder_local

DraftRecordBuilder::Built DraftRecordBuilder::build(const std::map<std::string, std::vector<FileMaker>>& files,
                                                    const collection::Collection& collection,
                                                    const std::optional<collection::Record>& existing,
                                                    const Json& values, const std::optional<QString>& me,
                                                    utils::Instant now, const QString& organisationUid,
                                                    KnownRecords& knownRecords,
                                                    const std::vector<collection::RecordChat>& chats,
                                                    const collection::CollectionEnvironment& environment)
{
    using namespace draft_record_builder_local;
    const QString uid = existing ? existing->uid() : QString::fromStdString(newUuidV4());
    std::vector<std::string> warnings;
    std::vector<FieldValuePtr> recordValues = parsedValues(collection, values, uid, environment, warnings);

    Record::Make holderMake;
    holderMake.collection = collection.uid();
    holderMake.uid = uid;
    holderMake.organisationId = organisationUid;
    holderMake.createdAt = now;
    const Record holder = existing ? *existing : Record::make(std::move(holderMake));
    const FileStep fileStep{files, collection, existing, uid, now, warnings};
    for (const SchemaFieldPtr& field : collection.fields())
        if (const auto fileField = std::dynamic_pointer_cast<const FileSchemaField>(field))
            if (FieldValuePtr value = fileStep.valueFor(fileField, holder))
                recordValues.push_back(std::move(value));

    const bool own = isOwnDraft(existing, me);
    Record::Make make;
    make.collection = collection.uid();
    make.values = std::move(recordValues);
    make.uid = uid;
    make.organisationId = organisationUid;
    make.reviewed = false;
    make.createdAt = now;
    make.chats = mergeChats(existing ? existing->chats() : std::vector<RecordChat>{}, chats);
    if (existing)
        make.reference = existing->data().reference;
    if (own) {
        const Record::Make& was = existing->data();
        make.id = was.id;
        make.seqNo = was.seqNo;
        make.createdAt = was.createdAt;
        make.createdByUid = was.createdByUid;
        make.run = was.run;
        make.conversation = was.conversation;
    } else if (!existing) {
        make.createdByUid = me;
    }
    auto record = std::make_shared<const Record>(Record::make(std::move(make)));
    if (!existing || !existing->data().reviewed)
        knownRecords.insert(uid, record);
    return Built{std::move(record), std::move(warnings)};
}

std::vector<collection::RecordChat> DraftRecordBuilder::sourceChats(const std::vector<std::string>& messageIds,
                                                                    const DraftMessages& messages, utils::Instant now,
                                                                    const std::optional<QString>& me)
{
    std::vector<collection::RecordChat> chats;
    for (const std::string& id : messageIds) {
        const chat::ChatEventPtr event = messages.eventOf(id);
        if (!event)
            continue;
        collection::RecordChat link;
        link.roomId = event->roomId();
        link.eventId = event->id();
        link.teamMemberUid = me.value_or(QString());
        link.createdAt = now;
        chats.push_back(std::move(link));
    }
    return chats;
}

std::vector<collection::RecordChat> DraftRecordBuilder::mergeChats(const std::vector<collection::RecordChat>& existing,
                                                                   const std::vector<collection::RecordChat>& added)
{
    return collection::mergeRecordChats(existing, added);
}

} // namespace pellum::dorvik
