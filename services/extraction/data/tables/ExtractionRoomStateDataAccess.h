#pragma once

#include "core/utils/IsoTime.h"
#include "services/database/data/TableDataAccess.h"
#include "services/extraction/models/ExtractionRoomState.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::extraction {

//! \brief The local table "extraction_room_states", keyed by uid, with at most one row
//! per room and collection (a unique index over both, whatever the workspace).
//!
//! Covered times are stored in epoch milliseconds, the audit times in whole seconds,
//! the open items as compact JSON text of their objects. Reads take no write turn and
//! pass database errors on unchanged.
class ExtractionRoomStateDataAccess : public database::TableDataAccess<ExtractionRoomState>
{
public:
    explicit ExtractionRoomStateDataAccess(database::ConnectionProvider connection);

    //! The states of \a rooms, of \a collections when that is not empty, in no set order;
    //! all rooms go into one statement. No rooms: an empty list without a query.
    Future<std::vector<ExtractionRoomState>> forRooms(std::vector<QString> rooms, std::vector<QString> collections);
    //! The state of the room and collection, or none.
    Future<std::optional<ExtractionRoomState>> forPair(QString roomId, QString collection);
    //! The later of the newest creation and the newest update time in the table; none
    //! for an empty table. The cursor of the incremental pull.
    Future<std::optional<utils::Instant>> lastUpdatedTimestamp();

    //! Stores each state as the row of its room and collection, in one write turn and
    //! one transaction: a row of that pair under another uid gives way to the state's
    //! uid (the backend's), and the row with the state's uid gets every column. So a
    //! state the backend sends under a new uid never fails on the pair's unique index.
    //! A missing workspace or collection still fails on its foreign key, and nothing of
    //! the call is kept then.
    Future<void> storeByPair(std::vector<ExtractionRoomState> states);

    //! The open_items column: "", "null" and "[]" are no items; otherwise a JSON array of
    //! objects (FormatError for anything else), read as open items.
    static std::vector<ExtractionOpenItem> decodeOpenItems(const database::Value& stored);
    static database::Value encodeOpenItems(const std::vector<ExtractionOpenItem>& items);

protected:
    ExtractionRoomState domainFromDataClass(const database::Row& row, const AdditionalData& data) const override;
    //! Every column; "id" only when the state has one.
    database::ChangeSet domainToInsertCompanion(const ExtractionRoomState& state) const override;
    //! Every column, "id" included when none.
    database::ChangeSet domainToUpdateCompanion(const ExtractionRoomState& state) const override;
    database::Value extractPrimaryKey(const ExtractionRoomState& state) const override { return state.uid(); }

private:
    Future<std::vector<ExtractionRoomState>> states(database::Statement statement);
};

} // namespace pellum::extraction
