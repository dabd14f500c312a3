#pragma once

#include <QtCore/QString>

namespace pellum::user {

//! The outcome of an account deletion. Callers also test for `success` and
//! `isSuperAdmin`, so every value stays even though deletion answers only two of them.
enum class DeleteUserResult { success, notLoggedIn, isSuperAdmin, remoteDeletionFailed, failure };

//! "DeleteUserResult.failure" and so on.
QString toString(DeleteUserResult result);

} // namespace pellum::user
