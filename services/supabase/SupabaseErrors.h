#pragma once

//! \file
//! The error kinds of the backend clients. Callers tell them apart by type; each carries
//! the HTTP status (0 when no answer came) and the backend's error code when it gave one.

#include "core/errors/Errors.h"

#include <string>

namespace pellum::supabase {

//! \brief Base of every failure of the authentication client.
class AuthException : public BackendError
{
public:
    using BackendError::BackendError;
};

//! The authentication API answered with an error (its code: "otp_expired",
//! "refresh_token_not_found", "over_email_send_rate_limit", ...).
class AuthApiException : public AuthException
{
public:
    using AuthException::AuthException;
};

//! The password does not meet the backend's rules.
class AuthWeakPasswordException : public AuthException
{
public:
    using AuthException::AuthException;
};

//! No answer, or an answer that says "try again later" (502, 503, 504).
class AuthRetryableFetchException : public AuthException
{
public:
    using AuthException::AuthException;
};

//! An operation that needs a session was asked for while nobody is signed in.
class AuthSessionMissingException : public AuthException
{
public:
    AuthSessionMissingException() : AuthException("Auth session missing!", 400, "session_missing") {}
};

//! The client's catch-all kind: an answer it could not make sense of.
class AuthUnknownException : public AuthException
{
public:
    using AuthException::AuthException;
};

//! \brief A failed table or procedure request; code, details and hint as the API gave them.
class PostgrestException : public BackendError
{
public:
    PostgrestException(const std::string& message, int status, std::string code, std::string details = {},
                       std::string hint = {})
        : BackendError(message, status, std::move(code)), m_details(std::move(details)), m_hint(std::move(hint))
    {
    }
    const std::string& details() const { return m_details; }
    const std::string& hint() const { return m_hint; }

private:
    std::string m_details;
    std::string m_hint;
};

//! A failed storage request.
class StorageException : public BackendError
{
public:
    using BackendError::BackendError;
};

//! A failed edge-function call.
class FunctionsException : public BackendError
{
public:
    using BackendError::BackendError;
};

//! No answer at all: refused connection, time-out, reset. Status 0.
class BackendNetworkError : public BackendError
{
public:
    explicit BackendNetworkError(const std::string& what) : BackendError(what, 0, "network") {}
};

} // namespace pellum::supabase
