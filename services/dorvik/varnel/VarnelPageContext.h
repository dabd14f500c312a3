#pragma once

#include "core/async/Future.h"
#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/varnel/VarnelPage.h"
#include "services/dorvik/varnel/VarnelTool.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace pellum::collection {
struct CollectionEnvironment;
}

namespace pellum::dorvik {
class RecordSearch;
}

namespace pellum::dorvik::varnel {

//! \brief What the page context reaches of the controller and its neighbours.
struct VarnelPageContextPorts
{
    //! The controller's current conversation (also before it is active); required.
    std::function<ConversationPtr()> conversation;
    //! The wire names of the tools the current conversation offers; required.
    std::function<VarnelOffered()> offered;
    //! Tells the screens at once; required.
    std::function<void()> notify;
    //! What the page notices write the open collection's filters with; required.
    std::shared_ptr<const collection::CollectionEnvironment> collectionEnvironment;
    //! The chat service's room of an id (none when unknown). Unset: no room is known.
    std::function<Future<std::optional<chat::ChatRoom>>(const QString& roomId)> fetchRoom;
    //! The name of the collection of an id, none when there is none. Unset: none.
    std::function<std::optional<QString>(const QString& collectionId)> collectionName;
    //! The record of a uid in any collection, rendered for the model. Unset: none.
    std::function<Future<std::optional<VarnelOpenRecord>>(const QString& recordUid)> recordOfUid;
};

//! \brief The page beside the assistant: which chat, collection or record the user has open,
//! the open collection screens, the notice that tells the model of a change of page, the
//! clear_filters tool and showing a record search on the user's screen.
//!
//! Part of its controller; everything runs on the UI thread. The page stays across new
//! conversations; the notice given belongs to one and is reset with it.
class VarnelPageContext final : public QObject
{
    Q_OBJECT

public:
    //! The page beside the assistant.
    struct State
    {
        std::optional<VarnelPage> openPage;
        std::optional<QString> openRoomId;
        std::optional<chat::ChatRoom> openRoom;
        std::optional<VarnelOpenRecord> openRecord;
        std::map<QString, VarnelCollectionViewPtr> collectionViews;
        std::shared_ptr<std::function<void(const RecordSearch&)>> searchOpener;
        //! The message of the last page notice given in this conversation, and its text.
        std::shared_ptr<VarnelRoomContextMessage> pageNotice;
        std::optional<QString> pageNoticeText;
    };

    //! Throws ArgumentError when a required port is unset.
    explicit VarnelPageContext(VarnelPageContextPorts ports, QObject* parent = nullptr);
    ~VarnelPageContext() override;

    const State& state() const { return m_state; }
    //! A new conversation: no page notice was given in it yet.
    void resetConversation();

    Future<void> setOpenPage(std::optional<VarnelPage> page);
    void clearOpenPage(const VarnelPage& page);
    VarnelCollectionViewPtr attachCollectionView(const QString& collectionId, VarnelCollectionViewPtr view);
    void detachCollectionView(const QString& collectionId, const VarnelCollectionViewPtr& view);
    void setSearchOpener(std::shared_ptr<std::function<void(const RecordSearch&)>> opener);
    void detachSearchOpener(const std::shared_ptr<std::function<void(const RecordSearch&)>>& opener);
    //! The usable view of an open collection, else null.
    VarnelCollectionViewPtr viewOf(const QString& collectionId) const;
    //! The notice of \a page for the model.
    Future<std::string> pageNotice(VarnelPage page);
    //! Adds a page notice when the page changed since the last one (or that one was folded).
    Future<void> announcePageIfChanged();
    DorvikLlmTool clearFiltersTool();
    //! Shows \a search on the user's screen; answers what happened, for the model.
    Future<std::string> showSearch(const RecordSearch& search);

private:
    Future<void> resolveOpenRecord();

    VarnelPageContextPorts m_ports;
    State m_state;
};

} // namespace pellum::dorvik::varnel
