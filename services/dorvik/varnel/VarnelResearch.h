#pragma once

#include "core/async/Future.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/chat/contact_cards/ContactCard.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/service/ChatReadResults.h"
#include "services/dorvik/varnel/VarnelSetupPorts.h"

#include <QtCore/QDateTime>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace pellum::dorvik::varnel {

//! What rendering a list of messages gave: how many were shown, the handles of the first and
//! the last shown, and the lines.
struct VarnelRendered
{
    int count = 0;
    std::optional<QString> first;
    std::optional<QString> last;
    QString text;
};

//! One chat the design helper may read.
struct VarnelResearchRoom
{
    QString id;
    QString name;
    bool group = false;
};

//! The files of one chat: those the first reads could look inside, then the rest.
struct VarnelChatFiles
{
    qint64 photos = 0;
    qint64 documents = 0;
    qint64 voiceNotes = 0;
    qint64 videos = 0;
    qint64 locations = 0;
    qint64 contacts = 0;
};

//! One chat as the chat list shows it.
struct VarnelListedChat
{
    QString name;
    bool group = false;
    qint64 members = 0;
    std::optional<QDateTime> lastActivity;
};

//! What extraction has read in one chat for one collection.
struct VarnelChatRead
{
    QString room;
    QString collection;
    std::optional<QDateTime> coveredTo;
    std::optional<QString> digest;
};

//! The file of one chat message, as look_at finds it.
struct VarnelMessageFile
{
    //! "photos", "voice_notes" or "documents"; none when the message holds no file to look
    //! inside (a text, a video, a location).
    std::optional<QString> kind;
    //! The reading the app already holds of it: such a file costs nothing. None when it was
    //! not read yet.
    std::optional<std::string> reading;
};

//! \brief What the research reaches of the chat service.
struct VarnelResearchPorts
{
    //! The visible chats, newest first.
    std::function<std::vector<VarnelResearchRoom>()> rooms;
    //! One page of a chat's timeline (the chat service's read): at most \a limit messages
    //! before or after a message, or from either end, and whether more lie that way.
    std::function<Future<chat::TimelinePage>(QString roomId, int limit, chat::TimelineOptions options)> timeline;
    //! Has the contact card reader parse the cards of \a events, so that they show by
    //! name. Unset: cards show as read so far.
    std::function<Future<void>(std::vector<chat::ChatEvent> events)> prepare;
    //! Up to \a limit messages holding any of \a words, best first; with \a rooms, within
    //! those chats only. Unset: nothing is found.
    std::function<Future<std::vector<chat::MessageSearchHit>>(std::vector<QString> words, int limit,
                                                              std::optional<QSet<QString>> rooms)>
        searchHits;
    //! The message \a eventId of a chat; none when it is gone. Unset: none is found.
    std::function<Future<std::optional<chat::ChatEvent>>(QString roomId, QString eventId)> eventById;
    //! The signed-in user's chat id. Unset: no message counts as the user's own.
    std::function<QString()> userId;
    //! The contact cards the card reader has parsed of a message; none when it holds none
    //! yet. Unset: cards are named by their file.
    std::function<chat::ContactCards(const chat::ChatEvent& event)> cards;
    //! The reading the assistant's cache of file readings holds of a message's file; none
    //! when it was never read. Unset: nothing was read.
    std::function<Future<std::optional<QString>>(const chat::ChatEvent& event)> cachedReading;
    //! Now, for the day lines (a day of this year leaves the year out). Unset: the clock.
    std::function<QDateTime()> now;
    //! Reads the file of a chat's message that was not read yet, as text for the model;
    //! problems are answered as text.
    std::function<Future<std::string>(const chat::ChatEvent& message)> lookAt;
    //! The file of a chat's message. Unset: every message holds a file of no known kind,
    //! not read yet.
    std::function<Future<VarnelMessageFile>(const chat::ChatEvent& message)> fileOf;
    //! The files of each of the chats. Unset: no file warning is given.
    std::function<Future<std::map<QString, VarnelChatFiles>>(QSet<QString> roomIds)> fileCounts;
    //! The messages of each of the chats. Unset: every chat counts as one message.
    std::function<Future<std::map<QString, qint64>>(QSet<QString> roomIds)> messageCounts;
    //! The messages the user sent in each of the chats. Unset: the user wrote in every chat.
    std::function<Future<std::map<QString, qint64>>(QSet<QString> roomIds)> ownMessageCounts;
    //! The chats found by the chat search for \a query, chats the chat list hides too, in
    //! its order. Unset: none is found.
    std::function<Future<std::vector<QString>>(QString query)> searchRooms;
    //! The chats themselves; a chat that cannot be loaded is left out. Unset: the visible
    //! chats of \a rooms by name and kind.
    std::function<Future<std::map<QString, VarnelListedChat>>(QSet<QString> roomIds)> chats;
    //! What extraction read in the chats for the workspace's collections. Unset: nothing.
    std::function<Future<std::vector<VarnelChatRead>>(QStringList roomIds)> readsIn;
    //! The progress line (the controller's).
    std::function<void(const QString& text)> progress;
    //! A text of the text table by key.
    std::function<QString(const QString& key)> text;
    //! The plural form of a text for \a count, "{}" filled with it. Unset: the "other" form.
    std::function<QString(const QString& key, qint64 count)> plural;
};

//! \brief The design helper's reading of the user's chats, shared by its conversation and
//! its readers: the chats it may read and the short handles it knows them by, the turn and
//! the calls of each conversation, what was read and the files opened (at most
//! kVarnelDesignFileCap over a whole design; the one after is refused; a file the app
//! already read costs nothing, and a message without a file opens none).
//!
//! Conversations are told apart by identity. A turn's budget counts model steps (one reply,
//! however many calls it holds) since the turn began; every reading call goes through the
//! budget, which refuses a call once the steps are spent, answers a call the conversation
//! made before as a repeat and notes the last steps. Outlives restarts of the helper's
//! conversation. The reading tools: list_chats, read_chat, search_messages and look_at;
//! beside them the helper's own notes.
class VarnelResearch final : public VarnelSetupResearch
{
public:
    //! \a allowed: the chats the user pointed at; empty for every chat.
    VarnelResearch(VarnelResearchPorts ports, std::set<QString> allowed);

    //! The four reading tools, in their order: list_chats, read_chat, search_messages and
    //! look_at. The helper and its readers each get their own.
    std::vector<DorvikLlmTool> tools();
    //! The helper's notes on the request, kept across its turns and restarts.
    DorvikLlmTool notesTool();

    //! A new turn of \a steps model steps for \a conversation, from its messages now. The
    //! design conversation's turn (not a \a reader's) clears the per-turn lists of what was
    //! done. Calls made in earlier turns still count as made.
    void startTurn(const ConversationPtr& conversation, int steps, bool reader = false);
    //! Forgets the turn and the calls of \a conversation.
    void endTurn(const ConversationPtr& conversation);
    //! The steps left in the turn of \a conversation; 0 without a turn.
    int stepsLeft(const ConversationPtr& conversation) const;
    //! Takes the calls \a conversation made, one per line in their order; "Nothing yet."
    //! without any. For a restart from a summary.
    QString takeReads(const ConversationPtr& conversation);
    //! The brief of \a conversation holds the chat list's first page: list_chats for it
    //! counts as made.
    void markBriefListed(const ConversationPtr& conversation);
    //! Runs \a body as the call of \a tool with \a arguments by \a conversation within its
    //! turn's budget: refused once the steps are spent, answered as a repeat when made
    //! before, recorded only once it completes, and noted when few steps are left.
    Future<ToolAnswer> budgeted(std::string tool, Json arguments, ConversationPtr conversation,
                                std::function<Future<ToolAnswer>()> body);
    //! Reading calls answered over the whole design.
    int callsAnswered() const { return m_callsAnswered; }
    int filesOpened() const { return m_filesOpened; }
    const std::set<QString>& allowedRooms() const { return m_allowed; }
    //! Every chat this research may read.
    std::vector<VarnelResearchRoom> readableRooms() const;
    const std::set<QString>& roomsRead() const { return m_read; }
    const QStringList& didThisTurn() const { return m_did; }
    int chatsReadThisTurn() const { return static_cast<int>(m_readThisTurn.size()); }
    int readingCalls() const { return m_callsAnswered; }
    std::optional<QString> notes() const { return m_notes; }

    //! Page \a page of the chats of \a kind ("all", "one_to_one" or "groups"), or of those
    //! the chat search finds for \a query: most recently active first, kChatListPage a page,
    //! each with its handle, kind, message, own and file counts, last activity and what
    //! extraction read there. One-to-one chats the user never wrote in are named on a line of
    //! their own (at most kNeverWrittenNamed of them) when neither a query nor the request's
    //! chats narrow the list.
    Future<QString> chatList(QString kind = QStringLiteral("all"), int page = 1, std::optional<QString> query = std::nullopt);
    //! The short handle of a chat ("c1"), made on first use.
    QString handleOf(const QString& roomId);
    //! The room ids of \a handles and the handles not known.
    std::pair<QStringList, QStringList> roomsOf(const QStringList& handles) const override;
    //! What a proposed set-up would read, as check_setup reports it: the chats it reads now
    //! and whether chats that start later join, how many of them were read, for picked
    //! chats how many chats had messages in the last 30 days, the unread chats with the most
    //! files, whether the chats the kind was seen in are among them, and how many files
    //! reading inside would open in the first read.
    Future<QString> setupReport(QString chats, int catchUp, QStringList rooms, QStringList look, QString name,
                                QStringList readFor, QStringList seenIn) const override;
    //! The rooms a set-up choice reads: "picked" with its chats, "one_to_one", "groups",
    //! "all_except" with the chats left out, or all; only the request's chats when it names some.
    QStringList roomsFor(const QString& chats, const QStringList& picked) const;
    //! A room picked on a card becomes allowed when reading is restricted (an open inbox
    //! stays open); answers its handle.
    QString allow(const QString& roomId);
    //! The room of chat \a handle, refused as a call's failure when no chat has it or the
    //! request is about other chats only.
    QString roomOfHandle(const QString& handle);
    //! The message of \a handle ("m14"), refused as a call's failure when no message has it.
    chat::ChatEvent messageOfHandle(const QString& handle) const;
    //! The message of \a handle in the chat \a roomId, refused as a call's failure when no
    //! message has it or it is a message of another chat.
    chat::ChatEvent messageInChat(const QString& handle, const QString& roomId);
    //! The short handle of a message ("m14"), made the first time any conversation of this
    //! research is shown it.
    QString messageHandle(const chat::ChatEvent& event);

    //! \a events of the chat \a room as one compact line each, oldest first, each opening
    //! with its message handle: the sender word, a reply mark, the body, the reading of its
    //! file (\a readings, by event id) and its reactions. Day lines head each new day unless
    //! \a dated, which puts the day on every line instead. Messages with nothing to show are
    //! left out and get no handle.
    VarnelRendered render(std::vector<chat::ChatEvent> events, const VarnelResearchRoom& room,
                          const std::map<QString, QString>& readings, bool dated = false);
    //! What a message shows: a tag by its kind and its words; none for a kind not shown or
    //! a message with nothing in it.
    std::optional<QString> body(const chat::ChatEvent& event) const;
    //! The names and numbers of the contact cards of \a event; none while not parsed.
    std::optional<QString> cardNames(const chat::ChatEvent& event) const;
    //! The cached readings of the photos, voice notes and documents among \a events, by
    //! event id.
    Future<std::map<QString, QString>> readingsOf(std::vector<chat::ChatEvent> events) const;
    //! The local day of \a time: "5 Mar", with the year when it is not this year.
    QString day(const QDateTime& time) const;
    //! \a text when it holds at most \a limit UTF-16 units, else its first \a limit and
    //! "…"; a character of two units at the cut stays whole.
    static QString cut(const QString& text, int limit);
    //! The note that the chats a set-up choice reads hold kinds of file, within the first
    //! \a howFarBack messages of each, that neither \a lookInside reads nor this research
    //! opened there; none when there are none.
    Future<std::optional<QString>> unopenedFiles(QString chats, int howFarBack, QStringList listed,
                                                 QSet<QString> lookInside, QString label) const;

    //! The chats on one page of the chat list.
    static constexpr int kChatListPage = 100;
    //! The never-written chats named on the chat list.
    static constexpr int kNeverWrittenNamed = 40;

    //! The key a call is known by: list_chats by its kind, query and page, any other tool
    //! by its arguments as received.
    static std::string callKey(const std::string& tool, const Json& arguments);

private:
    //! The turn of one conversation: its message count when the turn began, whether it is a
    //! reader and its budget of model steps.
    struct Turn
    {
        std::size_t from = 0;
        bool reader = false;
        int steps = 0;
    };

    int stepsTaken(const ConversationPtr& conversation) const;
    //! Keeps \a text among what was done this turn and shows it as progress.
    void did(const QString& text);
    //! The text of \a key for \a count, "{}" filled with it.
    QString countedText(const QString& key, qint64 count) const;
    //! The chat of \a roomId as the reading tools show it; none when it is no longer in the
    //! inbox.
    Future<std::optional<VarnelListedChat>> chatOf(QString roomId) const;
    //! The reading of the file of one message for look_at, labelled with its handle.
    Future<QString> lookAtOne(QString handle);
    //! What extraction read in each of \a rooms, as one text a room; empty on any failure.
    Future<std::map<QString, QString>> readFor(QStringList rooms) const;
    //! A chat's or a collection's name on one line: its members set it, and a line break in
    //! it would start a line of its own in what the model reads.
    static QString nameOnOneLine(const QString& name);
    //! The chats of \a ids as the chat list shows them.
    Future<std::map<QString, VarnelListedChat>> chatsOf(QSet<QString> ids) const;
    //! About how many photos, documents and voice notes the first \a howFarBack messages of
    //! each of \a rooms hold, by each chat's share of its messages.
    Future<std::tuple<double, double, double>> inReach(QStringList rooms, int howFarBack) const;
    //! " · 3 documents, 1 photo, …" for the counts above 0; empty without any.
    static QString fileCountsText(const VarnelChatFiles& files);
    Future<ToolAnswer> listChatsCall(Json args);
    Future<ToolAnswer> readChatCall(Json args);
    Future<ToolAnswer> searchCall(Json args);
    Future<ToolAnswer> lookAtCall(Json args);

    VarnelResearchPorts m_ports;
    std::set<QString> m_allowed;
    std::map<QString, QString> m_handles;
    std::map<QString, QString> m_rooms;
    std::map<QString, chat::ChatEvent> m_messageOfHandle;
    std::map<QString, QString> m_handleOfMessage;
    //! By conversation identity.
    std::map<const DorvikLlmConversation*, Turn> m_turns;
    std::map<const DorvikLlmConversation*, std::vector<std::string>> m_calls;
    int m_filesOpened = 0;
    std::set<QString> m_read;
    //! The kinds of file opened per room.
    std::map<QString, QSet<QString>> m_lookedAt;
    QStringList m_did;
    //! Chats read since the design conversation's turn began.
    std::set<QString> m_readThisTurn;
    int m_callsAnswered = 0;
    std::optional<QString> m_notes;
};

} // namespace pellum::dorvik::varnel
