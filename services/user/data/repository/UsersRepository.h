#pragma once

#include "services/user/data/repository/UsersRemoteRepository.h"
#include "services/user/models/DeleteUserResult.h"

#include <functional>
#include <optional>
#include <string>

namespace pellum::user {

//! \brief Account deletion of the earlier account design; keeps no state between calls.
class UsersRepository
{
public:
    //! The id of the backend session's user, none without a session.
    using SessionUserId = std::function<std::optional<std::string>()>;

    //! \a sessionUserId is required: an unset one fails the construction.
    explicit UsersRepository(SessionUserId sessionUserId);

    //! Never fails: notLoggedIn without a session, failure otherwise (the remote
    //! deletion is not available). Nothing is deleted and the session stays.
    Future<DeleteUserResult> deleteAccount();

private:
    SessionUserId m_sessionUserId;
    UsersRemoteRepository m_remote;
};

} // namespace pellum::user
