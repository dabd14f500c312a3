#pragma once

#include "core/async/Future.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pellum::analytics {

//! The answer to one batch post: the HTTP status, or 0 and why none came.
struct PostAnswer
{
    int status = 0;
    QString error;
};

struct PostHogApiPorts
{
    //! Posts \a body as JSON to \a url; completes with the answer (required). The sender
    //! stops waiting after \a limit by itself; the port should end the request by then too.
    std::function<Future<PostAnswer>(const QUrl& url, const QByteArray& body, std::chrono::milliseconds limit)> post;
    //! Where the queue is kept across restarts; none keeps it in memory only.
    std::optional<QString> queueFile;
    //! The most events queued; the oldest go first when more arrive.
    std::size_t maxQueued = 1000;
};

//! \brief The batch sender: events wait in a bounded queue, kept in a file when one is
//! given, and go to "<host>/batch/" in posts of at most 50.
//!
//! One send runs at a time (concurrent `flush` calls share it) and at most one retry timer
//! is pending. A post that times out after 15 s, fails, or is answered 429 or 5xx keeps its
//! events and is retried after 10 s times the failures in a row, at most 120 s; any other
//! answer removes the batch (a status outside 2xx drops its events with a log line). Timers
//! run on `async::Clock`. Held through a shared pointer: a send and a timer keep it alive
//! only as long as someone holds it.
class PostHogApiProvider : public std::enable_shared_from_this<PostHogApiProvider>
{
public:
    static constexpr std::size_t kBatchSize = 50;
    static constexpr std::chrono::milliseconds kPostLimit{15000};
    static constexpr std::chrono::milliseconds kRetryStep{10000};
    static constexpr std::chrono::milliseconds kRetryCap{120000};

    //! Loads the kept queue, when there is one. Throws ArgumentError without a post port.
    PostHogApiProvider(QString host, QString apiKey, PostHogApiPorts ports);

    //! True when the key is set (logs "Invalid configuration" and answers false otherwise).
    Future<bool> initialize();
    bool isInitialized() const { return m_initialised; }

    //! Adds one event (a JSON object text) at the end of the queue and keeps the queue.
    void enqueue(QByteArray event);
    //! Cancels the retry timer and sends the queue (or joins the running send); completes when
    //! the queue is empty or a retry has been scheduled.
    Future<void> flush();
    //! Starts a timer that flushes after \a delay, unless a timer is pending already.
    void schedule(std::chrono::milliseconds delay);
    //! Cancels the pending timer.
    void cancelTimer();

    std::size_t queued() const { return m_queue.size(); }
    int consecutiveFailures() const { return m_failures; }
    bool timerPending() const { return m_timerPending; }

private:
    struct Queued
    {
        std::uint64_t id;
        QByteArray event;
    };

    static Future<void> send(std::shared_ptr<PostHogApiProvider> self);
    void retryLater(const QString& reason);
    QByteArray body(const std::deque<Queued>& batch) const;
    void removeSent(const std::deque<Queued>& batch);
    void load();
    void keep() const;

    QString m_host;
    QString m_apiKey;
    PostHogApiPorts m_ports;
    bool m_initialised = false;
    std::deque<Queued> m_queue;
    std::uint64_t m_nextId = 1;
    std::optional<Future<void>> m_sending;
    bool m_timerPending = false;
    //! Bumped by every timer started or cancelled: a timer whose token is stale does nothing.
    std::uint64_t m_timerToken = 0;
    int m_failures = 0;
};

} // namespace pellum::analytics
