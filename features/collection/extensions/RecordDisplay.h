#pragma once

#include "services/files/models/RemoteFile.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::collection {

class Collection;
struct CollectionEnvironment;
class Record;

//! \brief What every view of a record shows as its title and its cover.
class RecordDisplay
{
public:
    //! The trimmed display text of the record's primary-field value when not empty, else
    //! the record number, else "". The value's text is as \a environment names it.
    static QString primaryTitle(const Record& record, const Collection& collection,
                                const CollectionEnvironment& environment);
    //! The first image, else the first video, of the record's file values in order; else
    //! the first file of the first value holding any; none without files.
    static std::optional<files::RemoteFile> coverFile(const Record& record);
};

} // namespace pellum::collection
