/*
 * Builds the exception for core errors and maps errors to codes in two ways: from the kind number,
 * and from a captured exception.
 */
#include "corelink/NativeCoreException.h"

#include "native/varnel_core/VarnelCoreAbi.h"

namespace pellum::corelink {

// The base class is initialised first, so it reads message before the move into m_message empties
// it.
NativeCoreException::NativeCoreException(std::string message, NativeCoreErrorCode code)
    : RecoverableError("NativeCoreException(" + message + ")"), m_message(std::move(message)), m_code(code)
{
}

NativeCoreErrorCode NativeCoreException::codeOfKind(int32_t kind)
{
    switch (kind) {
    case VC_ERROR_KIND_CRYPTO_STORE_OTHER_USER:
        return NativeCoreErrorCode::CryptoStoreOtherUser;
    case VC_ERROR_KIND_CRYPTO_STORE_OTHER_DEVICE:
        return NativeCoreErrorCode::CryptoStoreOtherDevice;
    case VC_ERROR_KIND_EXISTING_BACKUP_FOUND:
        return NativeCoreErrorCode::ExistingBackupFound;
    case VC_ERROR_KIND_CROSS_SIGNING_RESET_UNSUPPORTED:
        return NativeCoreErrorCode::CrossSigningResetUnsupported;
    default:
        return NativeCoreErrorCode::Unknown;
    }
}

NativeCoreErrorCode NativeCoreException::codeOf(const std::exception_ptr& error)
{
    // std::rethrow_exception must not be given a null pointer, hence the early return.
    if (!error)
        return NativeCoreErrorCode::Unknown;
    // Rethrowing is the way to learn the type behind an exception_ptr. The reference catch also
    // matches derived classes; anything else ends as Unknown, so no exception escapes.
    try {
        std::rethrow_exception(error);
    } catch (const NativeCoreException& e) {
        return e.code();
    } catch (...) {
        return NativeCoreErrorCode::Unknown;
    }
}

} // namespace pellum::corelink
