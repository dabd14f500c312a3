#pragma once

#include "features/collection/views/RecordChatAttach.h"
#include "features/collection/views/RecordChatSections.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::collection {

//! \brief What the record chats panel needs: the chat reads, the record as the user may
//! see it, the pending change of a record, the attach's storage and files, the
//! workspace's member names, the clipboard, messages and texts.
struct RecordChatsPorts
{
    RecordChatsReads reads;
    //! The attach's ports; its `visible` and `save` are those of the record view.
    RecordChatAttachPorts attach;
    //! The chats of the pending AI change of the record \a uid; none without one.
    std::function<std::optional<std::vector<RecordChat>>(QString uid)> pendingChats;
    //! The full name of the workspace member with user id \a uid; none when not a member
    //! or without a name.
    std::function<std::optional<QString>(QString uid)> memberName;
    //! Tells the usage counters that a chat opens from a record.
    std::function<void()> chatOpened;
    std::function<void(QString text)> copyText;
    std::function<void(QString text)> showSuccess;
    std::function<void(QString text)> showError;
    //! The plural form of \a key for \a count, "{}" filled by the count.
    std::function<QString(QString key, qint64 count)> plural;
};

} // namespace pellum::collection
