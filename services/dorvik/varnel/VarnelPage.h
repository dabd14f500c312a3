#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatRoom.h"
#include "services/collection/models/FieldValue.h"
#include "services/dorvik/varnel/VarnelPrompt.h"

#include <QtCore/QString>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief The page the assistant is shown beside: a chat, the list of collections, or one
//! collection with perhaps one record open. A value.
struct VarnelPage
{
    enum class Kind { chat, collections, collection };
    Kind kind = Kind::collections;
    //! The chat of a chat page.
    QString roomId;
    //! The collection of a collection page and its open record.
    QString collectionId;
    std::optional<QString> recordId;

    static VarnelPage chat(QString roomId) { return {Kind::chat, std::move(roomId), {}, std::nullopt}; }
    static VarnelPage collections() { return {}; }
    static VarnelPage collection(QString collectionId, std::optional<QString> recordId = std::nullopt)
    {
        return {Kind::collection, {}, std::move(collectionId), std::move(recordId)};
    }

    //! The page of an app location: "/home/chat/<room>" a chat, "/home/collections" the
    //! collections, "/home/collections/<id>" that collection with the record of its
    //! "recordId" query; none for any other location. Path parts are percent-decoded.
    static std::optional<VarnelPage> at(const QString& location);

    bool operator==(const VarnelPage& other) const;
    bool operator!=(const VarnelPage& other) const { return !(*this == other); }
};

//! \brief The open collection screen's scope state as the assistant reads and steers it.
class VarnelCollectionView
{
public:
    virtual ~VarnelCollectionView() = default;
    //! Still mounted and its collection loaded.
    virtual bool usable() const = 0;
    virtual int totalCount() const = 0;
    //! Its field filters, the drafts filter left out.
    virtual std::vector<collection::FieldValuePtr> fieldFilters() const = 0;
    virtual QString searchText() const = 0;
    //! true: only drafts waiting to be checked show; false: they are hidden; none: no such
    //! filter.
    virtual std::optional<bool> draftsFilter() const = 0;
    //! Replaces the field filters (the drafts filter stays) and the search text, goes to the
    //! first page and reloads.
    virtual Future<void> replaceFilters(std::vector<collection::FieldValuePtr> filters, QString searchText) = 0;
};
using VarnelCollectionViewPtr = std::shared_ptr<VarnelCollectionView>;

//! The open record as the page notice shows it.
struct VarnelOpenRecord
{
    QString uid;
    QString collectionId;
    //! The record as the model reads it.
    std::string rendered;
};

//! \a text escaped for an attribute value or the text of one of the app's tags: "&", "<",
//! ">" and the double quote as entities, so that outside text can neither close the
//! attribute nor open or close a tag.
std::string varnelEscapeAttribute(const std::string& text);

//! \brief A user-role message carrying a page notice; the transcript shows it as nothing.
class VarnelRoomContextMessage : public VarnelSystemEventMessage
{
public:
    explicit VarnelRoomContextMessage(std::string text);
};

//! \brief The notice naming the chats attached as context of the message that follows.
class VarnelContextRoomsMessage final : public VarnelRoomContextMessage
{
public:
    VarnelContextRoomsMessage(std::vector<chat::ChatRoom> rooms, const VarnelOffered& offered);
    const std::vector<chat::ChatRoom>& rooms() const { return m_rooms; }

private:
    std::vector<chat::ChatRoom> m_rooms;
};

//! The notice of \a rooms attached as context, each name and id escaped; it points to the
//! chat tools when \a offered holds them.
std::string varnelContextRoomsNotice(const std::vector<chat::ChatRoom>& rooms, const VarnelOffered& offered);

//! The notice of a chat page of \a roomId; \a roomName when the open room is known. It
//! points to the chat tools when \a offered holds them.
std::string varnelChatPageNotice(const QString& roomId, const std::optional<QString>& roomName,
                                 const VarnelOffered& offered);
//! The notice of the list of collections.
std::string varnelCollectionsPageNotice();
//! The notice after the page was closed, naming only tools among \a offered.
std::string varnelClosedPageNotice(const VarnelOffered& offered);

} // namespace pellum::dorvik::varnel
