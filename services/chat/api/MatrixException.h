#pragma once

#include "core/errors/Errors.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

//! \brief An error reply of the homeserver.
//!
//! The text form is "MatrixException: [<status>] <errcode> - <error>".
class MatrixException : public RecoverableError
{
public:
    MatrixException(QString errcode, QString error, int statusCode, std::optional<int> retryAfterMs = std::nullopt);

    //! From an error reply: its JSON "errcode" and "error" ("M_UNKNOWN", "Unknown error"
    //! when absent), and "retry_after_ms" only for status 429. A body that is no JSON
    //! object gives "M_UNKNOWN" and "Failed to parse error response: " and the body.
    static MatrixException fromResponse(int statusCode, const QByteArray& body);

    const QString& errcode() const { return m_errcode; }
    const QString& error() const { return m_error; }
    int statusCode() const { return m_statusCode; }
    std::optional<int> retryAfterMs() const { return m_retryAfterMs; }

    //! The token was refused or the account may not act.
    bool isAuthenticationError() const;

private:
    QString m_errcode;
    QString m_error;
    int m_statusCode;
    std::optional<int> m_retryAfterMs;
};

//! \brief No HTTP answer came from the homeserver (refused, dropped or timed out).
class MatrixNetworkError : public RecoverableError
{
public:
    using RecoverableError::RecoverableError;
};

} // namespace pellum::chat
