#pragma once

#include "core/async/Future.h"
#include "core/lifecycle/Reset.h"
#include "core/lifecycle/Wipe.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionRun.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction {

//! \brief The one holder of a workspace's extraction state that screens, runs and the
//! review read: its AI record changes, its runs (with those the review asked for), the
//! member's autopilot settings and the changes a bulk accept is writing right now; and
//! the finishing of runs and the bulk accept of changes.
//!
//! The four values are replaced as a whole and each tells through its own signal;
//! `changed` follows each of them. A bulk accept marks copies of the changes and puts
//! them in place only once their transaction has committed, so a failed transaction
//! never leaves a change that is still pending looking saved.
class ExtractionService : public QObject, public lifecycle::Wipe, public lifecycle::Reset
{
    Q_OBJECT

public:
    //! What the service needs of the repository, the collection service and the account
    //! services; every port is required.
    struct Ports
    {
        std::function<std::optional<QString>()> organisation;
        //! The signed-in user's id, the reviewer of what a person accepts.
        std::function<std::optional<QString>()> me;
        std::function<Future<void>()> startRepository;
        std::function<Future<std::vector<AiRecordChange>>()> changesForOrganisation;
        std::function<Future<std::vector<ExtractionRun>>()> runsForOrganisation;
        std::function<Future<std::vector<ExtractionRun>>(QSet<QString>)> runsByUids;
        std::function<Future<std::optional<ExtractionAgent>>()> agentForMember;
        //! The runs the review service shows; empty while it does not exist.
        std::function<QSet<QString>()> wantedRuns;
        std::function<Future<void>(ExtractionRunPtr)> saveRun;
        //! The change written here as it stands (no push mark of its own).
        std::function<Future<void>(AiRecordChange)> writeChange;
        //! The change saved here for the next push.
        std::function<Future<void>(AiRecordChange)> saveChange;
        //! Starts the repository's sync without waiting.
        std::function<void()> startSync;
        std::function<std::vector<collection::Collection>()> collections;
        //! The live record with \a uid as the collection service shows it by default.
        std::function<Future<std::optional<collection::Record>>(QString)> readRecord;
        std::function<Future<collection::Record>(collection::Record, QSet<QString>)> writeRecord;
        //! Tells the collection service's listeners and starts its sync.
        std::function<Future<void>()> recordsWritten;
        //! Tells the contact book that contacts were written.
        std::function<Future<void>()> contactsWritten;
        //! Runs \a body in one write turn and one transaction of app.sqlite.
        std::function<Future<void>(std::function<Future<void>()>)> inTransaction;
        //! Registers a reload for every change of the current workspace.
        std::function<void(const std::string&, std::function<Future<void>()>)> onWorkspaceChanged;
        WallClock now;
    };

    struct AcceptCounts
    {
        int failed = 0;
        int saved = 0;
        int stale = 0;
        bool operator==(const AcceptCounts&) const = default;
    };

    static constexpr int kAcceptSlice = 25;
    static constexpr const char* kCollectionNotFound = "Collection not found";
    static constexpr const char* kRecordGone = "The record this update was for no longer exists";

    //! Built on first use with \a ports (later calls ignore theirs).
    static ExtractionService& instance(Ports ports = {});
    static bool exists();
    //! Reloads when a service exists and has been initialised; nothing otherwise.
    static void reloadIfRunning();

    //! In the repository's order.
    const std::vector<AiRecordChange>& changes() const { return m_changes; }
    std::optional<AiRecordChange> change(const QString& uid) const;
    const QHash<QString, ExtractionRunPtr>& runs() const { return m_runs; }
    ExtractionRunPtr run(const QString& uid) const { return m_runs.value(uid); }
    const std::optional<ExtractionAgent>& agent() const { return m_agent; }
    const QSet<QString>& saving() const { return m_saving; }
    //! The tail of the queue of change revisions; a bulk accept waits for it.
    Future<void> revisions() const { return m_revisions; }
    //! Queues a revision behind the earlier ones.
    void queueRevision(std::function<Future<void>()> revision);

    //! Reads the state again; without a workspace, empties it (`saving` stays).
    Future<void> refreshData();
    //! refreshData, logging a failure instead of passing it on.
    Future<void> reload();
    //! Stamps a finish time once when the run no longer runs or awaits consent, saves it
    //! and reloads.
    Future<void> finishRun(ExtractionRunPtr run);
    //! Applies the changes to their records in slices of 25. With \a automatic or
    //! \a skipStale, a change whose record changed since it was drafted stays pending.
    Future<AcceptCounts> acceptAll(QStringList uids, bool automatic = false, bool skipStale = false);

    void reset() override;

signals:
    void changesChanged();
    void runsChanged();
    void agentChanged();
    void savingChanged();
    //! After any of the four.
    void changed();

protected:
    Future<void> onInitialize() override;
    Future<void> onWipe() override;

private:
    explicit ExtractionService(Ports ports);

    enum class Outcome { saved, stale, failed };
    struct Prepared
    {
        std::optional<Outcome> outcome;
        std::optional<collection::Record> record;
    };
    struct Batch
    {
        std::vector<AiRecordChange> changes;
        std::vector<collection::Record> records;
    };

    Future<std::vector<Outcome>> acceptSlice(QStringList uids, bool automatic, bool skipStale);
    Future<Prepared> prepare(QString uid, bool automatic, bool skipStale);
    Future<Prepared> prepareNow(AiRecordChange change, bool automatic, bool skipStale);
    //! The batch's records and marked copies of its changes, written in one transaction.
    Future<void> writeBatch(std::shared_ptr<const Batch> batch);
    static Future<void> writeAllNow(std::function<Future<collection::Record>(collection::Record, QSet<QString>)> writeRecord,
                                    std::function<Future<void>(AiRecordChange)> writeChange,
                                    std::shared_ptr<const Batch> batch);
    AiRecordChange savedCopy(const AiRecordChange& change, bool automatic) const;
    //! Puts \a changes in place of the held ones with their uids, without telling.
    void replaceHeld(const std::vector<AiRecordChange>& changes);
    Future<void> fail(QString uid, QString error);
    void setSaving(const QStringList& uids, bool saving);
    Future<void> afterSaving(int saved);
    static QSet<QString> changedFields(const AiRecordChange& change);

    Ports m_ports;
    std::vector<AiRecordChange> m_changes;
    QHash<QString, ExtractionRunPtr> m_runs;
    std::optional<ExtractionAgent> m_agent;
    QSet<QString> m_saving;
    Future<void> m_revisions = Future<void>::ready();
};

} // namespace pellum::extraction
