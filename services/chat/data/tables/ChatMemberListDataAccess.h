#pragma once

#include "core/async/Future.h"
#include "services/chat/data/tables/ChatRoomMemberDataAccess.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>

namespace pellum::chat {

struct SeenByPreview
{
    QList<ChatRoomMemberPtr> top; //!< at most three, latest reader first
    std::int64_t total = 0;
};

struct MemberPage
{
    bool hasMore = false;
    QList<ChatRoomMemberPtr> members; //!< at most 30
};

//! \brief Who has read a room, and the members matching a typed text, for the seen-by
//! indicator, the message information screen and the mention pop-up.
//!
//! The rows chosen here become members through ChatRoomMemberDataAccess::getByIds, so the
//! contact names and the member cache apply; the read fields come from the rows just read,
//! since a cached member may carry older ones. UI thread only.
class ChatMemberListDataAccess
{
public:
    static constexpr int kPageSize = 30;
    static constexpr int kPreviewSize = 3;

    ChatMemberListDataAccess(ChatRoomMemberDataAccess& members, ChatRoomMemberDataAccess::WorkspaceUid workspaceUid);

    //! Readers: members other than \a currentUserId and the service members whose public
    //! receipt is at or after \a since. Counts first; reads rows only when there is one.
    Future<SeenByPreview> getSeenByPreview(QString roomId, QString currentUserId, QDateTime since);
    //! The same members in reading order: public receipts newest first, then private ones.
    Future<MemberPage> getSeenByPage(QString roomId, QString currentUserId, int offset);
    //! Members whose name, identifier or contact name contains \a text; prefix matches of
    //! names first. "%" and "_" are removed from the text; an empty text lists everyone.
    Future<MemberPage> searchMembers(int offset, QString text, QString roomId);

private:
    Future<QList<ChatRoomMemberPtr>> membersOf(QString roomId, database::Rows rows);

    ChatRoomMemberDataAccess& m_members;
    ChatRoomMemberDataAccess::WorkspaceUid m_workspaceUid;
};

} // namespace pellum::chat
