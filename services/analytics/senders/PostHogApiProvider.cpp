/*
 * Keeps analytics events in a queue and posts them in batches, dropping a batch only once an
 * answer settles it. Events enter through `enqueue`, which also rewrites the queue file, and leave
 * through `flush`, which starts the `send` loop or joins the one running. A failed post leaves the
 * queue as it is and starts a timer that calls `flush` again. The queue is shared by all of this
 * and may change while a post is awaited, so sent events are recognised by their ids. Nothing is
 * sent until `initialize` has succeeded.
 */
#include "services/analytics/senders/PostHogApiProvider.h"

#include "core/async/Async.h"
#include "core/async/Clock.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <unordered_set>

namespace pellum::analytics {

namespace api_provider_local {

void logWarning(const QString& line)
{
    qCWarning(lcAnalytics).noquote() << logging::text(line.toStdString());
}

} // namespace api_provider_local

PostHogApiProvider::PostHogApiProvider(QString host, QString apiKey, PostHogApiPorts ports)
    : m_host(std::move(host)), m_apiKey(std::move(apiKey)), m_ports(std::move(ports))
{
    if (!m_ports.post)
        throw ArgumentError("PostHogApiProvider needs its post port");
    while (m_host.endsWith(QLatin1Char('/')))
        m_host.chop(1);
    load();
}

Future<bool> PostHogApiProvider::initialize()
{
    if (m_initialised)
        return Future<bool>::ready(true);
    if (m_apiKey.isEmpty()) {
        qCWarning(lcAnalytics).noquote() << logging::text("❌ PostHog API: Invalid configuration");
        return Future<bool>::ready(false);
    }
    m_initialised = true;
    qCInfo(lcAnalytics).noquote() << logging::text("🌐 PostHog API: Initialized successfully");
    return Future<bool>::ready(true);
}

// Works before `initialize` too: events then gather up to the bound. With a bound of 1000, the
// 1001st event pushes out the oldest. Each call writes the whole queue to the file, so its cost
// grows with the queue.
void PostHogApiProvider::enqueue(QByteArray event)
{
    m_queue.push_back({m_nextId++, std::move(event)});
    while (m_queue.size() > m_ports.maxQueued)
        m_queue.pop_front();
    keep();
}

Future<void> PostHogApiProvider::flush()
{
    // The timer goes even when a running send is joined; if that send fails, it starts a timer of
    // its own.
    cancelTimer();
    if (m_sending)
        return *m_sending;
    // `shared_from_this` throws unless a shared pointer already owns the object, so this can't be
    // called from the constructor or on a stack instance.
    Future<void> sending = send(shared_from_this());
    // A send that is already over, as with an empty queue, is not kept in `m_sending`, which
    // stands for a send still running.
    if (sending.isReady())
        return sending;
    m_sending = sending;
    std::weak_ptr<PostHogApiProvider> weak = weak_from_this();
    sending.onComplete([weak, sending] {
        if (auto self = weak.lock(); self && self->m_sending && self->m_sending->sameAs(sending))
            self->m_sending.reset();
    });
    return sending;
}

void PostHogApiProvider::schedule(std::chrono::milliseconds delay)
{
    if (m_timerPending)
        return;
    m_timerPending = true;
    // The pending flag alone can't tell an old timer from a new one. Start (token 1), cancel (2),
    // start again (3): the first callback finds the flag set but holds 1, so it does nothing.
    const std::uint64_t token = ++m_timerToken;
    std::weak_ptr<PostHogApiProvider> weak = weak_from_this();
    async::Clock::schedule(delay, [weak, token] {
        auto self = weak.lock();
        if (!self || !self->m_timerPending || self->m_timerToken != token)
            return;
        // Cleared before the flush, so that a failure inside it can start the next timer;
        // `schedule` would otherwise return early.
        self->m_timerPending = false;
        async::detach(self->flush(), "analytics batch flush");
    });
}

void PostHogApiProvider::cancelTimer()
{
    m_timerPending = false;
    ++m_timerToken;
}

// The shared pointer lives in the coroutine's frame, so the members stay valid after an await even
// if the last outside holder has let go.
Future<void> PostHogApiProvider::send(std::shared_ptr<PostHogApiProvider> self)
{
    using namespace api_provider_local;
    // Nothing to send while the key is missing: the events wait.
    while (self->m_initialised && !self->m_queue.empty()) {
        // The batch is a copy, since the queue can grow or lose its oldest events during the
        // await. The loop looks at the queue afresh each round: 120 events go as 50, 50 and 20,
        // and events added meanwhile follow.
        std::deque<Queued> batch(self->m_queue.begin(),
                                 self->m_queue.begin() + std::min(kBatchSize, self->m_queue.size()));
        PostAnswer answer;
        try {
            Future<PostAnswer> posting = async::withTimeout(
                self->m_ports.post(QUrl(self->m_host + QStringLiteral("/batch/")), self->body(batch), kPostLimit),
                kPostLimit, "the batch post timed out after 15 s");
            answer = co_await posting;
        } catch (const std::exception& e) {
            self->retryLater(QString::fromUtf8(e.what()));
            co_return;
        }
        if (answer.status == 0) {
            self->retryLater(answer.error.isEmpty() ? QStringLiteral("no answer") : answer.error);
            co_return;
        }
        if (answer.status == 429 || answer.status >= 500) {
            self->retryLater(QStringLiteral("status %1").arg(answer.status));
            co_return;
        }
        // Reached for final answers, refusals such as 400 included. Leaving a refused batch at the
        // front would send the same events again each round and hold up those behind it.
        self->removeSent(batch);
        self->m_failures = 0;
        if (answer.status < 200 || answer.status > 299)
            logWarning(QStringLiteral("❌ PostHog API: Batch rejected with status %1, dropping %2 events")
                           .arg(answer.status)
                           .arg(batch.size()));
    }
}

void PostHogApiProvider::retryLater(const QString& reason)
{
    ++m_failures;
    // The first failure waits 10 s, the third 30 s, and from the twelfth on it stays at 120 s. An
    // answer that removes its batch sets the count back to zero.
    const auto delay = std::min(kRetryStep * m_failures, kRetryCap);
    api_provider_local::logWarning(QStringLiteral("⚠️ PostHog API: Batch failed (%1), retrying %2 events in %3s")
                                       .arg(reason)
                                       .arg(m_queue.size())
                                       .arg(std::chrono::duration_cast<std::chrono::seconds>(delay).count()));
    // Does nothing when a timer was started during the post; that timer then makes the retry,
    // whatever its delay.
    schedule(delay);
}

// Only the key is escaped here; events are pasted in unparsed, so each must be valid JSON by
// itself. Events {"a":1} and {"b":2} give "batch":[{"a":1},{"b":2}].
QByteArray PostHogApiProvider::body(const std::deque<Queued>& batch) const
{
    // The events are JSON object texts already: the body is put together around them.
    QByteArray out = "{\"api_key\":" + QByteArray::fromStdString(nlohmann::json(m_apiKey.toStdString()).dump())
                     + ",\"batch\":[";
    for (std::size_t i = 0; i < batch.size(); ++i) {
        if (i > 0)
            out += ',';
        out += batch[i].event;
    }
    out += "]}";
    return out;
}

void PostHogApiProvider::removeSent(const std::deque<Queued>& batch)
{
    std::unordered_set<std::uint64_t> sent;
    for (const auto& q : batch)
        sent.insert(q.id);
    // Matches by id and not by position: if the bound pushed out two of the 50 events during the
    // post, removing the first 50 would also take two that were never sent.
    std::erase_if(m_queue, [&](const Queued& q) { return sent.count(q.id) > 0; });
    keep();
}

void PostHogApiProvider::load()
{
    if (!m_ports.queueFile)
        return;
    QFile file(*m_ports.queueFile);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        api_provider_local::logWarning(QStringLiteral("❌ PostHog API: Cannot read the kept queue"));
        return;
    }
    // One event per line: a JSON text written by this class never holds a raw line break.
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Skips the empty piece after the last line break and a line cut short. This checks the outer
    // braces only, not the JSON between them. Ids are given anew, as the file holds none.
    for (const QByteArray& line : lines)
        if (line.startsWith('{') && line.endsWith('}'))
            m_queue.push_back({m_nextId++, line});
    while (m_queue.size() > m_ports.maxQueued)
        m_queue.pop_front();
}

void PostHogApiProvider::keep() const
{
    if (!m_ports.queueFile)
        return;
    QDir().mkpath(QFileInfo(*m_ports.queueFile).absolutePath());
    // QSaveFile writes to a temporary file and replaces the old one at `commit`, so a write that
    // fails midway leaves the earlier queue readable. The queue in memory is unaffected by a
    // failure here.
    QSaveFile file(*m_ports.queueFile);
    if (!file.open(QIODevice::WriteOnly)) {
        api_provider_local::logWarning(QStringLiteral("❌ PostHog API: Cannot keep the queue"));
        return;
    }
    for (const auto& q : m_queue) {
        file.write(q.event);
        file.write("\n");
    }
    if (!file.commit())
        api_provider_local::logWarning(QStringLiteral("❌ PostHog API: Cannot keep the queue"));
}

} // namespace pellum::analytics
