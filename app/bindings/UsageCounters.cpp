/*
 * Turns what the chat and collection screens report into counts in the analytics usage service.
 * Calls arrive through several screen interfaces, each with its own enum or plain counter names.
 * They are translated to the analytics keys and forwarded through m_usage, the one piece of state
 * here. That accessor is called afresh for each count, so no reference to a service is kept that a
 * sign-out could leave dangling. The chat windows get the same forwarding as a set of callbacks
 * built by windowUsage.
 */
#include "app/bindings/UsageCounters.h"

#include "core/logging/LogCategories.h"
#include "services/analytics/service/ChatUsageService.h"
#include "services/chat/models/ChatEvent.h"
#include "services/chat/models/ChatRoom.h"

namespace pellum::app {

namespace usage_counters_local {

using analytics::ChatUsageCount;
using analytics::CollectionUsageCount;

// The type of the argument picks the keyOf overload, so the count methods below read alike while
// each screen keeps its own enum. Inside this namespace the unqualified ChatUsageCount is the
// analytics one. A new screen counter needs a case here as well as a key there.
ChatUsageCount keyOf(chat::ChatUsageCount member)
{
    switch (member) {
    case chat::ChatUsageCount::chatLongPress: return ChatUsageCount::chatLongPress;
    case chat::ChatUsageCount::chatHeaderTap: return ChatUsageCount::chatHeaderTap;
    case chat::ChatUsageCount::searchPull: return ChatUsageCount::searchPull;
    case chat::ChatUsageCount::searchPullOpened: return ChatUsageCount::searchPullOpened;
    case chat::ChatUsageCount::searchButtonOpened: return ChatUsageCount::searchButtonOpened;
    case chat::ChatUsageCount::searchPullQuickClose: return ChatUsageCount::searchPullQuickClose;
    case chat::ChatUsageCount::searchPullRepeat: return ChatUsageCount::searchPullRepeat;
    case chat::ChatUsageCount::searchPullReleasedEarly: return ChatUsageCount::searchPullReleasedEarly;
    // The one pair in this switch whose names differ: the screens' unavailableMessageShown is
    // counted under the analytics key unavailableShown.
    case chat::ChatUsageCount::unavailableMessageShown: return ChatUsageCount::unavailableShown;
    case chat::ChatUsageCount::seenByOpened: return ChatUsageCount::seenByOpened;
    case chat::ChatUsageCount::mediaLoadFailed: return ChatUsageCount::mediaLoadFailed;
    case chat::ChatUsageCount::locationUnavailable: return ChatUsageCount::locationUnavailable;
    case chat::ChatUsageCount::fileOpened: return ChatUsageCount::fileOpened;
    case chat::ChatUsageCount::voiceNotePlayed: return ChatUsageCount::voiceNotePlayed;
    }
    // Reached only by a value that no case lists, since every case returns. With no default label
    // in the switch, a compiler that checks enum switches can still point out an enumerator left
    // without a case.
    return ChatUsageCount::chatOpen;
}

ChatUsageCount keyOf(chatui::ComposerUsageCount member)
{
    switch (member) {
    case chatui::ComposerUsageCount::editCancelled: return ChatUsageCount::editCancelled;
    case chatui::ComposerUsageCount::replyAbandoned: return ChatUsageCount::replyAbandoned;
    case chatui::ComposerUsageCount::aiDraftSent: return ChatUsageCount::aiDraftSent;
    case chatui::ComposerUsageCount::aiDraftSentEdited: return ChatUsageCount::aiDraftSentEdited;
    case chatui::ComposerUsageCount::edit: return ChatUsageCount::edit;
    case chatui::ComposerUsageCount::actionFailed: return ChatUsageCount::actionFailed;
    case chatui::ComposerUsageCount::retryTap: return ChatUsageCount::retryTap;
    case chatui::ComposerUsageCount::dragDrop: return ChatUsageCount::dragDrop;
    case chatui::ComposerUsageCount::attachmentRejected: return ChatUsageCount::attachmentRejected;
    case chatui::ComposerUsageCount::attachmentRemoved: return ChatUsageCount::attachmentRemoved;
    case chatui::ComposerUsageCount::voiceNoteBlocked: return ChatUsageCount::voiceNoteBlocked;
    case chatui::ComposerUsageCount::voiceNoteDiscarded: return ChatUsageCount::voiceNoteDiscarded;
    }
    return ChatUsageCount::actionFailed;
}

// Covers the counters the collection screens report by enum. The record view reports by name
// instead and goes through the count overload that takes strings, so recordOpenedDistinct has no
// case here.
CollectionUsageCount keyOf(collection::CollectionUsageCount member)
{
    switch (member) {
    case collection::CollectionUsageCount::pageChanged: return CollectionUsageCount::pageChanged;
    case collection::CollectionUsageCount::unreviewedFilterUsed: return CollectionUsageCount::unreviewedFilterUsed;
    case collection::CollectionUsageCount::layoutSwitched: return CollectionUsageCount::layoutSwitched;
    case collection::CollectionUsageCount::recordDeleted: return CollectionUsageCount::recordDeleted;
    case collection::CollectionUsageCount::recordDeleteCancelled: return CollectionUsageCount::recordDeleteCancelled;
    case collection::CollectionUsageCount::acceptAllCancelled: return CollectionUsageCount::acceptAllCancelled;
    case collection::CollectionUsageCount::sourceMessageOpened: return CollectionUsageCount::sourceMessageOpened;
    case collection::CollectionUsageCount::aiReadsInfoOpened: return CollectionUsageCount::aiReadsInfoOpened;
    case collection::CollectionUsageCount::declineUndone: return CollectionUsageCount::declineUndone;
    }
    return CollectionUsageCount::pageChanged;
}

// Reduces a room to the three facts the counters take: its id, whether it is a direct chat, and
// whether anything is unread. An unread count of 3 gives true, 0 gives false; the number itself is
// not passed on.
analytics::UsageRoom roomOf(const chat::ChatRoom& room)
{
    return {room.id(), room.isDm(), room.unreadCount() > 0};
}

//! The forwarded message's kind as the counters name it.
QString contentKind(chat::ChatContentType type)
{
    switch (type) {
    case chat::ChatContentType::image: return QStringLiteral("image");
    case chat::ChatContentType::video: return QStringLiteral("video");
    case chat::ChatContentType::audio: return QStringLiteral("audio");
    case chat::ChatContentType::file: return QStringLiteral("file");
    // Any type besides the four above, including one added later, is counted as text.
    default: return QStringLiteral("text");
    }
}

} // namespace usage_counters_local

// The accessor is only stored here and first called when something is counted, so no usage service
// has to exist yet at construction. An empty function is accepted too, but the first count would
// then throw std::bad_function_call.
UsageCounters::UsageCounters(std::function<analytics::ChatUsageService&()> usage) : m_usage(std::move(usage)) {}

void UsageCounters::count(chat::ChatUsageCount member, int by)
{
    m_usage().count(usage_counters_local::keyOf(member), by);
}

void UsageCounters::openingChat(const QString& source)
{
    m_usage().openingChat(source);
}

void UsageCounters::searchOpened(bool fromPull)
{
    m_usage().searchOpened(fromPull);
}

void UsageCounters::searchClosed()
{
    m_usage().searchClosed();
}

void UsageCounters::searchPulled(bool opened)
{
    m_usage().searchPulled(opened);
}

void UsageCounters::searchTyped()
{
    m_usage().searchTyped();
}

void UsageCounters::searchResultOpened()
{
    m_usage().searchResultOpened();
}

void UsageCounters::count(chatui::ComposerUsageCount member, int by)
{
    m_usage().count(usage_counters_local::keyOf(member), by);
}

// Packs the composer's loose arguments into the service's room and Sent structures. The last room
// field, which roomOf fills from the unread count, is fixed to false because this call brings no
// unread state.
void UsageCounters::messagesSent(const QString& roomId, bool directChat, const QString& kind, int count, bool isReply,
                                 bool hasMention, bool hasLinkPreview)
{
    analytics::ChatUsageService::Sent sent;
    sent.count = count;
    sent.isReply = isReply;
    sent.hasMention = hasMention;
    sent.hasLinkPreview = hasLinkPreview;
    m_usage().messagesSent(analytics::UsageRoom{roomId, directChat, false}, kind, sent);
}

void UsageCounters::voiceSend(std::chrono::milliseconds duration, const QString& mimeType, bool ok,
                              const QString& errorType, const QString&)
{
    // The composer signals "no error" with an empty string, while the service takes an absent
    // optional, so the empty text is converted here. The unnamed last parameter, the platform, is
    // not forwarded.
    m_usage().voiceSend(duration, mimeType, ok, errorType.isEmpty() ? std::nullopt : std::optional<QString>(errorType));
}

void UsageCounters::countCollection(collection::CollectionUsageCount member)
{
    m_usage().countCollection(usage_counters_local::keyOf(member));
}

// Same key translation as countCollection, with the caller's step as the amount instead of the
// service's default.
void UsageCounters::countCollectionBy(collection::CollectionUsageCount member, int step)
{
    m_usage().countCollection(usage_counters_local::keyOf(member), step);
}

void UsageCounters::filterChanged(const QString& fieldUid, bool added)
{
    m_usage().filterChanged(fieldUid, added);
}

void UsageCounters::collectionSearched(int totalCount)
{
    m_usage().collectionSearched(totalCount);
}

void UsageCounters::collectionOpened(const QString& collectionUid)
{
    m_usage().collectionOpened(collectionUid);
}

void UsageCounters::openingCollection(const QString& source)
{
    m_usage().openingCollection(source);
}

// Names come in as free text here, so an unknown one is possible: it is logged at debug level and
// nothing is counted.
void UsageCounters::count(const QString& name, const QString& detail)
{
    const std::optional<analytics::CollectionUsageCount> member = analytics::collectionUsageCountNamed(name);
    if (!member) {
        qCDebug(lcCollectionScreens).noquote() << "usage: not a counter:" << name;
        return;
    }
    // Only the distinct count needs to know which record was opened, so detail goes along with an
    // amount of 1. For every other name detail is dropped.
    if (*member == analytics::CollectionUsageCount::recordOpenedDistinct)
        m_usage().countCollection(*member, 1, detail);
    else
        m_usage().countCollection(*member);
}

// Each callback captures its own copy of the accessor rather than this, so the returned object
// stays usable after the UsageCounters is gone, as long as what the accessor reaches still exists.
chatui::ChatWindowUsage UsageCounters::windowUsage()
{
    using namespace usage_counters_local;
    chatui::ChatWindowUsage window;
    window.count = [usage = m_usage](const QString& counter) {
        // The hover actions' ask counts with the menu's.
        const QString name = counter == QLatin1String("askAiMessage") ? QStringLiteral("askAi") : counter;
        // The lookup uses the mapped name, so "askAiMessage" and "askAi" add to one counter. The
        // log line below prints the name as the window sent it, which makes a misspelt counter
        // easy to find.
        if (const std::optional<ChatUsageCount> member = analytics::chatUsageCountNamed(name))
            usage().count(*member);
        else
            qCDebug(lcChatScreens).noquote() << "CHAT WINDOW: not a counter:" << counter;
    };
    // The room is reduced by roomOf when the callback runs, so the unread flag is the one at the
    // moment of opening. Closing needs only the room's id.
    window.chatOpened = [usage = m_usage](const chat::ChatRoom& room) { usage().chatOpened(roomOf(room)); };
    window.chatClosed = [usage = m_usage](const QString& roomId) { usage().chatClosed(roomId); };
    window.messageForwarded = [usage = m_usage](const chat::ChatRoom& room, const chat::ChatEvent& event) {
        usage().messageForwarded(roomOf(room), contentKind(event.contentType()));
    };
    return window;
}

} // namespace pellum::app
