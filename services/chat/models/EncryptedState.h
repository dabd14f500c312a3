#pragma once

#include <QtCore/QString>

namespace pellum::chat {

//! \brief How an event that could not be decrypted is shown. Never stored.
enum class EncryptedState {
    encrypted,
    decrypting,
    unavailable,
};

//! "EncryptedState.decrypting".
inline QString toString(EncryptedState state)
{
    switch (state) {
    case EncryptedState::encrypted: return QStringLiteral("EncryptedState.encrypted");
    case EncryptedState::decrypting: return QStringLiteral("EncryptedState.decrypting");
    case EncryptedState::unavailable: return QStringLiteral("EncryptedState.unavailable");
    }
    return {};
}

} // namespace pellum::chat
