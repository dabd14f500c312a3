#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace pellum::chat {

//! \brief One hit of the room search.
struct RoomSearchHit
{
    QString roomMxid;
    //! Empty for a document of the room itself.
    QString memberMxid;
    QString source;
    QString details;
    double score = 0.0;
    bool operator==(const RoomSearchHit&) const = default;
};

//! \brief Full-text search over room_search_docs through room_search_fts.
class RoomSearchDataAccess
{
public:
    explicit RoomSearchDataAccess(database::Connection& app) : m_app(app) {}

    //! Hits best first; -1 for no limit. An empty query answers nothing without a query.
    Future<std::vector<RoomSearchHit>> matching(QString query, int limit);
    //! One entry per room with a hit, in the order of its best hit, with the member ids of
    //! its member hits (each once, in hit order).
    Future<std::vector<std::pair<QString, QStringList>>> matchingRoomIds(QString query);

private:
    database::Connection& m_app;
};

} // namespace pellum::chat
