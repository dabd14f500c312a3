#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <deque>
#include <functional>
#include <set>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief What the fill reports reach of the controller and its neighbours.
struct VarnelFillReportsPorts
{
    //! The controller's current conversation; required.
    std::function<ConversationPtr()> conversation;
    //! Whether a report may run now: the controller is active, nothing else runs and no
    //! card waits for the user; required.
    std::function<bool()> mayReport;
    //! Whether the user agreed to send chat content to the AI provider, without asking;
    //! required.
    std::function<Future<bool>()> consentGiven;
    //! Runs the model on the conversation with the notes added, as a run of its own;
    //! required.
    std::function<Future<void>()> runReport;
    //! Takes the option values drafts stated outside their fields' options for a collection
    //! out of the collector. Unset: none are told.
    std::function<VarnelUnlistedFields(const QString& collectionUid)> takeUnlisted;
    //! The workspace's collections, for the collection a read went through the records of.
    //! Unset: that sentence is left out.
    std::function<std::vector<collection::Collection>()> collections;
    //! The drafts a run left for the signed-in user to check. Unset: the notes count what
    //! the runs found.
    std::function<Future<std::vector<VarnelDraftSummary>>(const QString& runUid)> draftsOfRun;
};

//! \brief Tells the model what the fills of its conversation did: the note of each finished
//! fill (with the option values that came up outside a field's options), the report run
//! that carries them when nothing else runs, and the note of a read that waited behind
//! another one.
//!
//! Part of its controller; everything runs on the UI thread. The fills to report belong to
//! one conversation: the controller resets them with a new one.
class VarnelFillReports final : public QObject
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelFillReports(VarnelFillReportsPorts ports, QObject* parent = nullptr);
    ~VarnelFillReports() override;

    //! A new conversation: nothing waits to be told.
    void resetConversation();
    //! Finished fills of this conversation whose outcome waits to be told to the model.
    const std::vector<VarnelFinishedFill>& waiting() const { return m_fillsToReport; }

    //! A fill ended: one of this conversation's waits to be told.
    void fillFinished(const VarnelFinishedFill& fill);
    //! Checks for waiting fill reports once the current task is done.
    void scheduleReport();
    //! A completion starts: the notes added so far go with it.
    void completionStarted() { m_fillNoted = false; }
    //! Whether a fill note named values outside a collection's options, forgetting it.
    bool takeUnlistedNoted(const QString& collectionUid) { return m_unlistedNoted.erase(collectionUid) > 0; }
    //! Once the read of \a collections that waits in the queue starts (or cannot), tells
    //! \a conversation so, while it is still the current one; \a filling names the fields
    //! of a waiting refill.
    void noteQueuedRead(ConversationPtr conversation, std::vector<collection::Collection> collections,
                        Future<extraction::ExtractionFillStart> queued, QString filling = {});

private:
    //! Tells the model of the finished fills in a run of its own, when nothing else runs or
    //! waits for the user.
    Future<void> reportFills();
    //! Adds the note of each waiting fill to the conversation.
    void addFillNotes();
    //! Reads the drafts of the run \a runUid into its arriving fill.
    Future<void> readDrafts(ConversationPtr conversation, QString runUid);
    //! Moves the arrived fills at the front, in order, to the ones to report.
    void takeArrived();

    VarnelFillReportsPorts m_ports;
    std::vector<VarnelFinishedFill> m_fillsToReport;
    bool m_fillNoted = false;
    std::set<QString> m_unlistedNoted;
    //! Finished fills whose drafts are being read, in the order they finished.
    struct Arriving
    {
        VarnelFinishedFill fill;
        bool ready = false;
    };
    std::deque<Arriving> m_arriving;
};

} // namespace pellum::dorvik::varnel
