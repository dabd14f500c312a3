#pragma once

#include <QtCore/QString>

namespace pellum::collection {

//! One record row removed from the device: what the purge of its files needs.
struct RemovedRecord
{
    QString collection;
    QString organisation;
    QString uid;

    bool operator==(const RemovedRecord& other) const = default;
};

} // namespace pellum::collection
