#include "bridge/NativeCoreException.h"

#include <string_view>

namespace pellum::bridge {

NativeCoreException::NativeCoreException(std::string message)
    : RecoverableError("NativeCoreException(" + message + ")"), m_message(std::move(message)),
      m_code(codeOf(m_message))
{
}

NativeCoreErrorCode NativeCoreException::codeOf(const std::string& message)
{
    const auto end = message.find(": ");
    if (end == std::string::npos)
        return NativeCoreErrorCode::Unknown;
    const std::string_view word(message.data(), end);
    for (auto code : {NativeCoreErrorCode::CryptoStoreOtherUser, NativeCoreErrorCode::CryptoStoreOtherDevice,
                      NativeCoreErrorCode::ExistingBackupFound, NativeCoreErrorCode::CrossSigningResetUnsupported}) {
        if (word == codeWord(code))
            return code;
    }
    return NativeCoreErrorCode::Unknown;
}

const char* NativeCoreException::codeWord(NativeCoreErrorCode code)
{
    switch (code) {
    case NativeCoreErrorCode::CryptoStoreOtherUser:
        return "crypto_store_other_user";
    case NativeCoreErrorCode::CryptoStoreOtherDevice:
        return "crypto_store_other_device";
    case NativeCoreErrorCode::ExistingBackupFound:
        return "EXISTING_BACKUP_FOUND";
    case NativeCoreErrorCode::CrossSigningResetUnsupported:
        return "CROSS_SIGNING_RESET_UNSUPPORTED";
    case NativeCoreErrorCode::Unknown:
        break;
    }
    return "";
}

} // namespace pellum::bridge
