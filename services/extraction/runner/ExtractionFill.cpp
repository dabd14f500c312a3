/*
 * Runs fills one at a time: a request starts at once or waits in a first-in, first-out queue.
 * begin hands over to beginNow, which launches the session and detaches runFill; that drives the
 * session through runSession, counts and applies its steps in onStep, and finally calls next for
 * the oldest waiting request. isBusy guards both entry points, so m_starting and the fill's
 * finished flag must be up to date before next is called. ExtractionFill holds the progress and
 * stop state of one fill and notifies its listeners.
 */
#include "services/extraction/runner/ExtractionFill.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/ExtractionLogCategories.h"
#include "core/logging/LogText.h"

namespace pellum::extraction {

const char* fillKindName(ExtractionFillKind kind)
{
    switch (kind) {
    case ExtractionFillKind::read:
        return "read";
    case ExtractionFillKind::again:
        return "again";
    case ExtractionFillKind::fill:
        return "fill";
    case ExtractionFillKind::refill:
        return "refill";
    }
    return "read";
}

QString fillKindText(ExtractionFillKind kind)
{
    return QStringLiteral("ExtractionFillKind.") + QString::fromLatin1(fillKindName(kind));
}

// Collections are compared by uid and position: a changed name leaves two entries equal, while the
// same collections in another order make them differ.
bool ExtractionFillWaiting::operator==(const ExtractionFillWaiting& other) const
{
    if (conversationId != other.conversationId || kind != other.kind || collections.size() != other.collections.size())
        return false;
    for (std::size_t i = 0; i < collections.size(); ++i) {
        if (collections[i].uid() != other.collections[i].uid())
            return false;
    }
    return true;
}

// --- one fill ---

ExtractionFill::ExtractionFill(QString conversationId, std::vector<collection::Collection> collections,
                               ExtractionFillKind kind, std::shared_ptr<ExtractionCycleSession> session, int records,
                               std::optional<ExtractionRefillTarget> refillTarget)
    : m_conversationId(std::move(conversationId))
    , m_collections(std::move(collections))
    , m_kind(kind)
    , m_session(std::move(session))
    , m_records(records)
    , m_refillTarget(std::move(refillTarget))
{
}

ExtractionRunPtr ExtractionFill::run() const
{
    return m_session ? m_session->run() : nullptr;
}

// Asks for an end but does not finish the fill; finish does that once the run has wound down. The
// flag is set before the callback so that the session's shouldStop already answers true, and when
// no callback is set the flag alone carries the request. A second call does nothing.
void ExtractionFill::stop()
{
    if (m_finished || m_stopping)
        return;
    m_stopping = true;
    if (m_stopGeneration)
        m_stopGeneration();
    notify();
}

int ExtractionFill::listen(std::function<void()> callback)
{
    m_listeners.emplace(++m_lastListener, std::move(callback));
    return m_lastListener;
}

void ExtractionFill::unlisten(int id)
{
    m_listeners.erase(id);
}

void ExtractionFill::countStep(const ExtractionRunResult& step)
{
    for (const CommittedRecord& record : step.drafted)
        ++m_found[record.collection];
    for (const QString& uid : step.amended)
        m_updated.insert(uid);
    for (const QString& uid : step.pending)
        m_updated.insert(uid);
    notify();
}

void ExtractionFill::setConversation(std::function<void()> stopGeneration)
{
    m_stopGeneration = std::move(stopGeneration);
    // A stop asked before this step's conversation began ends it at once.
    if (m_stopping && m_stopGeneration)
        m_stopGeneration();
}

void ExtractionFill::finish()
{
    m_stopGeneration = {};
    m_finished = true;
    notify();
}

void ExtractionFill::notify()
{
    // Iterates a copy because a callback may call listen or unlisten and change m_listeners under
    // the loop. A listener removed during a round is thus still called in that round.
    const auto listeners = m_listeners;
    for (const auto& [id, callback] : listeners)
        callback();
}

// --- the queue ---

ExtractionFillQueue::ExtractionFillQueue(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // inAiSession is not required: without it runFill calls runSession directly.
    requirePorts("ExtractionFillQueue", {{"launcher", bool(m_ports.launcher)},
                                         {"autoApply", bool(m_ports.autoApply)},
                                         {"syncRuns", bool(m_ports.syncRuns)}});
}

ExtractionFillQueue::~ExtractionFillQueue() = default;

// m_current keeps the last fill after it ended, so finished has to be asked too; m_starting covers
// the wait for the launcher, when the new fill is not yet published.
bool ExtractionFillQueue::isBusy() const
{
    if (m_starting)
        return true;
    const ExtractionFillPtr& fill = m_current.value();
    return fill && !fill->finished();
}

int ExtractionFillQueue::runningSteps() const
{
    const ExtractionFillPtr& fill = m_current.value();
    return fill && !fill->finished() ? 1 : 0;
}

// When busy, it answers at once with a place in line and a future for the later start. The place
// counts from one among the waiting requests: with one fill running and two waiting, the next gets
// 3.
Future<ExtractionFillStart> ExtractionFillQueue::begin(ExtractionFillRequest request)
{
    if (!isBusy())
        return beginNow(std::move(request));
    Queued entry{std::move(request), std::make_shared<Completer<ExtractionFillStart>>()};
    ExtractionFillStart start;
    // The future is taken before entry is moved into the queue, which empties entry.started.
    start.queuedStart = entry.started->future();
    m_queue.push_back(std::move(entry));
    start.position = static_cast<int>(m_queue.size());
    showWaiting();
    return Future<ExtractionFillStart>::ready(std::move(start));
}

Future<ExtractionFillStart> ExtractionFillQueue::beginNow(ExtractionFillRequest request)
{
    // Set before the first await, so a begin made while the launcher works is queued instead of
    // starting a second fill.
    m_starting = true;
    ExtractionFillStart start;
    std::exception_ptr failure;
    try {
        Future<ExtractionFillLaunch> launching = m_ports.launcher(request);
        ExtractionFillLaunch launch = co_await async::guarded(this, launching);
        start.lastRead = launch.lastRead;
        start.notOnDevice = launch.notOnDevice;
        // A launch may bring no session; the caller then gets a start without a fill, and the
        // check at the end moves the queue on.
        if (launch.session) {
            auto fill = std::make_shared<ExtractionFill>(request.conversationId, launch.collections, request.kind,
                                                         launch.session, launch.records, request.refillTarget);
            start.fill = fill;
            start.messages = launch.messages;
            start.chats = launch.chats;
            start.records = launch.records;
            m_current.publish(fill);
            // Nobody awaits the run: it logs its own failures.
            async::detach(runFill(fill, std::move(request.onFinished)), "EXTRACTION: fill run");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before next, which returns at once while isBusy is true.
    m_starting = false;
    if (failure) {
        next();
        std::rethrow_exception(failure);
    }
    // Needed when no session was launched, and when the fill has already finished: its own call to
    // next would have found m_starting still set.
    if (!isBusy())
        next();
    co_return start;
}

void ExtractionFillQueue::next()
{
    if (isBusy() || m_queue.empty())
        return;
    Queued entry = std::move(m_queue.front());
    m_queue.pop_front();
    showWaiting();
    async::detach(startQueued(std::move(entry)), "EXTRACTION: queued fill start");
}

Future<void> ExtractionFillQueue::startQueued(Queued entry)
{
    std::exception_ptr failure;
    try {
        Future<ExtractionFillStart> starting = beginNow(std::move(entry.request));
        ExtractionFillStart start = co_await async::guarded(this, starting);
        entry.started->complete(std::move(start));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The caller that queued the request may be long gone: the error is logged here
        // and handed to the queued start, which nobody needs to await.
        qCCritical(lcExtractionRunner).noquote() << logging::text("a queued fill could not start", failure);
        entry.started->completeError(failure);
        // beginNow tried the next request already.
    }
}

Future<void> ExtractionFillQueue::runFill(ExtractionFillPtr fill, std::function<void(const ExtractionFillPtr&)> onFinished)
{
    const QString runUid = fill->run() ? fill->run()->uid() : QString();
    // Held outside the handler because C++ does not allow co_await inside a catch block, and
    // stopping the session needs one.
    std::exception_ptr failure;
    try {
        Future<void> running = m_ports.inAiSession ? m_ports.inAiSession(fill->conversationId(),
                                                                         [this, fill] { return runSession(fill); })
                                                   : runSession(fill);
        co_await async::guarded(this, running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCCritical(lcExtractionRunner).noquote() << logging::text("fill " + runUid.toStdString() + " failed", failure);
        // The run must not stay open with chunks nobody will read: it ends here.
        if (fill->session()->hasChunksLeft()) {
            try {
                Future<void> stopping = fill->session()->stop();
                co_await async::guarded(this, stopping);
            } catch (...) {
                qCCritical(lcExtractionRunner).noquote() << logging::text("stopping fill " + runUid.toStdString() + " failed",
                                                                          std::current_exception());
            }
        }
    }

    try {
        Future<void> synced = m_ports.syncRuns();
        co_await async::guarded(this, synced);
    } catch (...) {
        // A failed sync is taken up by the next one.
    }
    // finish comes ahead of next, which would otherwise see a busy queue and leave the waiting
    // requests where they are. It also comes ahead of onFinished, so a begin made there starts at
    // once, before the queued requests, and next then leaves them for the end of that fill.
    fill->finish();

    if (onFinished) {
        try {
            onFinished(fill);
        } catch (...) {
            qCCritical(lcExtractionRunner).noquote() << logging::text("handling the end of fill " + runUid.toStdString() + " failed",
                                                                      std::current_exception());
        }
    }
    next();
}

Future<void> ExtractionFillQueue::runSession(ExtractionFillPtr fill)
{
    ExtractionCycleCallbacks callbacks;
    // A stop reaches the session two ways: through this flag and through the generation callback
    // that setConversation stores. The lambdas share ownership of the fill, which keeps it alive
    // while the session holds them.
    callbacks.shouldStop = [fill] { return fill->stopping(); };
    callbacks.conversation = [fill](std::function<void()> stopGeneration) {
        fill->setConversation(std::move(stopGeneration));
    };
    callbacks.onStep = [this, fill](ExtractionRunResult step) { return onStep(fill, std::move(step)); };
    // A fill holds no agent lease: nothing displaces it and it is handed over to nobody.
    callbacks.isDisplaced = [] { return false; };
    callbacks.handOverAtBoundary = [] { return false; };
    callbacks.beforeStep = [] { return Future<void>::ready(); };
    Future<void> running = fill->session()->runToEnd(std::move(callbacks));
    co_await running;
}

Future<void> ExtractionFillQueue::onStep(ExtractionFillPtr fill, ExtractionRunResult step)
{
    // Counted first, because step is moved into autoApply below.
    fill->countStep(step);
    const ExtractionRunPtr run = fill->run();
    std::exception_ptr failure;
    try {
        Future<ExtractionAutoStep> applying = m_ports.autoApply(std::move(step), run);
        co_await async::guarded(this, applying);
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged and not rethrown, so a step that could not be applied does not end the fill.
    if (failure) {
        qCCritical(lcExtractionRunner).noquote() << logging::text("applying " + (run ? run->uid().toStdString() : std::string())
                                     + " step automatically failed",
                                                                  failure);
    }
}

// Rebuilds the whole list from m_queue, so it has to be called after each change to the queue, as
// begin and next do.
void ExtractionFillQueue::showWaiting()
{
    std::vector<ExtractionFillWaiting> waiting;
    waiting.reserve(m_queue.size());
    for (const Queued& entry : m_queue)
        waiting.push_back({entry.request.collections, entry.request.conversationId, entry.request.kind});
    m_waiting.publish(std::move(waiting));
}

} // namespace pellum::extraction
