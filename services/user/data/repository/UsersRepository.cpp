/*
 * Walks an account deletion through the session check, the super admin check and the remote call,
 * and maps how it ends to a DeleteUserResult. An exception from any of these steps is logged and
 * becomes `failure`, so callers branch on the result and need no handler.
 */
#include "services/user/data/repository/UsersRepository.h"

#include "core/logging/LogCategories.h"
#include "core/logging/LogText.h"
#include "core/errors/RequiredPorts.h"
#include "services/user/service/LegacyUserService.h"

namespace pellum::user {

UsersRepository::UsersRepository(SessionUserId sessionUserId) : m_sessionUserId(std::move(sessionUserId))
{
    requirePorts("UsersRepository", {{"sessionUserId", bool(m_sessionUserId)}});
}

Future<DeleteUserResult> UsersRepository::deleteAccount()
{
    qCInfo(lcUser).noquote() << logging::text("Initiating account deletion");
    try {
        const std::optional<std::string> id = m_sessionUserId();
        // An empty id counts as no session, like a missing one.
        if (!id || id->empty()) {
            qCCritical(lcUser).noquote() << logging::text("No current user found");
            co_return DeleteUserResult::notLoggedIn;
        }
        LegacyUserService legacy;
        Future<bool> owner = legacy.isSuperAdminAnyOrganisation();
        // Asked before the remote call, so a super admin's id is not passed on for deletion.
        if (co_await owner) {
            qCCritical(lcUser).noquote() << logging::text("Super Admin accounts cannot be deleted");
            co_return DeleteUserResult::isSuperAdmin;
        }
        Future<bool> deleted = m_remote.deleteUserByUid(QString::fromStdString(*id));
        co_await deleted;
        co_return DeleteUserResult::success;
    } catch (...) {
        qCCritical(lcUser).noquote() << logging::text("Account deletion failed", std::current_exception());
    }
    co_return DeleteUserResult::failure;
}

} // namespace pellum::user
