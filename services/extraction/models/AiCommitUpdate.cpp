/*
 * Narrows one record's pending commit to a chosen set of values, finds the files that the update
 * brings in, and writes the whole as the JSON of a commit. withValues leaves its source untouched:
 * it builds a new base object, because copies of an update share the old one through a pointer to
 * const. toJson hands its two lists to the free functions below, which can also serve a caller
 * that has no update.
 */
#include "services/extraction/models/AiCommitUpdate.h"

#include "services/collection/models/field_value/FileValue.h"

#include <nlohmann/json.hpp>

#include <QtCore/QSet>

#include <algorithm>

namespace pellum::extraction {

using collection::FieldValuePtr;
using collection::FileValue;

AiCommitUpdate AiCommitUpdate::withValues(std::vector<FieldValuePtr> newValues) const
{
    AiCommitUpdate copy = *this;
    // Starts as an empty object, so the copy's base pointer is set even when the source has none.
    auto base = std::make_shared<Json>(Json::object());
    if (baseValues && baseValues->is_object()) {
        for (auto it = baseValues->begin(); it != baseValues->end(); ++it) {
            const QString field = QString::fromStdString(it.key());
            // A base entry survives only while a new value names its field. Base {a: 1, b: null}
            // with a new value for b alone gives {b: null}; a new value without a base entry adds
            // none.
            const bool kept = std::any_of(newValues.begin(), newValues.end(),
                                          [&](const FieldValuePtr& value) { return value->fieldUid() == field; });
            if (kept)
                (*base)[it.key()] = it.value();
        }
    }
    copy.baseValues = std::move(base);
    copy.values = std::move(newValues);
    return copy;
}

std::vector<files::RemoteFile> AiCommitUpdate::addedFiles() const
{
    // Paths are gathered across all file values of the record, so a file proposed for one field is
    // not new when another field already holds its path.
    QSet<QString> held;
    for (const FieldValuePtr& own : record.values())
        if (const auto* file = dynamic_cast<const FileValue*>(own.get()))
            for (const files::RemoteFile& stored : file->files())
                held.insert(stored.path);
    std::vector<files::RemoteFile> added;
    for (const FieldValuePtr& value : values)
        if (const auto* file = dynamic_cast<const FileValue*>(value.get()))
            for (const files::RemoteFile& candidate : file->files())
                if (!held.contains(candidate.path))
                    added.push_back(candidate);
    return added;
}

Json AiCommitUpdate::toJson(const collection::CollectionEnvironment& environment) const
{
    Json out = Json::object();
    out["record_uid"] = record.uid().toStdString();
    out["values"] = commitValuesJson(values, environment);
    out["chats"] = commitChatsJson(chats);
    // Missing base values go out as an empty object, whereas a missing base time goes out as null.
    out["base_values"] = baseValues ? *baseValues : Json::object();
    out["base_updated_at"] = baseUpdatedAt ? Json(utils::isoTimeText(*baseUpdatedAt)) : Json(nullptr);
    return out;
}

Json commitValuesJson(const std::vector<FieldValuePtr>& values, const collection::CollectionEnvironment& environment)
{
    Json out = Json::array();
    for (const FieldValuePtr& value : values) {
        Json entry = Json::object();
        entry["field"] = value->fieldUid().toStdString();
        entry["value"] = value->toRemoteJson(environment);
        out.push_back(std::move(entry));
    }
    return out;
}

Json commitChatsJson(const std::vector<collection::RecordChat>& chats)
{
    Json out = Json::array();
    for (const collection::RecordChat& chat : chats)
        out.push_back(chat.toJson());
    return out;
}

} // namespace pellum::extraction
