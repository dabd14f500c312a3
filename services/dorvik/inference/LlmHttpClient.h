#pragma once

#include "core/async/Future.h"
#include "services/dorvik/inference/HttpHeaders.h"
#include "services/dorvik/inference/StreamReaders.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace pellum::async {
class CancelSignal;
}

namespace pellum::dorvik {

//! What a stream answers once its response has ended.
struct StreamResult
{
    int statusCode = 0;
    //! The response headers; look-ups ignore letter case.
    HttpHeaders headers;
};

//! \brief How a response body is read, fixed by the provider for the whole request.
//!
//! Server-sent events for the Anthropic and OpenAI-compatible formats; a streamed JSON
//! array of objects for the Gemini format. The body's content never switches the reader:
//! a Gemini reply whose text says "metadata:" is still read as objects.
class StreamReading
{
public:
    enum class Mode { serverSentEvents, rawObjects };

    //! Each "data:" payload that is JSON goes to \a onEvent.
    static StreamReading events(StreamItemCallback onEvent) { return {Mode::serverSentEvents, std::move(onEvent)}; }
    //! Each complete top-level JSON object goes to \a onObject.
    static StreamReading objects(StreamItemCallback onObject) { return {Mode::rawObjects, std::move(onObject)}; }

    Mode mode() const { return m_mode; }
    const StreamItemCallback& callback() const { return m_callback; }

private:
    StreamReading(Mode mode, StreamItemCallback callback) : m_mode(mode), m_callback(std::move(callback)) {}

    Mode m_mode;
    StreamItemCallback m_callback;
};

//! \brief The streaming HTTP client of every model request: one POST, the reply read
//! piece by piece as it arrives, over one network manager shared by the whole process.
//!
//! Failures (all thrown from the returned future):
//! - status 400 or more: ProviderException "HTTP <status>" with the whole body and the
//!   response headers;
//! - no response head within 60 s on the async clock: ProviderException "Request timeout
//!   after 60s", 408;
//! - a transport failure before the head: ProviderException "Network error: <reason>", 0;
//! - the cancel signal before the head (or while an error body is read):
//!   RequestCancelledException;
//! - the body breaks, or holds malformed UTF-8: StreamInterruptedException with the status.
//! The cancel signal while the body streams ends the call normally with what was read.
//! The body itself has no time limit. Request header values never appear in an error:
//! credentials the server echoes in its body or that the network layer names are masked.
//!
//! Several streams may run at once; each has its own buffer and reader. UI thread only.
class LlmHttpClient
{
public:
    static constexpr std::chrono::milliseconds kHeadTimeout{60'000};

    LlmHttpClient() = delete;

    //! POSTs \a body (sent as UTF-8) to \a url with \a headers, in their order, and feeds
    //! the response body to \a reading. \a cancel may be null.
    static Future<StreamResult> stream(std::shared_ptr<async::CancelSignal> cancel, QString body, HttpHeaders headers,
                                       QUrl url, StreamReading reading);

    //! The shared network manager: made on first use, never closed.
    static QNetworkAccessManager& network();
};

} // namespace pellum::dorvik
