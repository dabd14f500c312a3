/*
 * Feeds a list view with the chat messages linked to one record, grouped by room and local day,
 * with the conversation around them in show-all mode. Setting the record, host or scope leads
 * through maybeStart() to storeChanged(), which reads the record; a new list of links goes on to
 * resolve(), then loadConversations(), and ends in rebuild(), which turns sections into rows. Late
 * results are dropped by comparing a generation counter taken at the start and by holding the
 * model through a QPointer. The selection is kept as row numbers with text positions, so it lasts
 * only as long as the order of the rows. Menu actions, copying and attaching work on those rows
 * through functions the host supplies.
 */
#include "features/collection/views/RecordChatsListState.h"

#include "core/async/Async.h"
#include "core/logging/LogCategories.h"
#include "features/chat/message_views/MessageItem.h"
#include "features/chat/presentation/ChatTexts.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "features/collection/state/CollectionScope.h"
#include "features/collection/state/CollectionScopeState.h"
#include "features/collection/state/CollectionUsage.h"
#include "features/collection/views/RecordChatAttach.h"
#include "features/collection/views/RecordChatsNavigator.h"
#include "features/collection/views/RecordChatsPorts.h"
#include "features/collection/views/RecordReviewMode.h"
#include "services/chat/models/ChatModelContext.h"
#include "services/chat/models/ChatTimeline.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/schema_fields/FileSchemaField.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>
#include <utility>

namespace pellum::collection {

namespace record_chats_list_state {

//! The header of the room avatar's download, only when the address is the homeserver's:
//! room and member state name the address, and the session's token goes nowhere else.
QVariantMap homeserverHeaders(const std::optional<chat::MediaDownload>& download, const chat::ChatModelContext& context)
{
    QVariantMap headers;
    if (!download)
        return headers;
    // After the removals scheme, host and port are left to compare, so the same host on another
    // port gets an empty map. Without a known homeserver no header is given either.
    const std::optional<QUrl> homeserver = context.homeserver();
    if (!homeserver || download->url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                              QUrl::RemoveUserInfo) !=
                           homeserver->adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                                QUrl::RemoveUserInfo))
        return headers;
    for (const auto& [name, value] : download->headers)
        headers.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return headers;
}

//! The message as a record's chats draw it: no reactions, no replied-to message, not
//! marked forwarded.
chat::ChatEvent bare(const chat::ChatEvent& event)
{
    chat::ChatEvent::Changes changes;
    changes.reactions = QList<chat::ChatReaction>{};
    changes.replyToEvent = chat::ChatEventPtr{};
    changes.isForwarded = false;
    return event.copyWith(changes);
}

} // namespace record_chats_list_state

// One line of the list, either a message or the card that stands for a link without a room. Cards
// leave event, room and message empty, so code that needs a message must test event first.
struct RecordChatsListState::Row
{
    QString kind; // "message" or "card"
    QString sectionKey;
    std::optional<chat::ChatEvent> event;
    std::optional<chat::ChatRoom> room;
    QVariant message;
    RecordChatSections::RowPlacement placement;
    bool sectionFirst = false;
    bool sectionLast = false;
    QString cardTitle;
    QString cardTime;
};

// The cached read of one section's surrounding messages. It is held by shared pointer both in
// m_conversations and in the read's completion, so a read that ends after the cache was cleared
// still has a valid object to write to. A failed read has done and failed both set.
struct RecordChatsListState::Conversation
{
    bool done = false;
    bool failed = false;
    std::vector<chat::ChatEvent> messages;
    // Kept so that revealFirst() and settled() can wait for the running read.
    std::optional<Future<std::vector<chat::ChatEvent>>> task;
};

// The object's address in hexadecimal makes the listener key differ between models alive at the
// same time, so one does not replace or remove the other's listener.
RecordChatsListState::RecordChatsListState(QObject* parent)
    : QAbstractListModel(parent),
      m_listenerKey("record_chats_list_" + QString::number(quintptr(this), 16).toStdString()),
      m_chatTexts(std::make_unique<chat::ChatTexts>([this](const QString& key) { return text(key); }))
{
}

RecordChatsListState::~RecordChatsListState()
{
    dispose();
}

CollectionScope* RecordChatsListState::scope() const
{
    return m_scope;
}

void RecordChatsListState::setScope(CollectionScope* scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    if (m_scope)
        connect(m_scope, &CollectionScope::hostChanged, this, &RecordChatsListState::followScopeHost);
    emit inputsChanged();
    followScopeHost();
}

// Runs both when the scope is replaced and when the scope reports another host, and tries to
// start, since the host may be the last input that was awaited.
void RecordChatsListState::followScopeHost()
{
    m_scopeHost = m_scope ? m_scope->host() : nullptr;
    maybeStart();
}

// The scope's host wins; the host set directly is used when there is no scope or its host is null.
CollectionFeatureHost* RecordChatsListState::host() const
{
    return m_scopeHost ? m_scopeHost.data() : m_host.data();
}

void RecordChatsListState::setHost(CollectionFeatureHost* host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit inputsChanged();
    maybeStart();
}

// Raising the generation makes a read still running for the earlier record drop its result.
// Clearing m_loaded makes the next read count as a first one, which empties the conversation
// cache. The rows are not cleared here; they stay until the new record's read replaces them.
void RecordChatsListState::setRecordUid(const QString& uid)
{
    if (m_recordUid == uid)
        return;
    m_recordUid = uid;
    ++m_recordGeneration;
    m_loaded = false;
    // Another record reveals its first linked message again.
    m_revealFirst = true;
    emit inputsChanged();
    maybeStart();
}

// Sections already in the cache are not read again when the mode is switched off and on. The
// rebuild follows at once: until a conversation has arrived, its section shows the linked messages
// alone.
void RecordChatsListState::setShowAll(bool showAll)
{
    if (m_showAll == showAll)
        return;
    m_showAll = showAll;
    emit inputsChanged();
    loadConversations();
    rebuild();
}

RecordChatsNavigator* RecordChatsListState::navigator() const
{
    return m_navigator;
}

// The rebuild hands the linked ids to the new navigator and refreshes the view keys, which data()
// takes from it.
void RecordChatsListState::setNavigator(RecordChatsNavigator* navigator)
{
    if (m_navigator == navigator)
        return;
    m_navigator = navigator;
    emit inputsChanged();
    rebuild();
}

// Points into the current host and is null without one. Fetch it again after a suspension or in a
// callback, because the host may have changed or gone by then.
const RecordChatsPorts* RecordChatsListState::ports() const
{
    const CollectionFeatureHost* h = host();
    return h ? &h->recordChatsPorts() : nullptr;
}

const RecordViewPorts* RecordChatsListState::viewPorts() const
{
    const CollectionFeatureHost* h = host();
    return h ? &h->recordViewPorts() : nullptr;
}

// Falls back to the key itself when the model is disposed or the host gives no texts, so callers
// get a usable string in those cases too.
QString RecordChatsListState::text(const QString& key, const QStringList& args) const
{
    if (m_disposed)
        return key;
    const RecordViewPorts* view = viewPorts();
    return view && view->text ? view->text(key, args) : key;
}

QString RecordChatsListState::t(const QString& key) const
{
    return text(key);
}

// Without a plural function the bare number is returned, for example "3".
QString RecordChatsListState::plural(const QString& key, int count) const
{
    const RecordChatsPorts* p = ports();
    return p && p->plural ? p->plural(key, count) : QString::number(count);
}

QString RecordChatsListState::positionText(int position, int count) const
{
    return text(QStringLiteral("collections.record_chats.attached_position"),
                {QString::number(position), QString::number(count)});
}

// A pending list that exists but is empty is still passed on as a pointer, which keeps "no chats
// pending" apart from "nothing pending" (null).
std::vector<RecordChat> RecordChatsListState::chatsOf(const Record& record) const
{
    const RecordChatsPorts* p = ports();
    const std::optional<std::vector<RecordChat>> pending =
        p && p->pendingChats ? p->pendingChats(record.uid()) : std::nullopt;
    return RecordReviewMode::chatsOf(record, pending ? &*pending : nullptr);
}

// The setters may be called in whatever order: this returns quietly until the record uid, the room
// lookup and the record read are present, and the call that completes them starts the work.
void RecordChatsListState::maybeStart()
{
    if (m_disposed || m_recordUid.isEmpty() || !ports() || !ports()->reads.fetchRoom || !viewPorts() ||
        !viewPorts()->visible)
        return;
    // Registered once; later calls only read again. The callback holds a QPointer because the
    // listener is kept outside this object and could be called after its destruction.
    if (!m_listening && viewPorts()->setCollectionListener) {
        m_listening = true;
        QPointer<RecordChatsListState> self(this);
        viewPorts()->setCollectionListener(m_listenerKey, [self] {
            if (self)
                async::detach(self->storeChanged(), "RecordChats store change");
        });
    }
    // The listener reports later changes, so the present state has to be read here.
    async::detach(storeChanged(), "RecordChats read");
}

// Reads the record and passes its links on if they changed. After the co_await the members are
// reached through self, because the model may have been destroyed while the coroutine was
// suspended.
Future<void> RecordChatsListState::storeChanged()
{
    const RecordViewPorts* view = viewPorts();
    if (m_disposed || !view || !view->visible)
        co_return;
    QPointer<RecordChatsListState> self(this);
    // Both are copied before suspending, since setRecordUid() may change the members while the
    // read runs.
    const unsigned generation = m_recordGeneration;
    const QString uid = m_recordUid;
    std::optional<Record> record;
    try {
        Future<std::optional<Record>> read = view->visible(uid);
        record = co_await read;
    } catch (...) {
        // What is shown stays.
        co_return;
    }
    // A record that is no longer found is treated like a failed read: the rows stay as they are.
    if (!self || self->m_disposed || self->m_recordGeneration != generation || !record)
        co_return;
    const RecordChatsPorts* p = self->ports();
    const bool pending = p && p->pendingChats && p->pendingChats(record->uid()).has_value();
    const bool inReview = RecordReviewMode::inReview(*record, pending);
    std::vector<RecordChat> chats = self->chatsOf(*record);
    // Taken before m_loaded is set, otherwise no read would count as the first.
    const bool first = !self->m_loaded;
    self->m_loaded = true;
    self->m_collectionUid = record->collectionUid();
    self->m_inReview = inReview;
    // sameChats() compares room and message ids in order, so a mere change of order resolves
    // again, while an edit to another part of the record does not.
    if (first || !RecordChatSections::sameChats(chats, self->m_chats)) {
        // A first read, or another record, starts over; a store change keeps the day reads.
        self->takeChats(std::move(chats), first);
    }
    // Sent even when the links are the same, because the collection uid or the review state may
    // have changed.
    emit self->chatsChanged();
}

// Stores the links and resolves them. With clearCache the sections go too, so a rebuild before the
// resolution ends yields no rows; without it the old sections stay on show and conversations
// already read are found again by their section key.
void RecordChatsListState::takeChats(std::vector<RecordChat> chats, bool clearCache)
{
    m_chats = std::move(chats);
    if (clearCache) {
        m_conversations.clear();
        // Conversation reads still running belong to the emptied cache; the new number stops them
        // from causing a rebuild.
        ++m_cacheGeneration;
        m_sections.reset();
    }
    resolve();
}

// Starts a lookup of rooms and messages for the present links. If several overlap, the last one
// started wins: an earlier one finds a newer generation and returns without touching sections or
// m_resolving.
void RecordChatsListState::resolve()
{
    const RecordChatsPorts* p = ports();
    if (!p)
        return;
    const unsigned generation = ++m_resolveGeneration;
    Future<std::vector<RecordChatSection>> task = RecordChatSections::resolveAll(p->reads, m_chats);
    // Lets settled() wait for the lookup; the completion below clears it.
    m_resolving = task;
    QPointer<RecordChatsListState> self(this);
    task.onComplete([self, task, generation] {
        if (!self || self->m_disposed || self->m_resolveGeneration != generation)
            return;
        self->m_resolving.reset();
        if (task.hasError()) {
            async::detach(task, "RecordChats resolve");
            return;
        }
        // Only a completed resolution replaces the shown sections.
        self->m_sections = task.result();
        // The conversations are requested before the rebuild, so that revealFirst(), called from
        // there, finds the running read and can wait for it.
        self->loadConversations();
        self->rebuild();
    });
}

// Starts a day read for the sections that have a room and no cache entry yet. A failed read keeps
// its entry, so it is not repeated until takeChats() clears the cache.
void RecordChatsListState::loadConversations()
{
    const RecordChatsPorts* p = ports();
    if (!m_showAll || !m_sections || !p)
        return;
    for (const RecordChatSection& section : *m_sections) {
        if (!section.room || m_conversations.contains(section.key))
            continue;
        auto conversation = std::make_shared<Conversation>();
        // Entered before the read starts, so that a further call finds the key and does not read
        // the same day twice.
        m_conversations.insert(section.key, conversation);
        ++m_conversationReads;
        Future<std::vector<chat::ChatEvent>> task = RecordChatSections::loadConversation(p->reads, section);
        conversation->task = task;
        QPointer<RecordChatsListState> self(this);
        const unsigned generation = m_cacheGeneration;
        task.onComplete([self, task, conversation, generation] {
            // The outcome is recorded whether or not the model still wants it; only the rebuild
            // depends on the model being alive and the cache being the same.
            conversation->done = true;
            if (task.hasError()) {
                conversation->failed = true;
                qCWarning(lcCollectionScreens) << "RecordChats: a conversation could not be read";
                async::detach(task, "RecordChats conversation");
            } else {
                conversation->messages = task.result();
            }
            if (self && !self->m_disposed && self->m_cacheGeneration == generation)
                self->rebuild();
        });
    }
}

// Makes the rows anew from the sections and the cached conversations. Everything is prepared in
// local variables first and then swapped in, so the view sees either the old rows or the new ones.
void RecordChatsListState::rebuild()
{
    if (m_disposed)
        return;
    std::vector<Row> rows;
    QHash<QString, QVariantMap> info;
    QStringList navigationIds;
    // Read once, so that the labels of one rebuild agree even if midnight passes meanwhile.
    const QDate today = QDate::currentDate();
    const QLocale locale;
    const auto textOf = [this](QString key) { return text(key); };
    const RecordChatsPorts* p = ports();
    // Asked at the first room, so that a panel without rooms reaches no chat session.
    std::shared_ptr<const chat::ChatModelContext> context;
    // Asks for the session context on first use and keeps it for the rest of this rebuild. An
    // unset function or a null answer is replaced by an empty context, so the returned reference
    // is valid.
    const auto sessionContext = [&context, p]() -> const chat::ChatModelContext& {
        if (!context && p && p->reads.modelContext)
            context = p->reads.modelContext();
        if (!context)
            context = std::make_shared<const chat::ChatModelContext>();
        return *context;
    };
    if (m_sections) {
        for (const RecordChatSection& section : *m_sections) {
            const std::vector<chat::ChatEvent> attached = section.attached();
            QVariantMap header;
            header.insert(QStringLiteral("hasRoom"), section.room.has_value());
            if (!section.room) {
                // A section without a room stands for a single link, so its first entry is the
                // link to describe.
                const RecordChat& link = section.entries.front().chat;
                Row card;
                card.kind = QStringLiteral("card");
                card.sectionKey = section.key;
                // Two different gaps are told apart: no member found gives the "unknown user" name
                // in the restricted text, while a member with an empty name gives the plain
                // "unavailable" text.
                const std::optional<QString> member = p && p->memberName ? p->memberName(link.teamMemberUid) : std::nullopt;
                const QString name = member ? *member : text(QStringLiteral("common.unknown_user"));
                card.cardTitle = name.isEmpty()
                                     ? text(QStringLiteral("collections.record_chats.unavailable"))
                                     : text(QStringLiteral("collections.record_chats.access_restricted"), {name});
                // This is the message's server time if the device holds the message without its
                // room, else the time the link was made. A time of 14:05 today gives the text for
                // today followed by ", 2:05 PM" in an English locale.
                const QDateTime created = section.entries.front().time();
                card.cardTime = RecordChatSections::formatDay(created.date(), today, locale, textOf) +
                                QStringLiteral(", ") + locale.toString(created.time(), QStringLiteral("h:mm AP"));
                card.sectionFirst = card.sectionLast = true;
                rows.push_back(std::move(card));
                info.insert(section.key, header);
                continue;
            }
            const chat::ChatRoom& room = *section.room;
            header.insert(QStringLiteral("roomId"), room.id());
            header.insert(QStringLiteral("roomName"), room.displayName());
            header.insert(QStringLiteral("dayLabel"), RecordChatSections::formatDay(section.day, today, locale, textOf));
            const std::optional<chat::MediaDownload> avatar = room.displayAvatarUri(sessionContext());
            header.insert(QStringLiteral("avatarUrl"), avatar ? avatar->url.toString() : QString());
            header.insert(QStringLiteral("avatarHeaders"), record_chats_list_state::homeserverHeaders(avatar, sessionContext()));
            // The first linked message is where openSection() opens the chat. It is empty when the
            // room is known but none of the linked messages was found.
            header.insert(QStringLiteral("eventId"), attached.empty() ? QString() : attached.front().id());
            info.insert(section.key, header);

            // The set marks which rows are linked; the list collects the same ids over the
            // sections in display order, which is the order the navigator receives.
            QSet<QString> attachedIds;
            for (const chat::ChatEvent& event : attached) {
                attachedIds.insert(event.id());
                navigationIds << event.id();
            }
            // Starts with the linked messages and moves to the conversation only if its read has
            // ended well, so a running or failed read still leaves the section filled.
            const std::vector<chat::ChatEvent>* messages = &attached;
            if (m_showAll) {
                const auto found = m_conversations.constFind(section.key);
                if (found != m_conversations.constEnd() && (*found)->done && !(*found)->failed)
                    messages = &(*found)->messages;
            }
            const std::vector<RecordChatSections::RowPlacement> placements =
                RecordChatSections::placeRows(*messages, attachedIds, m_showAll);
            for (std::size_t i = 0; i < messages->size(); ++i) {
                const chat::ChatEvent& event = (*messages)[i];
                Row row;
                row.kind = QStringLiteral("message");
                row.sectionKey = section.key;
                // The row keeps the full event, which copying and attaching use; only the copy
                // built for drawing below is stripped by bare().
                row.event = event;
                row.room = room;
                row.placement = placements[i];
                row.sectionFirst = i == 0;
                row.sectionLast = i + 1 == messages->size();
                // The context can be dereferenced here because the avatar lookup above has already
                // called sessionContext(), which fills it. Moving that lookup below this loop
                // would leave the pointer null.
                row.message = QVariant::fromValue(chatui::MessageItem::build(
                    chat::ChatTimelineItem::single(record_chats_list_state::bare(event)), room, context,
                    *m_chatTexts, context->currentUserId(),
                    row.placement.first, row.placement.last, {}, false));
                rows.push_back(std::move(row));
            }
        }
    }

    // Two lists have the same shape when kind, section and message id agree row by row. If three
    // rows merely change their linked marks, they are updated in place; a fourth row leads to a
    // reset. The size must be compared first, as std::equal with three iterators does not check
    // the second list's end.
    const bool sameShape = rows.size() == m_rows.size() &&
                           std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const Row& a, const Row& b) {
                               return a.kind == b.kind && a.sectionKey == b.sectionKey &&
                                      (a.event ? a.event->id() : QString()) == (b.event ? b.event->id() : QString());
                           });
    // An update in place keeps the selection, whose row numbers still mean the same messages.
    if (sameShape) {
        m_rows = std::move(rows);
        m_sectionInfo = std::move(info);
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(rows);
        m_sectionInfo = std::move(info);
        // Row numbers and reported text parts refer to the old rows, so they are dropped within
        // the reset, before the view reads the new ones.
        m_selectionAnchor = m_selectionFocus = -1;
        m_anchorPos = m_focusPos = -1;
        m_selectedParts.clear();
        endResetModel();
        emit selectionChanged();
    }
    // Comes after the swap, so that whatever reacts to the navigator already reads the new rows.
    if (m_navigator)
        m_navigator->attachIds(navigationIds);
    ++m_revision;
    emit rowsRebuilt();
    if (m_revealFirst && m_showAll && hasSections()) {
        // Cleared before the call, so that the rebuilds which follow as further conversations
        // arrive do not reveal again.
        m_revealFirst = false;
        revealFirst();
    }
}

// Moves the navigator to its first message once the first section with a room is ready to be
// drawn. It dereferences m_sections, so it must be called only when sections exist.
void RecordChatsListState::revealFirst()
{
    const auto first = std::find_if(m_sections->begin(), m_sections->end(),
                                    [](const RecordChatSection& s) { return s.room.has_value(); });
    if (first == m_sections->end())
        return;
    const QString key = first->key;
    QPointer<RecordChatsListState> self(this);
    const unsigned generation = m_recordGeneration;
    const auto step = [self, generation] {
        // After the frame that draws the conversation.
        QTimer::singleShot(0, self, [self, generation] {
            // Things may have changed before the timer fires: the record, the mode or the
            // navigator. A navigator that already stands on a message (position 0 or more) is left
            // there, so a choice made meanwhile is not overridden.
            if (!self || self->m_disposed || self->m_recordGeneration != generation || !self->m_showAll ||
                !self->m_navigator || self->m_navigator->position() >= 0)
                return;
            self->m_navigator->next();
        });
    };
    const std::shared_ptr<Conversation> conversation = m_conversations.value(key);
    // With no read to wait for, the step is scheduled right away; otherwise it is tied to the end
    // of the read, failed or not.
    if (!conversation || conversation->done || !conversation->task) {
        step();
        return;
    }
    conversation->task->onComplete([step] { step(); });
}

// The list is flat, so a valid parent has no children, as Qt expects of list models.
int RecordChatsListState::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Null outside the range, including the -1 of an invalid index. The pointer leads into m_rows and
// is valid only until the next rebuild.
const RecordChatsListState::Row* RecordChatsListState::rowAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? &m_rows[std::size_t(row)] : nullptr;
}

QVariant RecordChatsListState::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(index.row());
    if (!row)
        return {};
    const int at = index.row();
    switch (role) {
    case KindRole: return row->kind;
    case SectionKeyRole: return row->sectionKey;
    case MessageRole: return row->message;
    case EventIdRole: return row->event ? row->event->id() : QString();
    case LinkedRole: return row->placement.linked;
    case HighlightedRole: return row->placement.highlighted;
    case AttachableRole: return row->placement.attachable;
    case RecededRole: return row->placement.receded;
    case SpaceAboveRole: return row->placement.spaceAbove;
    case SectionFirstRole: return row->sectionFirst;
    case SectionLastRole: return row->sectionLast;
    case ViewKeyRole:
        // Only highlighted rows have a key with the navigator; the others give an empty string.
        return row->placement.highlighted && row->event && m_navigator ? m_navigator->keyFor(row->event->id())
                                                                        : QString();
    // Looked up by message id rather than by row number, so the mark stays with its message when
    // rows move.
    case BusyRole: return row->event && m_busy.contains(row->event->id());
    case SelectedRole:
        // The anchor may lie below the focus after selecting upwards, hence the minimum and
        // maximum.
        return m_selectionAnchor >= 0 && at >= std::min(m_selectionAnchor, m_selectionFocus) &&
               at <= std::max(m_selectionAnchor, m_selectionFocus);
    case SelectionRangeRole: return selectionRange(at);
    case CardTitleRole: return row->cardTitle;
    case CardTimeRole: return row->cardTime;
    default: return {};
    }
}

// View delegates bind to these names, so renaming one means changing the delegates as well.
QHash<int, QByteArray> RecordChatsListState::roleNames() const
{
    return {{KindRole, "kind"},
            {SectionKeyRole, "sectionKey"},
            {MessageRole, "message"},
            {EventIdRole, "eventId"},
            {LinkedRole, "linked"},
            {HighlightedRole, "highlighted"},
            {AttachableRole, "attachable"},
            {RecededRole, "receded"},
            {SpaceAboveRole, "spaceAbove"},
            {SectionFirstRole, "sectionFirst"},
            {SectionLastRole, "sectionLast"},
            {ViewKeyRole, "viewKey"},
            {BusyRole, "busy"},
            {SelectedRole, "selected"},
            {SelectionRangeRole, "selectionRange"},
            {CardTitleRole, "cardTitle"},
            {CardTimeRole, "cardTime"}};
}

QVariantMap RecordChatsListState::sectionInfo(const QString& sectionKey) const
{
    return m_sectionInfo.value(sectionKey);
}

// Builds a new tool for each call, for the open collection if there is one. The result is null
// when no collection can be found, in which case menuFor() offers no attaching and attachRow()
// does nothing.
std::shared_ptr<RecordChatAttach> RecordChatsListState::attachTool() const
{
    const RecordChatsPorts* p = ports();
    if (!p)
        return nullptr;
    if (m_scope && m_scope->state() && m_scope->state()->collectionValue())
        return std::make_shared<RecordChatAttach>(p->attach, *m_scope->state()->collectionValue(), m_recordUid);
    // Shown without its open collection: the collection of the record as the host caches it.
    const CollectionFeatureHost* h = host();
    if (!h || !h->scopePorts().collections)
        return nullptr;
    // m_collectionUid comes from the record's last successful read, so this fallback depends on
    // storeChanged() having run.
    for (const Collection& collection : h->scopePorts().collections())
        if (collection.uid() == m_collectionUid)
            return std::make_shared<RecordChatAttach>(p->attach, collection, m_recordUid);
    return nullptr;
}

// Entries for a message row; cards and row numbers out of range get an empty list. The action
// names given here are the ones choose() compares against.
QVariantList RecordChatsListState::menuFor(int index) const
{
    QVariantList entries;
    const Row* row = rowAt(index);
    if (!row || !row->event)
        return entries;
    const auto entry = [](QString action, QString label, QString icon, QString field = {}, QString reason = {}) {
        return QVariantMap{{QStringLiteral("action"), action},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("icon"), icon},
                           {QStringLiteral("fieldUid"), field},
                           {QStringLiteral("disabledReason"), reason}};
    };
    const std::shared_ptr<RecordChatAttach> tool = row->placement.attachable ? attachTool() : nullptr;
    if (tool && RecordChatAttach::typeOf(*row->event)) {
        const auto fields = tool->fieldsFor(*row->event);
        // The number of fitting fields decides: none gives one entry with a reason and no field
        // uid, one gives a single entry with the general label, and three give three entries
        // labelled with the field names.
        if (fields.empty()) {
            RecordChatAttachView view;
            view.text = [this](QString key, QStringList args) { return text(key, args); };
            entries << entry(QStringLiteral("attach"), text(QStringLiteral("collections.record_chats.attach_to_record")),
                             QStringLiteral("attach_file"), {}, RecordChatAttach::unsupportedReason(view, *row->event));
        } else if (fields.size() == 1) {
            entries << entry(QStringLiteral("attach"), text(QStringLiteral("collections.record_chats.attach_to_record")),
                             QStringLiteral("attach_file"), fields.front()->uid());
        } else {
            for (const auto& field : fields)
                entries << entry(QStringLiteral("attach"),
                                 text(QStringLiteral("collections.record_chats.attach_to_field"), {field->name()}),
                                 QStringLiteral("attach_file"), field->uid());
        }
    }
    entries << entry(QStringLiteral("copy"), text(QStringLiteral("chat.copy")), QStringLiteral("content_copy"));
    entries << entry(QStringLiteral("goToMessage"), text(QStringLiteral("collections.record_chats.go_to_message")),
                     QStringLiteral("open_in_new"));
    return entries;
}

// Carries out an entry of menuFor(). The row is looked up again by number, and an unknown action
// does nothing.
void RecordChatsListState::choose(int index, const QString& action, const QString& fieldUid)
{
    const Row* row = rowAt(index);
    if (m_disposed || !row || !row->event)
        return;
    const RecordChatsPorts* p = ports();
    if (action == QLatin1String("attach")) {
        attachRow(index, fieldUid);
    } else if (action == QLatin1String("goToMessage")) {
        openChat(row->event->roomId(), row->event->id());
    } else if (action == QLatin1String("copy")) {
        // A selection takes precedence over the row the menu was opened on; if it is empty or only
        // white space, that row's whole message is copied.
        QString copied = selectedText();
        if (copied.trimmed().isEmpty())
            copied = row->event->clipboardText();
        if (p && p->copyText)
            p->copyText(copied);
        if (p && p->showSuccess)
            p->showSuccess(text(QStringLiteral("chat.message_copied")));
    }
}

// Attaches the row's message to a field of the record. The conditions are tested again because the
// menu may have been opened before the rows changed, and a message whose attaching is still
// running is refused.
void RecordChatsListState::attachRow(int index, const QString& fieldUid)
{
    const Row* row = rowAt(index);
    const std::shared_ptr<RecordChatAttach> tool = row && row->placement.attachable ? attachTool() : nullptr;
    if (!tool || !row->event || m_busy.contains(row->event->id()))
        return;
    std::shared_ptr<const FileSchemaField> field;
    for (const auto& candidate : tool->fieldsFor(*row->event))
        if (candidate->uid() == fieldUid)
            field = candidate;
    // A uid that is not among the fitting fields ends here, such as the empty one of a menu entry
    // without a field.
    if (!field)
        return;
    // Copied because the rows may be rebuilt before the attaching ends, after which neither the
    // row pointer nor its number can be relied on.
    const QString eventId = row->event->id();
    m_busy.insert(eventId);
    emit dataChanged(this->index(index), this->index(index), {BusyRole});
    QPointer<RecordChatsListState> self(this);
    RecordChatAttachView view;
    view.shown = [self] { return self && !self->m_disposed; };
    view.text = [self](QString key, QStringList args) { return self ? self->text(key, args) : key; };
    view.showError = [self](QString message) {
        if (self && self->ports() && self->ports()->showError)
            self->ports()->showError(message);
    };
    // Asks the view a yes/no question and returns the pending answer. One question is open at a
    // time: an earlier unanswered one is completed with false, so its caller does not wait
    // forever.
    view.confirm = [self](QString title, QString message, QString confirmLabel) -> Future<bool> {
        if (!self)
            return Future<bool>::ready(false);
        if (self->m_confirm && !self->m_confirm->isCompleted())
            self->m_confirm->complete(false);
        self->m_confirm = std::make_shared<Completer<bool>>();
        // The future is taken before the signal, because a directly connected slot may answer at
        // once, and answerConfirm() then empties m_confirm.
        Future<bool> answer = self->m_confirm->future();
        emit self->confirmRequested(title, message, confirmLabel);
        return answer;
    };
    Future<bool> done = tool->attach(std::move(view), *row->event, field);
    // The captured tool is not used in the body; the capture keeps it alive until the attaching
    // has ended.
    done.onComplete([self, eventId, tool] {
        if (!self || self->m_disposed)
            return;
        self->m_busy.remove(eventId);
        // The message may have moved or disappeared meanwhile, so its rows are found by id.
        for (std::size_t i = 0; i < self->m_rows.size(); ++i)
            if (self->m_rows[i].event && self->m_rows[i].event->id() == eventId)
                emit self->dataChanged(self->index(int(i)), self->index(int(i)), {BusyRole});
    });
}

// An answer without an open question is ignored. The member is emptied before the completer runs,
// so code continuing from the answer can ask a new question without having it overwritten.
void RecordChatsListState::answerConfirm(bool confirmed)
{
    if (m_confirm && !m_confirm->isCompleted())
        std::exchange(m_confirm, nullptr)->complete(confirmed);
}

// A card's info holds just hasRoom = false, so nothing is opened for it.
void RecordChatsListState::openSection(const QString& sectionKey)
{
    const QVariantMap info = m_sectionInfo.value(sectionKey);
    if (info.value(QStringLiteral("hasRoom")).toBool())
        openChat(info.value(QStringLiteral("roomId")).toString(), info.value(QStringLiteral("eventId")).toString());
}

// Tells the host first and counts the use, then emits the signal; both host functions are
// optional, the signal is not.
void RecordChatsListState::openChat(const QString& roomId, const QString& eventId)
{
    const RecordChatsPorts* p = ports();
    if (p && p->chatOpened)
        p->chatOpened();
    if (const CollectionFeatureHost* h = host(); h && h->scopePorts().usage)
        h->scopePorts().usage->countCollection(CollectionUsageCount::sourceMessageOpened);
    emit openChatRequested(roomId, eventId);
}

// Positions of -1 mean whole rows.
void RecordChatsListState::select(int anchor, int focus)
{
    selectText(anchor, -1, focus, -1);
}

// Row numbers are clamped to the list: with 5 rows, 9 becomes 4 and -3 becomes -1. If either end
// is -1 or the list is empty, the whole selection is cleared. An unchanged selection returns early
// and emits nothing.
void RecordChatsListState::selectText(int anchor, int anchorPos, int focus, int focusPos)
{
    anchor = std::clamp(anchor, -1, int(m_rows.size()) - 1);
    focus = std::clamp(focus, -1, int(m_rows.size()) - 1);
    if (anchor < 0 || focus < 0)
        anchor = focus = -1;
    anchorPos = anchor < 0 ? -1 : std::max(anchorPos, -1);
    focusPos = focus < 0 ? -1 : std::max(focusPos, -1);
    if (anchor == m_selectionAnchor && focus == m_selectionFocus && anchorPos == m_anchorPos && focusPos == m_focusPos)
        return;
    m_selectionAnchor = anchor;
    m_selectionFocus = focus;
    m_anchorPos = anchorPos;
    m_focusPos = focusPos;
    // The whole list is reported, because rows that left the selection must be redrawn as well as
    // those that joined it.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole, SelectionRangeRole});
    emit selectionChanged();
}

// Gives the selected part of a row as {start, end}, where end -1 means up to the end of the text;
// an empty list means not selected. With the anchor at row 4, position 7 and the focus at row 2,
// position 3, row 2 gives {3, -1}, row 3 gives {0, -1} and row 4 gives {0, 7}.
QVariantList RecordChatsListState::selectionRange(int row) const
{
    if (m_selectionAnchor < 0 || !rowAt(row))
        return {};
    // The selection read top to bottom: from its first row's position to its last row's.
    const bool forward = m_selectionAnchor < m_selectionFocus ||
                         (m_selectionAnchor == m_selectionFocus && m_anchorPos <= m_focusPos);
    const int first = forward ? m_selectionAnchor : m_selectionFocus;
    const int last = forward ? m_selectionFocus : m_selectionAnchor;
    const int firstPos = forward ? m_anchorPos : m_focusPos;
    const int lastPos = forward ? m_focusPos : m_anchorPos;
    if (row < first || row > last)
        return {};
    // Within one row both positions are needed; if one is -1 the whole row counts. Anchor 9 and
    // focus 4 give {4, 9}, since the direction above has already put them in order.
    if (first == last)
        return firstPos >= 0 && lastPos >= 0 ? QVariantList{firstPos, lastPos} : QVariantList{0, -1};
    if (row == first)
        return {std::max(firstPos, 0), -1};
    if (row == last)
        return {0, lastPos};
    return {0, -1};
}

// Takes the text the view shows for a row's selected part. selectedText() uses it only while start
// and end still match the row's range, so a part left from an earlier selection is passed over.
void RecordChatsListState::setSelectedPart(int row, int start, int end, const QString& text)
{
    if (!rowAt(row))
        return;
    // The view's plain text ends paragraphs and lines with separators of its own.
    QString plain = text;
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    plain.replace(QChar::Nbsp, QLatin1Char(' '));
    m_selectedParts.insert(row, SelectedPart{start, end, plain});
}

void RecordChatsListState::clearSelection()
{
    select(-1, -1);
}

// Counts rows with both ends included, cards too: anchor 4 and focus 2 give 3.
int RecordChatsListState::selectedCount() const
{
    return m_selectionAnchor < 0 ? 0 : std::abs(m_selectionFocus - m_selectionAnchor) + 1;
}

// Collects the selected rows' texts by section, top to bottom. Rows "a" and "b" of one section and
// "c" of the next give three lines: "a", "b", "c". The row numbers are in range because
// selectText() clamps them and a reset clears them.
QString RecordChatsListState::selectedText() const
{
    if (m_selectionAnchor < 0)
        return {};
    const int from = std::min(m_selectionAnchor, m_selectionFocus);
    const int to = std::max(m_selectionAnchor, m_selectionFocus);
    QStringList sections;
    QStringList rowTexts;
    QString current;
    for (int i = from; i <= to; ++i) {
        const Row& row = m_rows[std::size_t(i)];
        // A new section key closes the section before it; the test for emptiness keeps the first
        // row from adding an empty section.
        if (row.sectionKey != current && !rowTexts.isEmpty()) {
            sections << RecordChatSections::sectionText(rowTexts);
            rowTexts.clear();
        }
        current = row.sectionKey;
        const QString whole = row.event ? row.event->clipboardText() : QString();
        const QVariantList range = selectionRange(i);
        const int start = range.value(0).toInt();
        const int end = range.value(1).toInt();
        if (start == 0 && end < 0) {
            rowTexts << whole;
        } else if (const auto part = m_selectedParts.constFind(i);
                   part != m_selectedParts.constEnd() && part->start == start && part->end == end) {
            rowTexts << part->text;
        } else {
            // No view reported this part: the message's own text at the same positions.
            rowTexts << whole.mid(start, end < 0 ? -1 : std::max(0, end - start));
        }
    }
    // The loop closes a section only when the next begins, so the last one is added here.
    sections << RecordChatSections::sectionText(rowTexts);
    return RecordChatSections::joinSections(sections);
}

// Unlike the menu's copy action, this has no message to fall back on: an empty selection leaves
// the clipboard alone and reports no success.
void RecordChatsListState::copySelection()
{
    const QString copied = selectedText();
    const RecordChatsPorts* p = ports();
    if (copied.isEmpty() || !p || !p->copyText)
        return;
    p->copyText(copied);
    if (p->showSuccess)
        p->showSuccess(text(QStringLiteral("chat.message_copied")));
}

// Cards are skipped, so a position in this list need not equal a row number.
QStringList RecordChatsListState::shownIds() const
{
    QStringList ids;
    for (const Row& row : m_rows)
        if (row.event)
            ids << row.event->id();
    return ids;
}

// Waits until the lookup of the links and the conversation reads have ended. The record read
// started by storeChanged() is not part of it. The limit of 50 rounds ends the wait when
// m_resolving stays set, as it does if the model is disposed during a lookup.
Future<void> RecordChatsListState::settled()
{
    QPointer<RecordChatsListState> self(this);
    for (int round = 0; round < 50 && self; ++round) {
        if (self->m_resolving) {
            Future<std::vector<RecordChatSection>> running = *self->m_resolving;
            try {
                co_await running;
            } catch (...) {
            }
            // Gives the completion callback a turn of the event loop, so that it can clear
            // m_resolving and start the conversation reads which the next round looks for.
            Future<void> turn = async::delay(std::chrono::milliseconds(0));
            co_await turn;
            continue;
        }
        bool waited = false;
        for (const auto& conversation : self->m_conversations)
            if (!conversation->done && conversation->task) {
                Future<std::vector<chat::ChatEvent>> running = *conversation->task;
                try {
                    co_await running;
                } catch (...) {
                }
                waited = true;
                // The map may have changed while suspended, so its iterator must not be advanced;
                // the next round starts the search afresh.
                break;
            }
        if (!waited)
            co_return;
        Future<void> turn = async::delay(std::chrono::milliseconds(0));
        co_await turn;
    }
}

// Ends the model's work; a second call does nothing, so it may be called before the destructor.
// The flag is set first, so that callbacks set off by the steps below already find the model
// disposed.
void RecordChatsListState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // An empty function under the same key takes the listener back.
    if (m_listening && viewPorts() && viewPorts()->setCollectionListener)
        viewPorts()->setCollectionListener(m_listenerKey, {});
    m_listening = false;
    // An attaching that waits for a confirmation gets false and can end instead of staying
    // suspended.
    answerConfirm(false);
    clearSelection();
}

} // namespace pellum::collection
