#pragma once

#include "services/collection/models/Record.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace pellum::dorvik {

//! The records a conversation or a run of drafting knows, by uid. The references are weak:
//! each record is owned by whoever holds it (a search's sample, a drafted record by its
//! outcome, a fill's drafts), and an entry whose record has gone simply finds nothing.
using KnownRecords = QHash<QString, std::weak_ptr<const collection::Record>>;

//! The record \a known holds under \a uid while someone still holds it, else none.
inline std::optional<collection::Record> knownRecord(const KnownRecords& known, const QString& uid)
{
    const auto found = known.constFind(uid);
    if (found == known.constEnd())
        return std::nullopt;
    if (const std::shared_ptr<const collection::Record> record = found->lock())
        return *record;
    return std::nullopt;
}

} // namespace pellum::dorvik
