#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::chatui {

class ChatWindowBackend;

//! \brief What the selection bar offers for the selected messages, and the deletion of
//! the deletable ones.
class ChatSelectionActions
{
public:
    static constexpr int kMaxForward = 10;
    static constexpr qint64 kQuickDeleteSeconds = 120;

    struct Enablement
    {
        bool reply = false;
        bool copy = false;
        bool forward = false;
        bool remove = false;
        bool operator==(const Enablement&) const = default;
    };

    //! \a selected oldest first; \a room none while it is not known.
    static Enablement of(const std::vector<chat::ChatEvent>& selected, const std::optional<chat::ChatRoom>& room,
                         const std::optional<QString>& userId, const QDateTime& now = QDateTime::currentDateTimeUtc());
    //! The selected messages that may be deleted, in the given order.
    static std::vector<chat::ChatEvent> deletable(const std::vector<chat::ChatEvent>& selected,
                                                  const std::optional<chat::ChatRoom>& room,
                                                  const std::optional<QString>& userId,
                                                  const QDateTime& now = QDateTime::currentDateTimeUtc());
    //! Deletes \a events one after the other, going on past failures; the number that
    //! failed. Each deletion counts "delete" (and "quickDelete" for an own message sent
    //! less than 120 s before \a now), each failure "actionFailed".
    static Future<int> deleteAll(std::shared_ptr<ChatWindowBackend> backend, QString roomId,
                                 std::vector<chat::ChatEvent> events, QDateTime now);
    //! Counts the deletion of \a event: "delete", and "quickDelete" for an own message
    //! sent less than 120 s before \a now.
    static void messageDeleted(ChatWindowBackend& backend, const chat::ChatEvent& event, const QDateTime& now);
};

} // namespace pellum::chatui
