#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief The design conversation's research of chats, as check_setup reads it.
class VarnelSetupResearch
{
public:
    virtual ~VarnelSetupResearch() = default;
    //! The room ids of chat handles ("c2"), and the handles it does not know.
    virtual std::pair<QStringList, QStringList> roomsOf(const QStringList& handles) const = 0;
    //! What a proposed setup would cover, in lines for the model; \a look in the model's order.
    virtual Future<QString> setupReport(QString chats, int catchUp, QStringList rooms, QStringList look, QString name,
                                        QStringList readFor, QStringList seenIn) const = 0;
};

//! \brief What the set-up flow reads of and writes to a design conversation.
class VarnelSetupDesign
{
public:
    virtual ~VarnelSetupDesign() = default;
    //! The collections the design created so far, in order.
    virtual std::vector<collection::Collection> createdCollections() const = 0;
    virtual std::map<VarnelSetupPart, QString> intros() const = 0;
    //! The proposal per created collection uid.
    virtual std::map<QString, VarnelSetupPreset> presets() const = 0;
    //! The rooms the design was limited to; empty when it was not.
    virtual QStringList allowedRooms() const = 0;
    virtual VarnelSetupPtr setup() const = 0;
    virtual void setSetup(VarnelSetupPtr setup) = 0;
    //! Null while the design has no research.
    virtual const VarnelSetupResearch* research() const = 0;
    //! Hands what the user wrote back to the design conversation; \a card is the step card
    //! they wrote to, \a showAgain shows that step again.
    virtual Future<VarnelNext> backToPlan(QString text, VarnelQuestionPtr card, VarnelMoveOperation showAgain) = 0;
};
using VarnelSetupDesignPtr = std::shared_ptr<VarnelSetupDesign>;

//! \brief What the set-up flow reaches of the chat, extraction and fill services. The flow
//! is offered (set_keep_up_to_date, set_file_reading) only with `saveAgent` set.
struct VarnelSetupPorts
{
    //! The visible chats' room ids in chat-list order: one-to-one chats with \a direct, else
    //! group chats.
    std::function<Future<std::vector<QString>>(bool direct)> visibleRoomIds;
    //! The extraction service's current agent; none without one.
    std::function<std::optional<extraction::ExtractionAgent>()> agent;
    //! The current workspace's uid; none without one.
    std::function<std::optional<QString>()> organisation;
    //! The signed-in backend user's id; none without one.
    std::function<std::optional<QString>()> backendUser;
    //! The display names of the visible rooms among \a roomIds.
    std::function<Future<std::map<QString, QString>>(QSet<QString> roomIds)> roomNames;
    //! The room ids whose chat matches \a query, best first (the chat service's room
    //! search). Unset: no chat is found by name.
    std::function<Future<std::vector<QString>>(QString query)> searchRooms;
    //! Stores a collection with a new media policy.
    std::function<Future<void>(collection::Collection collection)> updateCollection;
    //! The extraction service's save of the autopilot settings.
    std::function<Future<extraction::ExtractionAgent>(extraction::ExtractionAgent agent)> saveAgent;
    //! Hands one first read to the fill queue: started now, queued behind a running fill,
    //! or nothing to read. Raises extraction::ExtractionStartException when the server
    //! cannot be reached. Unset: Start saves the choices and reads nothing.
    std::function<Future<extraction::ExtractionFillStart>(extraction::ExtractionFillRequest request)> beginFill;
    //! Whether the app can reach the server. Unset: always.
    std::function<bool()> online;
    //! Adds collections to the fill offer, or takes them out of it. Unset: nothing.
    std::function<Future<void>(QStringList uids)> offerLater;
    std::function<Future<void>(QStringList uids)> offerTaken;
    //! The time the set-up edits set. Unset: the system clock.
    extraction::WallClock now;
};

} // namespace pellum::dorvik::varnel
