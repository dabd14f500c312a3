/*
 * Ends deleteUserByUid with an already failed future that carries UnimplementedError; the call
 * itself does not throw it.
 */
#include "services/users/data/repository/UsersRemoteRepository.h"

#include "core/errors/Errors.h"

namespace pellum::users {

Future<bool> UsersRemoteRepository::deleteUserByUid(QString userId)
{
    (void)userId;
    return Future<bool>::failed(std::make_exception_ptr(UnimplementedError("removed")));
}

} // namespace pellum::users
