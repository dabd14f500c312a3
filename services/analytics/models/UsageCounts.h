#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace pellum::analytics {

//! \brief The per-day chat counters, in the order of the daily chat summary's properties.
//! Each member's key is the member's name in lower snake case with "_count" after it
//! ("search_pull_quick_close_count" for `searchPullQuickClose`), except the opening sources
//! ("chat_opened_from_list_count" for `openedFromList`).
enum class ChatUsageCount {
    chatOpen,
    chatOpenedDistinct,
    dmOpenedDistinct,
    groupOpenedDistinct,
    unreadChatOpened,
    openedFromList,
    openedFromSearch,
    openedFromNewChat,
    openedFromRecord,
    openedFromOther,
    olderHistoryLoad,
    historyWaitShown,
    mediaViewed,
    voiceNotePlayed,
    fileOpened,
    replyJump,
    messageSent,
    textSent,
    photoVideoSent,
    fileSent,
    voiceNoteSent,
    replySent,
    mentionSent,
    linkPreviewSent,
    forward,
    chatMessagedDistinct,
    dmMessagedDistinct,
    groupMessagedDistinct,
    dragDrop,
    cameraUsed,
    reactionAdded,
    reactionRemoved,
    edit,
    deleteMessage, //!< "delete_count" (a keyword in C++)
    quickDelete,
    copy,
    save,
    seenByOpened,
    select,
    askAi,
    askAiMedia,
    replyAbandoned,
    voiceNoteDiscarded,
    voiceNoteBlocked,
    attachmentRemoved,
    attachmentRejected,
    editCancelled,
    searchButtonOpened,
    searchPull,
    searchPullReleasedEarly,
    searchPullOpened,
    searchPullTyped,
    searchPullResultOpened,
    searchPullQuickClose,
    searchPullRepeat,
    searchTyped,
    searchResultOpened,
    sendFailedUpload,
    sendFailedServer,
    sendFailedBridge,
    retryTap,
    autoResent,
    delivered,
    unavailableShown,
    mediaLoadFailed,
    locationUnavailable,
    actionFailed,
    aiDraftSent,
    aiDraftSentEdited,
    chatHeaderTap,
    chatLongPress,
};

//! \brief The per-day collection counters, in the order of the daily collection summary's
//! properties; keys as for ChatUsageCount, except the opening sources
//! ("collection_opened_from_sidebar_count" for `openedFromSidebar`) and the searches
//! ("collection_search_count" for `search`).
enum class CollectionUsageCount {
    collectionOpen,
    collectionOpenedDistinct,
    openedFromSidebar,
    openedFromList,
    openedFromSearch,
    openedFromAskAi,
    openedFromNotification,
    openedFromSettings,
    openedFromOther,
    recordOpen,
    recordOpenedDistinct,
    recordCreated,
    recordAddAbandoned,
    recordEdit,
    recordDeleted,
    recordDeleteCancelled,
    search,
    searchNoResults,
    searchRefined,
    filterAdded,
    filterRemoved,
    filterRemovedQuick,
    layoutSwitched,
    pageChanged,
    draftOpened,
    draftEdit,
    draftLeftUndecided,
    declineUndone,
    sourcesOpened,
    sourceMessageOpened,
    unreviewedFilterUsed,
    acceptAllCancelled,
    declineAllCancelled,
    recordCopied,
    sharePickerClosedUnsent,
    aiReadsInfoOpened,
};

//! The send timings kept as samples: "sent_ms" and "delivered_ms".
enum class ChatUsageTiming { sent, delivered };

inline constexpr std::size_t kChatUsageCountCount = 71;
inline constexpr std::size_t kCollectionUsageCountCount = 36;

//! The key the value is stored and sent under.
const QString& key(ChatUsageCount count);
const QString& key(CollectionUsageCount count);
const QString& key(ChatUsageTiming timing);

//! Every chat key, in list order.
const std::array<QString, kChatUsageCountCount>& chatUsageKeys();
//! Every collection key, in list order.
const std::array<QString, kCollectionUsageCountCount>& collectionUsageKeys();
//! Whether \a key is one of the collection keys; every other key counts as a chat key.
bool isCollectionUsageKey(QStringView key);
//! The counter whose key is \a name in lower snake case with "_count" after it
//! ("olderHistoryLoad", "recordOpen"); none for any other name.
std::optional<ChatUsageCount> chatUsageCountNamed(QStringView name);
std::optional<CollectionUsageCount> collectionUsageCountNamed(QStringView name);

} // namespace pellum::analytics
