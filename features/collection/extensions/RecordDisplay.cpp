/*
 * Picks the title and the cover file that represent a record, each by falling through a list of
 * preferences until one yields something.
 */
#include "features/collection/extensions/RecordDisplay.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/FileValue.h"

namespace pellum::collection {

QString RecordDisplay::primaryTitle(const Record& record, const Collection& collection,
                                    const CollectionEnvironment& environment)
{
    if (const SchemaFieldPtr primary = collection.primaryField()) {
        for (const FieldValuePtr& value : record.values())
            if (value && value->fieldUid() == primary->uid()) {
                const QString title = value->display(environment).trimmed();
                if (!title.isEmpty())
                    return title;
                // Only the first value found for the primary field is considered. If its text is
                // blank, the search ends and the record number is used.
                break;
            }
    }
    return record.data().seqNo ? QString::number(*record.data().seqNo) : QString();
}

std::optional<files::RemoteFile> RecordDisplay::coverFile(const Record& record)
{
    std::vector<const FileValue*> values;
    for (const FieldValuePtr& value : record.values())
        if (const auto* files = dynamic_cast<const FileValue*>(value.get()))
            values.push_back(files);
    // The kind is the outer loop, so an image anywhere in the record beats a video in an earlier
    // value. With values [video, document] and [image], the image is returned.
    for (files::FileType kind : {files::FileType::image, files::FileType::video})
        for (const FileValue* value : values)
            for (const files::RemoteFile& file : value->files())
                if (file.fileType == kind)
                    return file;
    // Reached only when there is no image or video, so the file returned here is of another kind.
    for (const FileValue* value : values)
        if (!value->files().empty())
            return value->files().front();
    return std::nullopt;
}

} // namespace pellum::collection
