#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::collection {

//! \brief The resumable position of a paged pull: the server time of the last row read
//! and, when known, that row's uid (rows at the same time are ordered by uid).
struct SyncCursor
{
    //! How far a resumed pull starts before the stored position.
    static constexpr int kLookBackSeconds = 120;

    //! ISO-8601 text, as the backend wrote it or as `lookedBack` formatted it.
    QString at;
    std::optional<QString> uid;

    //! {"at": at, "uid": uid or null}.
    Json toJson() const;
    //! None for null, a non-object or an "at" that is not an ISO-8601 text; a "uid" that
    //! is not text is read as absent.
    static std::optional<SyncCursor> fromJson(const Json& json);

    //! `at` parsed; FormatError when it is not an ISO-8601 time.
    utils::Instant moment() const;
    //! kLookBackSeconds before `moment`, in UTC, without a uid.
    SyncCursor lookedBack() const;
    //! Strictly later than \a other: by moment, then by uid as text (absent = "").
    bool isAfter(const SyncCursor& other) const;

    //! "SyncCursor(<at>, <uid>)".
    QString toString() const;
    bool operator==(const SyncCursor& other) const = default;
};

} // namespace pellum::collection
