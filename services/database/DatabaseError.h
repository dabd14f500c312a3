#pragma once

#include "core/errors/Errors.h"

#include <string>

namespace pellum::database {

//! \brief A statement, an open or a schema step that SQLite refused.
//!
//! Carries SQLite's primary and extended result codes (SQLITE_CONSTRAINT = 19,
//! SQLITE_CONSTRAINT_UNIQUE = 2067, SQLITE_BUSY = 5, ...); the text is SQLite's own message.
class DatabaseError : public RecoverableError
{
public:
    DatabaseError(const std::string& what, int code = 0, int extendedCode = 0)
        : RecoverableError(what), m_code(code), m_extendedCode(extendedCode)
    {
    }
    int code() const { return m_code; }
    int extendedCode() const { return m_extendedCode; }

private:
    int m_code;
    int m_extendedCode;
};

} // namespace pellum::database
