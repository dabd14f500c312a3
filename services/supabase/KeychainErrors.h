#pragma once

#include <QtCore/QString>
#include <qt6keychain/keychain.h>

#include <exception>

namespace pellum::supabase {

//! A keystore job's failure as the exception the secret stores throw: KeystoreUnavailable
//! when no keystore answers (\a keystoreOnBus false, or no backend), a RecoverableError when
//! the user refused, KeystoreCannotStore for every other answer (no default collection,
//! locked, "Unknown error"). \a error is never NoError, and EntryNotFound only where a
//! missing entry is a failure (a write). The message is "Keystore: " and \a text.
std::exception_ptr keystoreJobFailure(QKeychain::Error error, const QString& text, bool keystoreOnBus);

} // namespace pellum::supabase
