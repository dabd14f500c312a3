#pragma once

#include "core/async/Future.h"
#include "services/collection/models/Record.h"
#include "services/extraction/models/AiRecordChange.h"
#include "services/extraction/models/ExtractionRunEnums.h"
#include "services/review/ReviewSources.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::assistant {

//! \brief The card of one extraction run in the assistant's transcript: what the run drafted
//! and proposed that the user sees, and whether it ended only partly done.
//!
//! Made for a run uid, it asks the review to make sure the run is known, follows the
//! extraction and review state and reads what the run made again on each of their changes:
//! one read at a time, and at most one more after a burst of changes, so a run that notifies
//! on every chunk costs two reads rather than one per chunk. A read that started before a
//! later one, or before the run uid changed, is dropped; a failed read is logged and leaves
//! what is shown, and the next change tries again.
class ExtractionRunCardState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString runUid READ runUid WRITE setRunUid NOTIFY runUidChanged)
    //! The run's records, then its changes, as `refsOf` gives them: maps with "record",
    //! "collection" and, for a change, "change", as the review cards take them.
    Q_PROPERTY(QVariantList refs READ refs NOTIFY changed)
    //! The run is known and ended partly done: the card shows its note.
    Q_PROPERTY(bool partial READ partial NOTIFY changed)
    //! Neither references nor the partial note: the card takes no space.
    Q_PROPERTY(bool empty READ empty NOTIFY changed)

public:
    using RunRecords = std::pair<std::vector<extraction::AiRecordChange>, std::vector<collection::Record>>;

    struct Ports
    {
        //! Makes sure the run is loaded when it is not known yet. Required.
        std::function<void(const QString& run)> ensureRun;
        //! What the run made that the user sees (`ReviewService::recordsForRun`). Required.
        std::function<Future<RunRecords>(QString run)> recordsForRun;
        //! The run's status when it is known. Required.
        std::function<std::optional<extraction::ExtractionRunStatus>(const QString& run)> runStatus;
        //! Calls \a changed whenever the extraction or the review state changes; gives what
        //! stops it. Required.
        std::function<std::function<void()>(std::function<void()> changed)> follow;
    };

    //! ArgumentError when a port is unset.
    explicit ExtractionRunCardState(Ports ports, QObject* parent = nullptr);
    ~ExtractionRunCardState() override;

    //! One reference per record, in the order given (no change), then one per change, in
    //! the order given (the record it changes, its collection and its uid).
    static std::vector<review::ReviewRef> refsOf(const RunRecords& records);

    //! Stops following the extraction and review state (the owner of what `follow` reaches
    //! goes before the views do); the card then reads only when given another run.
    void stopFollowing();

    const QString& runUid() const { return m_runUid; }
    //! A new uid drops what the card showed at once, asks for the run and reads it.
    void setRunUid(const QString& uid);
    QVariantList refs() const;
    const std::vector<review::ReviewRef>& reviewRefs() const { return m_refs; }
    bool partial() const { return m_partial; }
    bool empty() const { return m_refs.empty() && !m_partial; }

signals:
    void runUidChanged();
    void changed();

private:
    void onChanged();
    //! Starts a read, or asks for one more when one is under way.
    void requestRead();
    Future<void> read(int generation, QString run);
    void updatePartial();

    Ports m_ports;
    std::function<void()> m_stopFollowing;
    QString m_runUid;
    std::vector<review::ReviewRef> m_refs;
    bool m_partial = false;
    int m_generation = 0;
    bool m_reading = false;
    bool m_readAgain = false;
};

} // namespace pellum::assistant
