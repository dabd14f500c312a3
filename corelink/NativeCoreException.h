#pragma once

#include "core/errors/Errors.h"

#include <cstdint>
#include <exception>
#include <string>

namespace pellum::corelink {

//! The kinds of core failure that the program acts on beyond showing them. The core sends
//! the kind as a number in the error frame (VC_ERROR_KIND_*, VarnelCoreAbi.h); the message
//! is never searched for it, so outside text inside a message can never pose as one.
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
    explicit NativeCoreException(std::string message, NativeCoreErrorCode code = NativeCoreErrorCode::Unknown);

    const std::string& message() const { return m_message; }
    NativeCoreErrorCode code() const { return m_code; }

    //! The code of an error kind number of the wire (VC_ERROR_KIND_*); Unknown for a
    //! number this program does not know.
    static NativeCoreErrorCode codeOfKind(int32_t kind);
    //! The code of \a error when it is a NativeCoreException, else Unknown.
    static NativeCoreErrorCode codeOf(const std::exception_ptr& error);

private:
    std::string m_message;
    NativeCoreErrorCode m_code;
};

} // namespace pellum::corelink
