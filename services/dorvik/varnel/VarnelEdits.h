#pragma once

#include "core/async/Future.h"
#include "core/utils/JsonSchema.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/varnel/VarnelCollectionPorts.h"
#include "services/dorvik/varnel/VarnelTool.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief What the collection edits reach of the controller and its neighbours.
struct VarnelEditsPorts
{
    //! The collection service and the fills.
    VarnelCollectionPorts collections;
    //! The controller's current conversation; required.
    std::function<ConversationPtr()> conversation;
    //! The wire names of the tools the current conversation offers; required.
    std::function<VarnelOffered()> offered;
    //! Tells the screens at once; required.
    std::function<void()> notify;
    //! Sets the progress line of the run that goes (none clears it) without notifying;
    //! required.
    std::function<void(std::optional<QString> text)> setProgress;
    //! Makes \a question the card the model waits on under \a toolCallId and answers the
    //! text the call gives meanwhile; required.
    std::function<std::string(const std::string& toolCallId, VarnelQuestionPtr question, const ConversationPtr& conversation)>
        ask;
    //! Whether the model has seen the full schema of a collection; required.
    std::function<bool(const QString& collectionUid)> isInspected;
    //! The model has now seen the full schema of a collection; required.
    std::function<void(const QString& collectionUid)> noteInspected;
    //! Whether a fill note named values outside a collection's options, forgetting it;
    //! required.
    std::function<bool(const QString& collectionUid)> takeUnlistedNoted;
    //! Drops the cards the user wrote to whose words asked for \a tool; required.
    std::function<void(VarnelTool tool)> settleHeardAbout;
    //! The workspace's collection names joined by ", ", or "none"; required.
    std::function<QString()> collectionNamesLine;
    //! A text of the text table by key. Unset: the key itself.
    std::function<QString(const QString& key)> text;
    //! The plural form of a text for a count. Unset: the key itself.
    std::function<QString(const QString& key, qint64 count)> plural;
    //! Error tracking. Unset: errors are only logged.
    std::function<void(std::exception_ptr)> reportError;
};

//! \brief Changes to collections that already exist: the update_collection and
//! inspect_collection tools, the edit entry's schema and its checks against the stored
//! collection, the count of what a proposal touches, the confirm and file-fit cards, and
//! applying.
//!
//! Part of its controller; everything runs on the UI thread. The proposals belong to one
//! conversation: the controller resets them with a new one.
//! What inspect_collection answers about \a collection: its name, its description as the
//! extraction rule, one line per field in schema order with its type, marks, description
//! and options, and the record times every collection has.
std::string varnelInspectText(const collection::Collection& collection);

class VarnelEdits final : public QObject
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelEdits(VarnelEditsPorts ports, QObject* parent = nullptr);
    ~VarnelEdits() override;

    //! A new conversation: no proposals, every entry folded as it starts.
    void resetConversation();
    //! The latest proposed change per collection uid.
    const std::map<QString, CollectionEditPtr>& latest() const { return m_edits; }

    //! The schema of one entry of update_collection's `edits` (\a forPlan: of a design's
    //! `existing_changes`).
    utils::JsonSchema editSchema(bool forPlan = false) const;
    //! The proposal of one edit entry, checked against the stored collection and the latest
    //! proposal for it. ToolValidationException with every problem.
    CollectionEditPtr buildEdit(const Json& entry, bool forPlan = false) const;
    //! Counts what \a edit would touch among the records on this device; never raises.
    Future<void> countEditEffects(CollectionEditPtr edit);
    //! The confirm card of the edits of one call.
    VarnelQuestionPtr editQuestion(std::vector<CollectionEditPtr> edits, bool updateDrafts);
    //! The card asked when records hold files the changed file fields no longer take.
    VarnelQuestionPtr filesQuestion(std::vector<CollectionEditPtr> edits, int misfits,
                                    std::function<Future<VarnelNext>(bool trim)> then, VarnelQuestionPtr confirm);
    //! Applies every edit in turn, then trims files and starts fills; answers the result.
    Future<VarnelDone> applyAll(std::vector<CollectionEditPtr> edits, bool updateDrafts, bool fill, bool trimFiles);
    //! Applies one edit unless its collection changed since it was built; never raises.
    Future<void> applyEdit(CollectionEditPtr edit, bool trimFiles = false);
    //! Whether an edit entry of a transcript card is open.
    bool isEditExpanded(const CollectionEdit& edit, bool ofLatestPlan = false) const;
    void toggleEdit(const CollectionEdit& edit, bool ofLatestPlan = false);
    DorvikLlmTool updateCollectionTool();
    DorvikLlmTool inspectCollectionTool();

private:
    Future<ToolAnswer> updateCollectionCall(std::string callId, Json arguments, ConversationPtr conversation);
    //! Files each failure in trimming; never raises.
    Future<void> trimEditFiles(CollectionEditPtr edit);
    QString textOf(const char* key) const;
    QString pluralOf(const char* key, qint64 count) const;

    VarnelEditsPorts m_ports;
    //! The latest proposed change per collection uid.
    std::map<QString, CollectionEditPtr> m_edits;
    //! The user's toggles of edit entries, by edit id.
    std::map<QString, bool> m_editExpanded;
};

} // namespace pellum::dorvik::varnel
