#pragma once

#include "core/async/Future.h"
#include "services/database/Connection.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

//! \brief The gap test the timeline pager relies on: whether a room's history has a
//! backward gap the core has not filled yet. UI thread only.
class ChatGapInfoDataAccess
{
public:
    explicit ChatGapInfoDataAccess(database::Connection& app) : m_app(app) {}

    //! Whether the room has a backward gap whose oldest time lies strictly after \a after
    //! and strictly before \a before (each bound only when given). A gap without an oldest
    //! time satisfies no bound. Reads at most one row.
    Future<bool> hasGapBetween(QString roomId, std::optional<QDateTime> after, std::optional<QDateTime> before);

private:
    database::Connection& m_app;
};

} // namespace pellum::chat
