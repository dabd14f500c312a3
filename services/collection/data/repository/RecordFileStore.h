#pragma once

#include "core/async/Future.h"

#include <QtCore/QLatin1String>
#include <QtCore/QSet>
#include <QtCore/QString>

namespace pellum::collection {

//! \brief Where the files of records live on the device and in the upload queue.
class RecordFileStore
{
public:
    virtual ~RecordFileStore() = default;
    //! The local folder of the storage bucket "organisations".
    virtual QString bucketFolder() const = 0;
    //! The local folder of storage bucket \a bucket; none for a bucket kept nowhere here.
    virtual QString storageFolder(const QString& bucket) const
    {
        return bucket == QLatin1String("organisations") ? bucketFolder() : QString();
    }
    //! Drops the queued uploads whose path starts with \a prefix, except those in \a keep.
    virtual Future<void> cancelUploadsUnder(QString prefix, QSet<QString> keep) = 0;
};

} // namespace pellum::collection
