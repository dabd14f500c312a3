#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/KnownRecords.h"
#include "services/dorvik/varnel/VarnelFillStarts.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <deque>
#include <functional>
#include <optional>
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
    //! The fill runner's current fill: the one running, else the last one. Unset: none, so
    //! no fill shows as running elsewhere and a held fill cannot be taken over.
    std::function<extraction::ExtractionFillPtr()> currentFill;
    //! Tells the controller's listeners that the held fill or the waiting reports changed.
    //! Unset: nobody is told.
    std::function<void()> notify;
    //! The conversation's known records, which the drafts of a fill reported here join.
    //! Unset: they join none.
    std::shared_ptr<KnownRecords> knownRecords;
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

    //! A new conversation: nothing waits to be told, except that the runner's current fill,
    //! when it has finished and was not told yet (waiting or held), is held for it.
    void resetConversation();
    //! Finished fills of this conversation whose outcome waits to be told to the model.
    const std::vector<VarnelFinishedFill>& waiting() const { return m_fillsToReport; }
    //! Whether \a fill has finished and its note waits to be written.
    bool isWaitingToReport(const extraction::ExtractionFillPtr& fill) const;
    //! The finished fill of another conversation that waits to be taken over; none without.
    const std::optional<VarnelFinishedFill>& held() const { return m_held; }
    //! The runner's current fill when it belongs to another conversation and still runs or
    //! is the held fill; null otherwise, and while there is no conversation.
    extraction::ExtractionFillPtr fillElsewhere() const;
    //! Takes the held fill over into this conversation when it is the one fillElsewhere()
    //! gives and has finished: it reports here from now on and its note is written. False
    //! when there was nothing to take over.
    bool continueFill();

    //! A fill ended: one of this conversation's waits to be told; one of another
    //! conversation is held.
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
    Future<void> readDrafts(QString runUid);
    //! Moves the arrived fills at the front, in order, to the ones to report, or holds
    //! those of another conversation.
    void takeArrived();
    void notify();
    //! Enters \a fill's drafts in the known records, held for as long as this conversation.
    void meetDrafts(const VarnelFinishedFill& fill);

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
    std::optional<VarnelFinishedFill> m_held;
    //! The drafts of the fills reported in this conversation, which the known records
    //! reach by uid.
    std::vector<std::shared_ptr<const collection::Record>> m_metDrafts;
};

} // namespace pellum::dorvik::varnel
