/*
 * Answers a deletion request with an already failed future, so the error surfaces where it is
 * awaited.
 */
#include "services/user/data/repository/UsersRemoteRepository.h"

#include "core/errors/Errors.h"

namespace pellum::user {

Future<bool> UsersRemoteRepository::deleteUserByUid(QString userId)
{
    (void)userId;
    return Future<bool>::failed(std::make_exception_ptr(UnimplementedError("removed")));
}

} // namespace pellum::user
