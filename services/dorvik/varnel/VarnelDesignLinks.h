#pragma once

#include "services/chat/models/ChatRoom.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelTurn.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

class VarnelEdits;
class VarnelReadPath;
class VarnelSetupFlow;

//! \brief What the design helper reaches of the assistant controller and its other parts.
struct VarnelDesignLinks
{
    //! The assistant's conversation while the controller is active, else none.
    std::function<ConversationPtr()> conversation;
    //! The run that goes, none without one.
    std::function<VarnelRunPtr()> run;
    //! The progress line the panel shows, none without one.
    std::function<std::optional<QString>()> progressText;
    //! Sets the progress line (none clears it) and notifies at once.
    std::function<void(std::optional<QString> text)> showProgress;
    //! Makes \a question the card the model waits on under \a toolCallId; answers the text
    //! the call gives meanwhile.
    std::function<std::string(const std::string& toolCallId, VarnelQuestionPtr question, const ConversationPtr& conversation)>
        ask;
    //! The exchanges recorded under a question's tool call id.
    std::function<std::vector<VarnelExchange>(const std::string& toolCallId)> exchangesOf;
    //! The set-up choices shown on the card of a plan; null when it has none.
    std::function<VarnelSetupPtr(const QString& planId)> planSetup;
    //! Shows set-up choices on the card of a plan, in place of any earlier ones.
    std::function<void(const QString& planId, VarnelSetupPtr setup)> setPlanSetup;
    //! Whether collections can be set up to read chats here.
    std::function<bool()> offersSetup;
    //! The model knows the schema of a collection (one it created).
    std::function<void(const QString& collectionUid)> noteInspected;
    //! The chats attached as context of the next message.
    std::function<std::vector<chat::ChatRoom>()> contextRooms;
    //! The questions the user wrote to instead of answering, newest last.
    std::function<std::vector<VarnelHeardQuestion>()> heard;
    //! Takes off the parked list the questions \a which picks.
    std::function<void(const std::function<bool(const VarnelHeardQuestion&)>& which)> dropHeard;
    //! The read of whole chats into collections, shared with read_chats; null when the
    //! controller has none.
    std::shared_ptr<VarnelReadPath> readPath;
    //! The controller's parts the helper builds on; they live as long as the controller.
    VarnelEdits* edits = nullptr;
    VarnelSetupFlow* setupFlow = nullptr;
};

} // namespace pellum::dorvik::varnel
