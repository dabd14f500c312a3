#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/collection/data/repository/NotifiedValue.h"
#include "services/collection/models/Collection.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunResult.h"
#include "services/extraction/scheduler/ExtractionAutoApply.h"
#include "services/extraction/scheduler/ExtractionCycleSession.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::extraction {

//! What the assistant asked a fill for; a run's scope records the name.
enum class ExtractionFillKind
{
    read,
    again,
    fill,
    refill,
};

//! "read", "again", "fill" or "refill".
const char* fillKindName(ExtractionFillKind kind);
//! "ExtractionFillKind." followed by the name.
QString fillKindText(ExtractionFillKind kind);

class ExtractionFill;
using ExtractionFillPtr = std::shared_ptr<ExtractionFill>;

//! \brief A read of chats into collections asked for by the assistant (or a screen).
struct ExtractionFillRequest
{
    //! The member's autopilot settings (a fresh agent when none is saved).
    ExtractionAgent agent;
    std::vector<collection::Collection> collections{};
    //! The assistant conversation that asked; runs carry it as their assistant room.
    QString conversationId{};
    //! Called once with the fill when it has ended. Optional.
    std::function<void(const ExtractionFillPtr&)> onFinished{};
    //! The chats to read, each once, in the order asked; none reads each collection's
    //! own chats.
    std::optional<QStringList> rooms{};
    //! Where to read the given chats from.
    std::optional<utils::Instant> from{};
    //! Go through messages that were read before.
    bool again = false;
    ExtractionFillKind kind = ExtractionFillKind::read;
    std::optional<QString> runInstructions{};
    //! Extra instruction text by collection name.
    std::map<QString, QString> collectionInstructions{};
    //! Set for refills of fields on existing records.
    std::optional<ExtractionRefillTarget> refillTarget{};
    //! Set when the first collection was split out of this one: its records seed the read.
    std::optional<collection::Collection> collection{};
};

//! \brief What the plan-and-launch step of a fill yields.
struct ExtractionFillLaunch
{
    //! Null when nothing was planned.
    std::shared_ptr<ExtractionCycleSession> session;
    std::vector<collection::Collection> collections;
    int messages = 0;
    int chats = 0;
    //! When each collection was last read, by collection uid.
    std::map<QString, utils::Instant> lastRead;
    int records = 0;
    int notOnDevice = 0;
};

//! \brief The answer to a fill request: a fill started now, a place in the queue, or
//! nothing started (neither fill nor queued start), with what the launch found.
struct ExtractionFillStart
{
    ExtractionFillPtr fill;
    //! Set only while the request waits; completes with its own start. A failure of it
    //! that nobody awaits is dropped.
    std::optional<Future<ExtractionFillStart>> queuedStart;
    //! For a waiting request, the queue's length once it was added; else 0.
    int position = 0;
    int messages = 0;
    int chats = 0;
    std::map<QString, utils::Instant> lastRead;
    int records = 0;
    int notOnDevice = 0;

    bool queued() const { return queuedStart.has_value(); }
};

//! \brief One request waiting in the queue, as the assistant and the app shell show it.
struct ExtractionFillWaiting
{
    std::vector<collection::Collection> collections;
    QString conversationId;
    ExtractionFillKind kind = ExtractionFillKind::read;

    bool operator==(const ExtractionFillWaiting& other) const;
};

//! \brief One fill that runs, or ran, on this device: the run the session drives, what its
//! steps found so far, and whether it is stopping or finished. Listeners are told of each
//! change. UI thread only.
class ExtractionFill
{
public:
    ExtractionFill(QString conversationId, std::vector<collection::Collection> collections, ExtractionFillKind kind,
                   std::shared_ptr<ExtractionCycleSession> session, int records,
                   std::optional<ExtractionRefillTarget> refillTarget);

    const QString& conversationId() const { return m_conversationId; }
    //! The assistant conversation the fill reports to from now on: a report held while the
    //! user was in another conversation is taken over into the current one.
    void setConversationId(QString conversationId) { m_conversationId = std::move(conversationId); }
    const std::vector<collection::Collection>& collections() const { return m_collections; }
    ExtractionFillKind kind() const { return m_kind; }
    const std::shared_ptr<ExtractionCycleSession>& session() const { return m_session; }
    //! The run the session drives.
    ExtractionRunPtr run() const;
    //! Records the steps' commits reported, by collection uid.
    const std::map<QString, int>& found() const { return m_found; }
    //! Existing records amended or given a change to review, each once.
    const QSet<QString>& updated() const { return m_updated; }
    bool stopping() const { return m_stopping; }
    bool finished() const { return m_finished; }
    int records() const { return m_records; }
    const std::optional<ExtractionRefillTarget>& refillTarget() const { return m_refillTarget; }

    //! Asks the fill to stop: halts the model conversation of the step in hand, and the
    //! session stops at the next step boundary. Nothing once finished or stopping.
    void stop();

    //! The id to unlisten with.
    int listen(std::function<void()> callback);
    void unlisten(int id);

private:
    friend class ExtractionFillQueue;

    //! Counts a step: each drafted record once under its collection, amended and pending
    //! records into `updated`.
    void countStep(const ExtractionRunResult& step);
    void setConversation(std::function<void()> stopGeneration);
    void finish();
    void notify();

    QString m_conversationId;
    std::vector<collection::Collection> m_collections;
    ExtractionFillKind m_kind;
    std::shared_ptr<ExtractionCycleSession> m_session;
    std::map<QString, int> m_found;
    QSet<QString> m_updated;
    bool m_stopping = false;
    bool m_finished = false;
    //! Ends the generation of the step in hand; none between steps.
    std::function<void()> m_stopGeneration;
    int m_records = 0;
    std::optional<ExtractionRefillTarget> m_refillTarget;
    std::map<int, std::function<void()>> m_listeners;
    int m_lastListener = 0;
};

//! \brief The fills of this device, one at a time: a request made while a fill plans or
//! runs waits in first-in-first-out order and starts by itself when the one before it has
//! ended (its runs synchronised and its `onFinished` returned) or when a start launched
//! nothing or failed. Waiting requests are held in memory only and are lost when the
//! program ends.
//!
//! The three seams are replaceable: `launcher` plans and launches a request's run,
//! `autoApply` applies each step automatically where the collection allows it, and
//! `syncRuns` synchronises extraction data after a fill.
//!
//! UI thread only; a QObject so that its coroutines end with it. Work nobody awaits (a fill's run, a queued start) logs its failures at
//! error level and never lets them reach the event loop.
class ExtractionFillQueue : public QObject
{
public:
    struct Ports
    {
        std::function<Future<ExtractionFillLaunch>(ExtractionFillRequest)> launcher;
        std::function<Future<ExtractionAutoStep>(ExtractionRunResult step, ExtractionRunPtr run)> autoApply;
        std::function<Future<void>()> syncRuns;
        //! Runs a fill's session inside the AI session of its conversation (model calls
        //! are traced under it). Optional: the body runs as it is.
        std::function<Future<void>(QString conversationId, std::function<Future<void>()> body)> inAiSession;
    };

    //! ArgumentError when launcher, autoApply or syncRuns is unset.
    explicit ExtractionFillQueue(Ports ports, QObject* parent = nullptr);
    ~ExtractionFillQueue() override;
    ExtractionFillQueue(const ExtractionFillQueue&) = delete;
    ExtractionFillQueue& operator=(const ExtractionFillQueue&) = delete;

    //! Starts \a request now, or queues it while a fill is busy and answers at once with
    //! its position and queued start. A failed launch fails the answer (or the queued
    //! start) and the next waiting request is tried.
    Future<ExtractionFillStart> begin(ExtractionFillRequest request);
    //! A start is planning, or the current fill has not finished.
    bool isBusy() const;

    //! The latest started fill; a finished one stays until the next starts.
    collection::NotifiedValue<ExtractionFillPtr>& current() { return m_current; }
    //! The waiting requests, in queue order.
    collection::NotifiedValue<std::vector<ExtractionFillWaiting>>& waiting() { return m_waiting; }
    //! Steps of a fill running now: 1 while a fill runs, else 0 (the background cycle waits
    //! for them before its own steps).
    int runningSteps() const;

private:
    struct Queued
    {
        ExtractionFillRequest request;
        std::shared_ptr<Completer<ExtractionFillStart>> started;
    };

    Future<ExtractionFillStart> beginNow(ExtractionFillRequest request);
    void next();
    Future<void> startQueued(Queued entry);
    Future<void> runFill(ExtractionFillPtr fill, std::function<void(const ExtractionFillPtr&)> onFinished);
    Future<void> runSession(ExtractionFillPtr fill);
    Future<void> onStep(ExtractionFillPtr fill, ExtractionRunResult step);
    void showWaiting();

    Ports m_ports;
    std::deque<Queued> m_queue;
    bool m_starting = false;
    collection::NotifiedValue<ExtractionFillPtr> m_current;
    collection::NotifiedValue<std::vector<ExtractionFillWaiting>> m_waiting;
};

} // namespace pellum::extraction
