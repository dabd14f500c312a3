#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "features/autopilot/state/RunTimeLeft.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/scheduler/ExtractionScheduler.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::autopilot {

//! \brief What the autopilot's derived state reads of the scheduler, the extraction
//! service, the chats, the network and the collections, and the texts it writes with.
//! Every port is required.
struct AutopilotActivityPorts
{
    //! The scheduler's state and the run it works on.
    std::function<extraction::ExtractionSchedulerStatus()> schedulerStatus;
    //! The run the scheduler keeps to be carried on in a later cycle, if any.
    std::function<std::optional<QString>()> resumptionRun;
    //! Every run the extraction service holds, in any order.
    std::function<std::vector<extraction::ExtractionRunPtr>()> runs;
    //! The run with that uid as the service holds it; null when it holds none.
    std::function<extraction::ExtractionRunPtr(const QString&)> run;
    //! The signed-in user's autopilot settings of the workspace; none before they were saved.
    std::function<std::optional<extraction::ExtractionAgent>()> agent;
    //! This device's id as leases name it; none when it cannot be read.
    std::function<std::optional<QString>()> thisDevice;
    //! The signed-in user's id.
    std::function<std::optional<QString>()> me;
    //! Whether the device sees a network connection.
    std::function<bool()> online;
    //! Whether the chat service is connected, and since when.
    std::function<bool()> chatsConnected;
    std::function<std::optional<utils::Instant>()> chatsConnectedAt;
    //! The uids of the current workspace's collections.
    std::function<std::vector<QString>()> collections;
    //! The extraction service's sync (whether it changed anything).
    std::function<Future<bool>()> sync;
    //! The scheduler's stop of its own check or cycle, with the asking view's name.
    std::function<void(QString from)> stopScheduler;
    //! Asks the backend to have the device that runs \a runUid stop it.
    std::function<Future<void>(QString runUid)> requestStop;
    //! Calls \a changed after every change of the scheduler's status, the runs or the agent;
    //! the answer ends that.
    std::function<std::function<void()>(std::function<void()> changed)> watch;
    //! A text of the table with its "{}" filled by \a args, in order.
    std::function<QString(QString key, QStringList args)> text;
    //! The plural form of \a key for \a count, with the count in its "{}".
    std::function<QString(QString key, int count)> plural;
    std::function<utils::Instant()> now;
};

//! \brief Whether the autopilot works right now, on what, how far it got and what its
//! status line says, derived on each question from the scheduler, the extraction service
//! and the device's connections. One per program, given to every autopilot view.
//!
//! It keeps only a stop-pending flag, the uid of the last run it asked the service to load
//! and the time-left estimators of the runs in progress. Views listen through `listen`
//! and ask again on each call: while any view listens it follows the scheduler and the
//! service, and a one-second clock calls listeners while a run is shown, so elapsed times
//! and estimates move; with no listener no timer runs. Everything runs on the UI thread.
class AutopilotActivity : public QObject
{
    Q_OBJECT

public:
    //! How long a stop asked of another device may take before it counts as failed.
    static constexpr std::chrono::milliseconds kStopTimeout{20'000};
    static constexpr std::chrono::milliseconds kTick{1'000};
    //! How long after connecting the chats still count as loading while a run is planned.
    static constexpr std::chrono::seconds kChatsSettle{60};

    //! ArgumentError naming every port that is unset.
    explicit AutopilotActivity(AutopilotActivityPorts ports, QObject* parent = nullptr);
    ~AutopilotActivity() override;

    //! Calls \a changed on each change of the autopilot's state and, while it runs, once a
    //! second, until `unlisten` with the answer.
    int listen(std::function<void()> changed);
    void unlisten(int id);
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }
    //! Whether the one-second clock is armed.
    bool ticking() const { return m_tickArmed; }

    bool stopPending() const { return m_stopPending; }
    bool isRunning() const;
    bool isStarting() const;
    //! The agent exists, is enabled and reads the collection.
    bool isOn(const QString& collectionUid) const;
    bool isAnyOn() const;
    bool isRunningFor(const QString& collectionUid) const;
    //! The user's autopilot runs (not the assistant's), newest first.
    std::vector<extraction::ExtractionRunPtr> history() const;
    bool isInProgress(const extraction::ExtractionRun& run) const;
    extraction::ExtractionRunPtr currentRun() const;
    //! The newest run of the history that is not in progress; null when none.
    extraction::ExtractionRunPtr lastRun() const;
    //! From 0 to 1; none without a run or without planned chunks.
    std::optional<double> progressOf(const extraction::ExtractionRun* run) const;
    //! The part of the whole run estimated done within the chunk in hand after \a elapsed.
    static double currentChunkShare(std::chrono::milliseconds elapsed, double share);
    //! The largest catch-up of the agent's active watches; 0 without an agent.
    int catchUp() const;
    //! "running", "off", "offline", "waiting_for_chats" or "idle", for analytics.
    QString stateName() const;

    // Texts (AutopilotActivityTexts.cpp).
    QString statusText() const;
    QString nextRunText(utils::Instant time) const;
    QString planningText() const;
    QString summaryText(const extraction::ExtractionAgent& agent) const;
    //! The time left of a run in progress; moves the run's estimator, so one call per
    //! rebuild and run.
    QString timeLeftText(const extraction::ExtractionRun& run);
    //! Drops the estimators of runs that are no longer in progress.
    void forgetEndedRuns();
    std::size_t estimatorCount() const { return m_timeLeft.size(); }

    //! Asks the service once to load the run the scheduler works on when it does not hold it.
    void loadCurrentRun();
    //! Stops the current run: this device's scheduler at once, or another device's through
    //! the backend within 20 s. Whether the stop went through; a failure is logged.
    Future<bool> stopCurrentRun(QString from);

    const AutopilotActivityPorts& ports() const { return m_ports; }

signals:
    //! The stop-pending flag changed.
    void stopPendingChanged();

private:
    void notify();
    void armTick();
    void setStopPending(bool pending);
    bool leasedElsewhere(utils::Instant now) const;
    bool runningOrStarting() const;
    //! The newest run of the history for which \a wanted holds; null when none.
    extraction::ExtractionRunPtr newestOfHistory(const std::function<bool(const extraction::ExtractionRun&)>& wanted) const;
    Future<bool> askRemoteStop(QString runUid);

    AutopilotActivityPorts m_ports;
    std::map<int, std::function<void()>> m_listeners;
    int m_lastListener = 0;
    std::function<void()> m_unwatch;
    bool m_tickArmed = false;
    std::uint64_t m_tickGeneration = 0;
    bool m_stopPending = false;
    std::optional<QString> m_lastLoadAsked;
    QHash<QString, RunTimeLeft> m_timeLeft;
};

} // namespace pellum::autopilot
