#pragma once

#include "services/chat/models/ChatRoom.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::search {

//! Where a search looks: everything, the chats, or the collections and their records.
enum class GlobalSearchScope { all, chat, collections };

//! What a result is. A common group is a group room that matched through one of its
//! members (a group shared with the person searched for).
enum class GlobalSearchKind { chat, commonGroup, message, collection, record };

//! \brief One result of the global search.
struct GlobalSearchResult
{
    GlobalSearchKind kind = GlobalSearchKind::chat;
    //! The room's name, the collection's name or the record's reference.
    QString title;
    //! An excerpt or a detail; "" when none.
    QString subtitle;
    //! Full-text rank, lower is better; 0.0 without one.
    double score = 0.0;
    //! The room of a chat, common-group or message result, when it is visible.
    std::optional<chat::ChatRoom> room;
    std::optional<QString> eventId;
    std::optional<QString> collectionId;
    std::optional<QString> recordId;
    //! A record result whose record is not reviewed yet.
    bool unreviewed = false;

    //! The order of the scope "all": direct chats, other chats, collections, records,
    //! common groups, messages.
    int allPriority() const;
    //! The sections of a narrowed scope: chats and collections, then common groups and
    //! records, then messages.
    int sectionOrder() const;
};

//! \a results sorted for \a scope: by allPriority for all, by sectionOrder otherwise; equal
//! keys best score first, the order of the answers kept among equals.
void rankResults(std::vector<GlobalSearchResult>& results, GlobalSearchScope scope);

} // namespace pellum::search
