#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"
#include "services/collection/models/RecordChat.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocale;

namespace pellum::collection {

//! \brief The chat reads behind a record's chats: rooms and messages of the local chat
//! store, through the chat service.
struct RecordChatsReads
{
    std::function<Future<std::optional<chat::ChatRoom>>(QString roomId)> fetchRoom;
    std::function<Future<std::optional<chat::ChatEvent>>(QString roomId, QString eventId)> fetchEventById;
    //! Both ends included; notices left out; oldest first.
    std::function<Future<std::vector<chat::ChatEvent>>(QString roomId, QDateTime from, QDateTime to)> fetchRange;
    //! What the shown messages read of the session (own replies, avatars, the homeserver
    //! the avatar headers go to); asked only once a room is shown. Unset: the empty context.
    std::function<std::shared_ptr<const chat::ChatModelContext>()> modelContext;
};

//! \brief One record chat with its message and room as the device holds them (either may
//! be missing).
struct ResolvedRecordChat
{
    RecordChat chat;
    std::optional<chat::ChatEvent> event;
    std::optional<chat::ChatRoom> room;

    //! The message's server time when it is known, else the link's creation time; local.
    QDateTime time() const;
    bool available() const { return event.has_value() && room.has_value(); }
};

//! \brief The linked messages of one room on one local day, or one link that cannot be
//! shown (no room).
struct RecordChatSection
{
    //! "<room id>|<yyyy-MM-dd>", or "unavailable|<room id>|<event id>".
    QString key;
    std::optional<chat::ChatRoom> room;
    QDate day;
    //! Oldest first.
    std::vector<ResolvedRecordChat> entries;

    //! The entries' messages that were found, in entry order.
    std::vector<chat::ChatEvent> attached() const;
    QDateTime latest() const;
};

namespace RecordChatSections {

//! Both lists name the same messages (room and event) in the same order.
bool sameChats(const std::vector<RecordChat>& a, const std::vector<RecordChat>& b);
//! Groups resolved chats into sections: one per room and local day, one per link that is
//! not available; newest section first, entries oldest first.
std::vector<RecordChatSection> group(std::vector<ResolvedRecordChat> resolved);
//! Looks every chat up at once (the room, then its message) and groups them.
Future<std::vector<RecordChatSection>> resolveAll(RecordChatsReads reads, std::vector<RecordChat> chats);

//! The conversation of a day around its linked messages: from 15 messages before the
//! first linked one to 15 after the last (the whole day without one), with the linked
//! messages the day's read left out put back, sorted by server time.
std::vector<chat::ChatEvent> conversationWindow(std::vector<chat::ChatEvent> day,
                                                const std::vector<chat::ChatEvent>& attached);
inline constexpr int kContext = 15;
//! Reads the section's day (local midnight to the next midnight less 1 ms) in one range
//! read and cuts its window.
Future<std::vector<chat::ChatEvent>> loadConversation(RecordChatsReads reads, RecordChatSection section);

//! Whole calendar days from \a today to \a day (negative for the past), counted on the
//! calendar so that a daylight-saving change does not shift it.
qint64 daysAgo(const QDate& today, const QDate& day);
//! "common.today", "common.yesterday", the weekday for 2 to 6 days back, else "MMM d"
//! (with the year when it is not this year's). \a text gives the table's texts.
QString formatDay(const QDate& day, const QDate& today, const QLocale& locale,
                  const std::function<QString(QString key)>& text);

//! Same sender, server times at most 30 minutes apart.
bool sameGroup(const chat::ChatEvent& a, const chat::ChatEvent& b);

//! \brief How one message of a section is drawn.
struct RowPlacement
{
    bool linked = false;
    bool first = false;
    bool last = false;
    bool highlighted = false;
    //! Offers attaching (conversation mode, not linked).
    bool attachable = false;
    //! Dimmed (conversation mode, not linked).
    bool receded = false;
    int spaceAbove = 0;
};
//! The placement of each of \a messages; \a attachedIds are the section's linked ids.
std::vector<RowPlacement> placeRows(const std::vector<chat::ChatEvent>& messages, const QSet<QString>& attachedIds,
                                    bool conversation);

//! The selected text of one section: its rows' non-empty selections joined with "\n".
QString sectionText(const QStringList& rowTexts);
//! The copied text of sections in order: each non-empty section's text, followed by one
//! "\n" when a later section has text.
QString joinSections(const QStringList& sectionTexts);

} // namespace RecordChatSections

} // namespace pellum::collection
