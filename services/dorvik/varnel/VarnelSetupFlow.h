#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/varnel/VarnelSetupPorts.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::dorvik {
class AiAnalyticsSink;
}

namespace pellum::dorvik::varnel {

class VarnelSetupResearch;

//! \brief What the set-up flow reaches of the controller and its neighbours.
struct VarnelSetupFlowPorts
{
    //! The chats, extraction and fills behind setting up how collections read chats.
    VarnelSetupPorts setup;
    //! The workspace's collections in the service's order. Unset: none.
    std::function<std::vector<collection::Collection>()> collections;
    //! The controller's current conversation; required.
    std::function<ConversationPtr()> conversation;
    //! Sets the progress line of the run that goes (none clears it) and notifies at once;
    //! required.
    std::function<void(std::optional<QString> text)> showProgress;
    //! Makes \a question the card the model waits on under \a toolCallId and answers the
    //! text the call gives meanwhile; required.
    std::function<std::string(const std::string& toolCallId, VarnelQuestionPtr question, const ConversationPtr& conversation)>
        ask;
    //! The cards the user wrote to that wait to be settled, oldest first; required.
    std::function<const std::vector<VarnelHeardQuestion>&()> heard;
    //! Drops the cards the user wrote to that \a which picks; required.
    std::function<void(const std::function<bool(const VarnelHeardQuestion&)>& which)> dropHeard;
    //! Once the read of \a collections that waits in the queue starts (or cannot), tells
    //! \a conversation so; required.
    std::function<void(ConversationPtr conversation, std::vector<collection::Collection> collections,
                       Future<extraction::ExtractionFillStart> queued)>
        noteQueuedRead;
    //! The workspace's collection names joined by ", ", or "none"; required.
    std::function<QString()> collectionNamesLine;
    //! Where "records_offer_answered" goes. Unset: nothing is recorded.
    std::shared_ptr<AiAnalyticsSink> analytics;
    //! A text of the text table by key. Unset: the key itself.
    std::function<QString(const QString& key)> text;
};

//! \brief Setting up how collections read chats: the drafts of a first read and of a change
//! of settings, the step and change cards and what the model is told when the user writes
//! to them, the set_keep_up_to_date, set_file_reading, answer_step and check_setup tools,
//! the save, and the first reads of a settled setup.
//!
//! Part of its controller; everything runs on the UI thread.
class VarnelSetupFlow final : public QObject
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelSetupFlow(VarnelSetupFlowPorts ports, QObject* parent = nullptr);
    ~VarnelSetupFlow() override;

    //! The parked step and what the user wrote to it.
    using ParkedSetup = std::pair<VarnelHeard, VarnelSetupStepPtr>;
    //! A draft of \a collections' settings as they stand, with a watch for each.
    Future<VarnelSetupPtr> newSetup(std::vector<collection::Collection> collections, bool fills = false,
                                    QSet<QString> fresh = {}, std::map<VarnelSetupPart, QString> intros = {});
    //! A first-read draft with the design's presets applied.
    Future<VarnelSetupPtr> fillSetup(std::vector<collection::Collection> collections, QSet<QString> fresh,
                                     std::map<VarnelSetupPart, QString> intros,
                                     std::map<QString, VarnelSetupPreset> presets, QStringList allowedRooms);
    //! The draft of every collection \a design created, carrying the earlier draft's and the
    //! plan card's choices.
    Future<VarnelSetupPtr> designSetup(VarnelSetupDesignPtr design, VarnelSetupPtr planCard);
    VarnelSetupStepPtr firstStep(VarnelSetupPtr setup, std::optional<QString> reply = std::nullopt);
    //! The set-up step card of every collection \a design created, with \a lead above it and
    //! the choices the user made on the plan's card (\a planCard, may be null); none while
    //! setting up is not offered.
    Future<std::optional<VarnelNext>> setupAfterDesign(VarnelSetupDesignPtr design, QString lead,
                                                       VarnelSetupPtr planCard = nullptr);
    VarnelQuestionPtr stepQuestion(VarnelSetupStepPtr step, VarnelSetupDesignPtr design, QString lead);
    Future<VarnelNext> answerSetupStep(VarnelSetupStepPtr step, VarnelReply reply, VarnelSetupDesignPtr design,
                                       QString lead);
    //! The first reads of a settled setup (until the fill tools have their own).
    Future<VarnelNext> startFill(VarnelSetupPtr setup, VarnelSetupDesignPtr design, VarnelSetupStepPtr step,
                                 QString lead);
    std::optional<ParkedSetup> parkedSetup(const std::vector<collection::Collection>& collections) const;
    Future<VarnelNext> showSetupChange(VarnelSetupPtr setup, std::optional<ParkedSetup> parked, QString before,
                                       std::vector<VarnelSetupPart> parts);
    VarnelQuestionPtr applyQuestion(VarnelSetupStepPtr step);
    //! Saves \a parts of \a setup; false (logged) when any save failed.
    Future<bool> saveSetup(VarnelSetupPtr setup, std::vector<VarnelSetupPart> parts);
    DorvikLlmTool answerStepTool();
    DorvikLlmTool setKeepUpToDateTool();
    DorvikLlmTool setFileReadingTool();
    //! The check_setup tool of one design conversation.
    static DorvikLlmTool checkSetupTool(VarnelSetupDesignPtr design);
    //! The check_setup tool over the research \a research answers (null: none now).
    static DorvikLlmTool checkSetupTool(std::function<const VarnelSetupResearch*()> research);

private:
    void trackSetupAnswer(const VarnelSetupStep& step, const char* decision);
    std::vector<std::pair<collection::Collection, Json>> settingChanges(const std::optional<Json>& arguments) const;
    collection::Collection collectionNamed(const QString& name) const;
    //! The settings tools' shared part: the setup to change, \a apply on it, then the card.
    //! The parked step's set-up, else a new one for \a named, with its baseline marked
    //! unless the parked step is a change step.
    Future<VarnelSetupPtr> setupToChange(std::vector<collection::Collection> named, std::optional<ParkedSetup> parked);
    //! set_keep_up_to_date's call: the cadence for every collection, then each change.
    Future<ToolAnswer> keepUpToDateCall(std::string callId, std::optional<Json> arguments, ConversationPtr conversation);
    //! The first chat of the room search for each of \a names, by display name; refuses a
    //! name without a match.
    Future<std::vector<std::pair<QString, QString>>> chatsNamed(QStringList names);
    Future<ToolAnswer> settingsCall(std::string callId, std::optional<Json> arguments, ConversationPtr conversation,
                                    std::vector<VarnelSetupPart> parts,
                                    std::function<void(VarnelSetup&, const collection::Collection&, const Json&)> apply);
    //! A step result as this tool call's answer.
    ToolAnswer asCall(const std::string& callId, VarnelNext next, const ConversationPtr& conversation);
    QString textOf(const char* key) const;

    VarnelSetupFlowPorts m_ports;
};

} // namespace pellum::dorvik::varnel
