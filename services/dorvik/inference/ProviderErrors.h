#pragma once

#include "core/errors/Errors.h"
#include "services/dorvik/inference/HttpHeaders.h"

#include <QtCore/QString>

#include <exception>
#include <optional>
#include <vector>

namespace pellum::dorvik {

//! \brief A failed model step: an HTTP error status, a time-out, a network failure, an
//! interrupted stream or an error event of the stream.
//!
//! `statusCode` is 0 when no response arrived; `headers` are the response headers (empty
//! without a response). The text form is "ProviderException(<status>): <message>", then
//! " - " and the body (its first 500 characters and "..." when longer) when there is one.
//! Bodies that reach here from the HTTP client have had the request's credentials masked.
class ProviderException : public RecoverableError
{
public:
    ProviderException(QString message, int statusCode, std::optional<QString> body = std::nullopt,
                      HttpHeaders headers = {});

    const QString& message() const { return m_message; }
    int statusCode() const { return m_statusCode; }
    const std::optional<QString>& body() const { return m_body; }
    const HttpHeaders& headers() const { return m_headers; }
    QString text() const;

    //! A header "x-should-retry" decides when present (retryable exactly when it reads
    //! "true" in any case); otherwise 408, 409, 429 and every status from 500 are.
    bool isRetryable() const;

    //! The text form for \a message, \a status and \a body.
    static QString textOf(const QString& message, int status, const std::optional<QString>& body);

private:
    QString m_message;
    int m_statusCode;
    std::optional<QString> m_body;
    HttpHeaders m_headers;
};

//! The response ended, broke or held malformed UTF-8 before the reply finished.
class StreamInterruptedException : public ProviderException
{
public:
    explicit StreamInterruptedException(int statusCode);
    static const char* const kMessage;
};

//! The model ended its reply without a word (raised by the agent loop).
class EmptyReplyException : public ProviderException
{
public:
    EmptyReplyException();
};

//! The reply ran out of output tokens before it said anything (raised by the agent loop).
class OutputLimitException : public ProviderException
{
public:
    OutputLimitException();
};

//! A media part the provider cannot send; raised while the request body is built.
class UnsupportedMediaException : public RecoverableError
{
public:
    UnsupportedMediaException(QString mimeType, QString provider);
    const QString& mimeType() const { return m_mimeType; }
    const QString& provider() const { return m_provider; }

private:
    QString m_mimeType;
    QString m_provider;
};

//! The cancel signal completed before the response began (or during a retry wait).
class RequestCancelledException : public RecoverableError
{
public:
    RequestCancelledException();
    //! The one shared value that every cancelled request throws.
    static const RequestCancelledException& instance();
};

//! \brief The end of a run of retries: every failure, in order.
class RetryExhaustedException : public RecoverableError
{
public:
    explicit RetryExhaustedException(std::vector<std::exception_ptr> errors);
    const std::vector<std::exception_ptr>& errors() const { return m_errors; }
    //! The last failure; null when there were none.
    std::exception_ptr lastError() const { return m_errors.empty() ? nullptr : m_errors.back(); }

private:
    std::vector<std::exception_ptr> m_errors;
};

//! \brief The failure of a stream that carried an error event (a JSON object, as text).
//!
//! Status is the event's numeric "status" (as an integer), else 500; message "Model error
//! (<status>)"; body the event's "error" when it is a text, else that value as JSON text.
//! An event text that is not a JSON object gives status 500 without a body.
ProviderException streamErrorException(const QString& eventJson, const HttpHeaders& headers);

//! The text of any failure held in \a error, as the retry warning and logs show it.
QString failureText(const std::exception_ptr& error);

} // namespace pellum::dorvik
