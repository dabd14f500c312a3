#pragma once

#include "core/errors/Errors.h"

#include <string>

namespace pellum::bridge {

//! The kinds of core failure that the program acts on beyond showing them. A core that
//! knows the kind puts its code word first in the message ("<code>: <text>"); the code
//! is read only from there, so outside text inside a message can never pose as one.
enum class NativeCoreErrorCode {
    Unknown,
    //! The crypto store was created by another user: sign out.
    CryptoStoreOtherUser,
    //! The crypto store was created by another login of this user: rebuild it.
    CryptoStoreOtherDevice,
    //! setupSecretStorage without force: the server has a key backup but no secret
    //! storage; ask the user for the recovery key instead.
    ExistingBackupFound,
    //! setupSecretStorage with force: this account type cannot reset cross-signing.
    CrossSigningResetUnsupported,
};

//! \brief An error that the native core returned for a call, a stream or a callback.
//!
//! The text form is "NativeCoreException(" + message + ")", so a search of what() for a
//! word of the core's message finds it.
class NativeCoreException : public RecoverableError
{
public:
    explicit NativeCoreException(std::string message);

    const std::string& message() const { return m_message; }
    NativeCoreErrorCode code() const { return m_code; }

    //! The code word that opens \a message, or Unknown.
    static NativeCoreErrorCode codeOf(const std::string& message);
    //! "crypto_store_other_user", "EXISTING_BACKUP_FOUND", ...; empty for Unknown.
    static const char* codeWord(NativeCoreErrorCode code);

private:
    std::string m_message;
    NativeCoreErrorCode m_code;
};

} // namespace pellum::bridge
