#pragma once

#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionReportItems.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief What background extraction remembers about one room for one collection
//! between runs: the model's digest of the chat, its open items and the stretch of
//! messages they reach over. One per room and collection.
class ExtractionRoomState
{
public:
    //! What making a state takes; the optional parts have the defaults shown.
    struct Make
    {
        QString collection;
        //! Required, may be none.
        std::optional<QString> coveredFromEventId;
        std::optional<utils::Instant> coveredFromTs;
        std::optional<QString> coveredToEventId;
        std::optional<utils::Instant> coveredToTs;
        std::optional<QString> digest;
        std::vector<ExtractionOpenItem> openItems;
        QString organisation;
        QString roomId;

        //! Default: now.
        std::optional<utils::Instant> createdAt;
        std::optional<QString> createdByUid;
        std::optional<std::int64_t> id;
        //! Default: a fresh UUID version 4.
        std::optional<QString> uid;
        std::optional<utils::Instant> updatedAt;
        std::optional<QString> updatedByUid;
    };

    explicit ExtractionRoomState(Make make);

    //! A row of the backend table (or of a commit result's "room_states"). FormatError
    //! for a missing or non-text required key, a bad "created_at" or "updated_at", or an
    //! "id" that is no integer; std::out_of_range for a covered time beyond
    //! ±8,640,000,000,000,000 ms. An unreadable covered time is none and a malformed
    //! "open_items" no open items.
    static ExtractionRoomState fromJson(const Json& json);
    //! The nine keys the chunk commit sends, every one present: "room_id", "collection",
    //! "digest", "open_items", "covered_from_ts", "covered_from_event_id",
    //! "covered_to_ts", "covered_to_event_id", "created_by". No uid: the backend
    //! addresses a state by its room and collection.
    Json toCommitJson() const;

    //! The open items as a JSON list of their own JSON forms, in order.
    Json openItemsJson() const;
    static Json openItemsJson(const std::vector<ExtractionOpenItem>& items);
    //! Each object of the list \a json as an open item, other elements skipped; no items
    //! for anything that is not a list. FormatError from an item's own reader.
    static std::vector<ExtractionOpenItem> openItemsFromJson(const Json& json);

    const std::optional<std::int64_t>& id() const { return m_id; }
    const QString& uid() const { return m_uid; }
    const QString& organisation() const { return m_organisation; }
    const QString& roomId() const { return m_roomId; }
    const QString& collection() const { return m_collection; }
    const std::optional<QString>& digest() const { return m_digest; }
    const std::vector<ExtractionOpenItem>& openItems() const { return m_openItems; }
    const std::optional<utils::Instant>& coveredFromTs() const { return m_coveredFromTs; }
    const std::optional<QString>& coveredFromEventId() const { return m_coveredFromEventId; }
    const std::optional<utils::Instant>& coveredToTs() const { return m_coveredToTs; }
    const std::optional<QString>& coveredToEventId() const { return m_coveredToEventId; }
    const std::optional<QString>& createdByUid() const { return m_createdByUid; }
    const std::optional<QString>& updatedByUid() const { return m_updatedByUid; }
    utils::Instant createdAt() const { return m_createdAt; }
    const std::optional<utils::Instant>& updatedAt() const { return m_updatedAt; }

    //! Equal when uid, id and update time are.
    bool operator==(const ExtractionRoomState& other) const;
    //! "ExtractionRoomState(room: <room>, collection: <uid>, openItems: <count>)".
    QString toString() const;

private:
    std::optional<std::int64_t> m_id;
    QString m_uid;
    QString m_organisation;
    QString m_roomId;
    QString m_collection;
    std::optional<QString> m_digest;
    std::vector<ExtractionOpenItem> m_openItems;
    std::optional<utils::Instant> m_coveredFromTs;
    std::optional<QString> m_coveredFromEventId;
    std::optional<utils::Instant> m_coveredToTs;
    std::optional<QString> m_coveredToEventId;
    std::optional<QString> m_createdByUid;
    std::optional<QString> m_updatedByUid;
    utils::Instant m_createdAt{};
    std::optional<utils::Instant> m_updatedAt;
};

//! Over uid, id and update time, as equality.
std::size_t qHash(const ExtractionRoomState& state, std::size_t seed = 0);

} // namespace pellum::extraction
