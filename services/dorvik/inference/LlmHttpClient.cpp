/*
 * Sends one POST and feeds the reply to a reader as it arrives. stream builds the request and
 * hands it to a StreamCall, which lives as long as its reply's connections. The head decides the
 * path: below 400 the bytes go through the UTF-8 decoder to the chosen reader, from 400 on they
 * are gathered for the error. Reply signals, the head timer and the cancel signal all end in fail
 * or succeed; the first to complete the future wins and the rest find ended() true.
 */
#include "services/dorvik/inference/LlmHttpClient.h"

#include "core/async/CancelSignal.h"
#include "core/async/Clock.h"
#include "services/dorvik/inference/ProviderErrors.h"
#include "services/dorvik/inference/SecretMask.h"

#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <string>

namespace pellum::dorvik {

namespace llm_http_client_local {

//! One call of `stream`: its reply, reader, decoder and completion, alone.
class StreamCall : public std::enable_shared_from_this<StreamCall>
{
public:
    // Both readers get the callback, but m_mode decides which one is fed.
    StreamCall(StreamReading reading, QStringList secrets)
        : m_mode(reading.mode()), m_secrets(std::move(secrets)), m_sse(reading.callback()),
          m_objects(reading.callback())
    {
    }

    // The call must already be held by a shared_ptr, because shared_from_this throws otherwise.
    Future<StreamResult> start(const std::shared_ptr<async::CancelSignal>& cancel, QNetworkRequest request,
                               const QByteArray& body)
    {
        QNetworkReply* reply = LlmHttpClient::network().post(request, body);
        m_reply = reply;
        // The timer and the cancel signal hold the call weakly, so neither keeps a finished call
        // and its buffers alive.
        std::weak_ptr<StreamCall> weak = weak_from_this();
        auto self = shared_from_this();
        // The connections own the call until the reply is gone.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [self] { self->onHead(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [self] { self->onReadyRead(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->onFinished(); });
        // The timer is not stopped when the head arrives; onHeadTimeout then finds m_headSeen set
        // and does nothing.
        async::Clock::schedule(LlmHttpClient::kHeadTimeout, [weak] {
            if (auto call = weak.lock())
                call->onHeadTimeout();
        });
        if (cancel)
            m_cancelled = cancel->onCancel([weak] {
                if (auto call = weak.lock())
                    call->onCancel();
            });
        return m_done.future();
    }

private:
    bool ended() const { return m_done.isCompleted(); }

    void fail(std::exception_ptr error)
    {
        if (ended())
            return;
        // The future is completed before release, because aborting the reply emits finished() and
        // onFinished must by then see the call as ended.
        m_done.completeError(std::move(error));
        release();
    }

    void succeed()
    {
        if (ended())
            return;
        m_done.complete(StreamResult{m_status, m_headers});
        release();
    }

    //! Stops reading: an unfinished reply is aborted, and the reply goes away later.
    void release()
    {
        m_cancelled.reset();
        if (QNetworkReply* reply = m_reply.data()) {
            // Cleared before abort, whose signals run the handlers at once; they return when they
            // find no reply.
            m_reply.clear();
            if (reply->isRunning())
                reply->abort();
            // Not deleted directly, since this can run inside one of the reply's own signals.
            reply->deleteLater();
        }
    }

    // Called on metaDataChanged and again before any body or ending is handled, so status and
    // headers are known whichever signal comes first. Once a valid status has been read, further
    // calls do nothing.
    void onHead()
    {
        if (m_headSeen || !m_reply)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_headSeen = true;
        m_status = status.toInt();
        for (const auto& [name, value] : m_reply->rawHeaderPairs())
            m_headers.set(QString::fromLatin1(name), QString::fromUtf8(value));
    }

    void onReadyRead()
    {
        if (ended() || !m_reply)
            return;
        onHead();
        const QByteArray bytes = m_reply->readAll();
        // An error body is not meant for the reader: the JSON of a 429 is kept whole for the
        // exception instead of reaching the callback.
        if (!m_headSeen || m_status >= 400)
            m_errorBody += bytes;
        else
            read(bytes);
    }

    void read(const QByteArray& bytes)
    {
        m_decoded.clear();
        const bool valid = m_decoder.decode(bytes.constData(), static_cast<std::size_t>(bytes.size()), m_decoded);
        // What came before a malformed sequence is read first, however the pieces fell.
        if (!m_decoded.empty()) {
            if (m_mode == StreamReading::Mode::serverSentEvents)
                m_sse.feed(m_decoded.data(), m_decoded.size());
            else
                m_objects.feed(m_decoded.data(), m_decoded.size());
        }
        // Does nothing if the call has already ended, because fail checks that first.
        if (!valid)
            fail(std::make_exception_ptr(StreamInterruptedException(m_status)));
    }

    void onFinished()
    {
        if (ended() || !m_reply)
            return;
        onHead();
        // Qt also reports a status of 400 or more as an error. The status is therefore tested
        // before this value, or a 429 would be taken for an interrupted stream.
        const QNetworkReply::NetworkError error = m_reply->error();
        if (!m_headSeen) {
            const QString reason = maskSecrets(m_reply->errorString(), m_secrets);
            return fail(std::make_exception_ptr(ProviderException(QStringLiteral("Network error: ") + reason, 0)));
        }
        if (m_status >= 400) {
            m_errorBody += m_reply->readAll();
            // Masked only once the whole body is joined, so a credential or a multi-byte character
            // split between two pieces is complete by then.
            const QString body = maskSecrets(QString::fromUtf8(m_errorBody), m_secrets);
            return fail(std::make_exception_ptr(
                ProviderException(QStringLiteral("HTTP %1").arg(m_status), m_status, body, m_headers)));
        }
        // Bytes may still be waiting when the reply finishes. Reading them can fail the call on
        // malformed UTF-8, hence the second check of ended().
        const QByteArray rest = m_reply->readAll();
        if (!rest.isEmpty())
            read(rest);
        if (ended())
            return;
        // A body that stops in the middle of a character counts as interrupted, even when the
        // transport saw no error.
        if (error != QNetworkReply::NoError || !m_decoder.finish())
            return fail(std::make_exception_ptr(StreamInterruptedException(m_status)));
        // The reader is finished before the future completes, so anything it still passes on comes
        // ahead of the result.
        if (m_mode == StreamReading::Mode::serverSentEvents)
            m_sse.finish();
        else
            m_objects.finish();
        succeed();
    }

    // The message spells out the seconds, so it has to change together with kHeadTimeout. Status
    // 408 is among those isRetryable accepts.
    void onHeadTimeout()
    {
        if (ended() || m_headSeen)
            return;
        fail(std::make_exception_ptr(ProviderException(QStringLiteral("Request timeout after 60s"), 408)));
    }

    // Before the head, or during an error body, there is nothing useful to answer with. After a
    // head of 200 the call succeeds with that status, without finishing decoder or reader, as the
    // body was cut short on purpose.
    void onCancel()
    {
        if (ended())
            return;
        if (!m_headSeen || m_status >= 400)
            return fail(std::make_exception_ptr(RequestCancelledException::instance()));
        // What arrived so far has been read; the call answers with it.
        succeed();
    }

    StreamReading::Mode m_mode;
    QStringList m_secrets;
    SseReader m_sse;
    RawObjectReader m_objects;
    Utf8Decoder m_decoder;
    std::string m_decoded;
    // Null before start, after release, and when the reply is destroyed from elsewhere.
    QPointer<QNetworkReply> m_reply;
    async::CancelSignal::Subscription m_cancelled;
    Completer<StreamResult> m_done;
    bool m_headSeen = false;
    int m_status = 0;
    HttpHeaders m_headers;
    // Raw bytes, decoded in onFinished.
    QByteArray m_errorBody;
};

} // namespace llm_http_client_local

QNetworkAccessManager& LlmHttpClient::network()
{
    // Lives until the process ends: requests may stream until the very end, and a manager
    // destroyed after the application object would take its replies down with it.
    static auto* const manager = new QNetworkAccessManager();
    return *manager;
}

Future<StreamResult> LlmHttpClient::stream(std::shared_ptr<async::CancelSignal> cancel, QString body, HttpHeaders headers,
                                           QUrl url, StreamReading reading)
{
    // Checked before anything is sent, so a request cancelled beforehand never reaches the
    // network.
    if (cancel && cancel->isCancelled())
        return Future<StreamResult>::failed(std::make_exception_ptr(RequestCancelledException::instance()));
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers.fields())
        request.setRawHeader(name.toLatin1(), value.toUtf8());
    // Model replies are long-lived streams; only the wait for the head is limited, on the
    // async clock.
    request.setTransferTimeout(0);
    // A redirect is not followed: a 302 comes back as the response itself, and the headers and
    // body are not sent on to its target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto call = std::make_shared<llm_http_client_local::StreamCall>(std::move(reading), credentialsOf(headers));
    // The local pointer may go: the connections made in start keep the call alive.
    return call->start(cancel, std::move(request), body.toUtf8());
}

} // namespace pellum::dorvik
