#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace pellum {

//! \brief Base of the ordinary, recoverable errors: bad input from outside, a backend or
//! native-core failure, a time-out. Listeners swallow these; screens show them.
class RecoverableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

//! \brief Base of programming errors: a call in the wrong state, a bad argument, an
//! operation that is not implemented. These end a listener pass and are never shown
//! with the "Exception:" prefix stripped.
class ProgrammingError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

//! A call made in a state that does not allow it ("Operation cancelled due to queue clear").
class StateError : public ProgrammingError
{
public:
    using ProgrammingError::ProgrammingError;
};

//! An argument outside what the callee accepts.
class ArgumentError : public ProgrammingError
{
public:
    using ProgrammingError::ProgrammingError;
};

//! An operation that this build does not provide. Never sent to error tracking.
class UnimplementedError : public ProgrammingError
{
public:
    explicit UnimplementedError(const std::string& what = {}) : ProgrammingError(what) {}
};

//! Text or bytes that do not have the expected shape.
class FormatError : public RecoverableError
{
public:
    using RecoverableError::RecoverableError;
};

//! A wait that ran out of time. The work waited for goes on.
class TimeoutError : public RecoverableError
{
public:
    explicit TimeoutError(const std::string& what = "Future not completed") : RecoverableError(what) {}
};

//! A failed backend request; carries the HTTP status when there was one.
class BackendError : public RecoverableError
{
public:
    BackendError(const std::string& what, int status = 0, std::string code = {})
        : RecoverableError(what), m_status(status), m_code(std::move(code))
    {
    }
    int status() const { return m_status; }
    const std::string& code() const { return m_code; }

private:
    int m_status;
    std::string m_code;
};

//! The text of any error held in \a error ("unknown error" for a non-standard one).
std::string errorText(const std::exception_ptr& error);

//! True for an ordinary error: a RecoverableError, or any std::runtime_error thrown by a
//! library (SQLite, system calls). Everything else counts as a programming error.
bool isRecoverable(const std::exception_ptr& error);

//! True when \a error is an UnimplementedError.
bool isUnimplemented(const std::exception_ptr& error);

} // namespace pellum
