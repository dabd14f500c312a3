#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"

#include <QtCore/QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief A link from a record to one chat message it was drawn from.
struct RecordChat
{
    QString roomId;
    QString eventId;
    //! User uid of the member who attached the message.
    QString teamMemberUid;
    utils::Instant createdAt{};
    std::optional<utils::Instant> updatedAt;

    //! "room_id", "event_id", "team_member_uid", "created_at" required; "updated_at".
    static RecordChat fromJson(const Json& json);
    //! The five keys in that order, times in UTC; "updated_at" null when unset.
    Json toJson() const;

    bool operator==(const RecordChat& other) const = default;
};

std::size_t qHash(const RecordChat& chat, std::size_t seed = 0);

//! \a existing unchanged, then each of \a added whose room and event pair is not in the
//! list yet: a message is linked to a record once.
std::vector<RecordChat> mergeRecordChats(const std::vector<RecordChat>& existing, const std::vector<RecordChat>& added);

} // namespace pellum::collection
