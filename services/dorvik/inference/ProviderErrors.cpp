/*
 * Defines the exceptions of a model request and the texts and retry rule that go with them. textOf
 * composes the message of a ProviderException, both for the base class and for text().
 * streamErrorException turns an error event from inside a stream into the same type, so
 * isRetryable treats it like an HTTP error. failureText gives one wording for any stored exception
 * and supplies the last error's text when retries run out.
 */
#include "services/dorvik/inference/ProviderErrors.h"

#include "core/errors/Errors.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace pellum::dorvik {

namespace provider_errors_local {

// Limits only the composed text, counted in UTF-16 units; m_body keeps the full body.
constexpr int kBodyShown = 500;

QString retryExhaustedText(const std::vector<std::exception_ptr>& errors)
{
    if (errors.empty())
        return QStringLiteral("RetryExhaustedException: no underlying errors");
    // The error's text is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("RetryExhaustedException: %1 attempts failed. Last: %2")
        .arg(errors.size())
        .arg(failureText(errors.back()));
}

} // namespace provider_errors_local

// Status 503 with message "HTTP 503" and body "busy" gives "ProviderException(503): HTTP 503 -
// busy". An empty body is left out like a missing one.
QString ProviderException::textOf(const QString& message, int status, const std::optional<QString>& body)
{
    QString text = QStringLiteral("ProviderException(%1): %2").arg(status).arg(message);
    if (body && !body->isEmpty()) {
        text += QStringLiteral(" - ");
        if (body->size() > provider_errors_local::kBodyShown)
            text += body->left(provider_errors_local::kBodyShown) + QStringLiteral("...");
        else
            text += *body;
    }
    return text;
}

// The base class is initialised first, so textOf reads message and body before they are moved into
// the members.
ProviderException::ProviderException(QString message, int statusCode, std::optional<QString> body, HttpHeaders headers)
    : RecoverableError(textOf(message, statusCode, body).toStdString()), m_message(std::move(message)),
      m_statusCode(statusCode), m_body(std::move(body)), m_headers(std::move(headers))
{
}

QString ProviderException::text() const
{
    return textOf(m_message, m_statusCode, m_body);
}

bool ProviderException::isRetryable() const
{
    // The server's hint outranks the status: "false" on a 503 forbids a retry, and any value other
    // than "true" does too. Without the header, 429 and 503 are retryable and 400 is not.
    if (const auto hint = m_headers.value(QStringLiteral("x-should-retry")))
        return hint->toLower() == QLatin1String("true");
    return m_statusCode == 408 || m_statusCode == 409 || m_statusCode == 429 || m_statusCode >= 500;
}

const char* const StreamInterruptedException::kMessage = "Response stream ended before the reply finished";

StreamInterruptedException::StreamInterruptedException(int statusCode)
    : ProviderException(QString::fromLatin1(kMessage), statusCode)
{
}

EmptyReplyException::EmptyReplyException()
    : ProviderException(QStringLiteral("The model ended its reply without a word"), 200)
{
}

OutputLimitException::OutputLimitException()
    : ProviderException(QStringLiteral("The reply ran out of output tokens before it said anything"), 200)
{
}

UnsupportedMediaException::UnsupportedMediaException(QString mimeType, QString provider)
    : RecoverableError(QStringLiteral("UnsupportedMediaException: %1 cannot send %2").arg(provider, mimeType).toStdString()),
      m_mimeType(std::move(mimeType)), m_provider(std::move(provider))
{
}

RequestCancelledException::RequestCancelledException()
    : RecoverableError("RequestCancelledException: Request was cancelled")
{
}

// One object for the whole process; std::make_exception_ptr copies it, so callers can use it
// freely.
const RequestCancelledException& RequestCancelledException::instance()
{
    static const RequestCancelledException shared;
    return shared;
}

// As in ProviderException, the text is built before the errors are moved into the member.
RetryExhaustedException::RetryExhaustedException(std::vector<std::exception_ptr> errors)
    : RecoverableError(provider_errors_local::retryExhaustedText(errors).toStdString()), m_errors(std::move(errors))
{
}

ProviderException streamErrorException(const QString& eventJson, const HttpHeaders& headers)
{
    // Parsing does not throw here: malformed JSON yields a value that is no object, which leaves
    // status 500 and no body.
    const auto event = nlohmann::ordered_json::parse(eventJson.toStdString(), nullptr, false);
    int status = 500;
    std::optional<QString> body;
    if (event.is_object()) {
        const auto s = event.find("status");
        if (s != event.end() && s->is_number()) {
            const double value = s->get<double>();
            if (std::isfinite(value))
                status = static_cast<int>(value);
        }
        const auto e = event.find("error");
        // A string is taken as it is, since dump would put it in quotes; other kinds are kept as
        // JSON text. {"status":429,"error":"slow"} gives status 429 and body "slow".
        if (e != event.end())
            body = e->is_string() ? QString::fromStdString(e->get<std::string>()) : QString::fromStdString(e->dump());
    }
    return ProviderException(QStringLiteral("Model error (%1)").arg(status), status, body, headers);
}

// Rethrowing is the way to learn the type behind an exception_ptr. Classes derived from
// ProviderException land in the first handler too; a null pointer gives "no error".
QString failureText(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ProviderException& e) {
        return e.text();
    } catch (...) {
        return QString::fromStdString(errorText(error));
    }
    return QStringLiteral("no error");
}

} // namespace pellum::dorvik
