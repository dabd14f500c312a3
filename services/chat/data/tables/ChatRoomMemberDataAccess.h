#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatRoomMember.h"
#include "services/database/Connection.h"
#include "services/database/Row.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellum::chat {

//! \brief Reads room members with their identifiers and the names the contact books give
//! them, and shares the member values it builds through a cache of weak references.
//!
//! One member query joins the member with its identifiers, its room, the room's bridge
//! and the matching contacts of the device, bridge and workspace contact books. A cached
//! member is reused only while someone else still holds it; the cache never keeps one
//! alive. Cache entries are keyed by workspace, room and user, so members resolved under
//! one workspace's contacts are never served under another. UI thread only.
class ChatRoomMemberDataAccess
{
public:
    using Members = QHash<QString, ChatRoomMemberPtr>;
    //! The uid of the current workspace; "" when none is selected.
    using WorkspaceUid = std::function<QString()>;

    ChatRoomMemberDataAccess(database::Connection& app, WorkspaceUid workspaceUid);

    //! "<room id>:<user id>", the key of results spanning several rooms.
    static QString memberKey(const QString& roomId, const QString& userId);

    //! The members of \a roomId among \a userIds, by user id; served from the cache where
    //! it can, one query for the rest.
    Future<Members> getByIds(QString roomId, QSet<QString> userIds);
    //! Every member whose room and user are among the given ones, by member key. One query.
    Future<Members> getAcrossRooms(QSet<QString> roomIds, QSet<QString> userIds);
    //! For each room, the other party: the member other than \a currentUserId and the
    //! service members that was updated last. By room id. One query.
    Future<Members> getDmMembers(QSet<QString> roomIds, QString currentUserId);

    //! Forgets the current workspace's cached members of \a roomId.
    void invalidateRoom(const QString& roomId);
    void clearCache();
    int cacheSize() const { return static_cast<int>(m_cache.size()); }

    //! The member query's SELECT ... FROM ... JOIN text, ending before WHERE; its one
    //! argument is the workspace uid. The columns of the member row keep their names.
    static const std::string& memberQuery();
    //! The members of the rows of one room, by user id (rows of several users, grouped).
    static Members resolve(const database::Rows& rows);

    database::Connection& connection() { return m_app; }

private:
    QString cacheKey(const QString& roomId, const QString& userId) const;
    void cacheAll(const Members& members, const QString& roomId);
    database::Statement statement(std::string where, std::vector<database::Value> args, std::string orderBy = {}) const;

    database::Connection& m_app;
    WorkspaceUid m_workspaceUid;
    QHash<QString, std::weak_ptr<const ChatRoomMember>> m_cache;
};

} // namespace pellum::chat
