#pragma once

#include "core/async/Future.h"

#include <QtCore/QString>

namespace pellum::user {

//! \brief The backend side of the earlier account design. Holds nothing.
class UsersRemoteRepository
{
public:
    //! Remote deletion of an account is not available: fails at once with
    //! UnimplementedError("removed") and sends nothing.
    Future<bool> deleteUserByUid(QString userId);
};

} // namespace pellum::user
