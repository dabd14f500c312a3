/*
 * Decides for one location whether navigation may proceed or must go elsewhere, from the route it
 * parses to and the current GuardState. The checks run from the general to the particular:
 * readiness, forced update, sign-in, profile, workspace. An answer is a single step;
 * Router::resolve asks again with it until nothing is returned, so each target has to be accepted
 * by a later call.
 */
#include "app/router/RouteGuard.h"

#include "app/router/RoutePath.h"
#include "core/logging/LogCategories.h"

#include <QtCore/QDebug>

namespace pellum::app {

namespace {

const QString kSplash = QStringLiteral("/splash");
const QString kLogin = QStringLiteral("/login");
const QString kCreateUser = QStringLiteral("/set-up/create-user");
const QString kCreateOrganization = QStringLiteral("/set-up/create-organization-setup");
const QString kChat = QStringLiteral("/home/chat");

// Routes that need a signed-in user with a complete profile and a workspace.
bool isProtected(RoutePath p)
{
    switch (p) {
    case RoutePath::home:
    case RoutePath::ai:
    case RoutePath::chat:
    case RoutePath::chatRoom:
    case RoutePath::autopilot:
    case RoutePath::collections:
    case RoutePath::collectionDetails:
    case RoutePath::search:
    case RoutePath::settings:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> RouteGuard::redirect(const QString& location) const
{
    const QString path = RoutePaths::pathOf(location);
    qCInfo(lcRouter).noquote() << "RouteGuard: Checking access for (" + path + ")";
    const auto value = RoutePaths::parse(path);
    if (!value) {
        qCInfo(lcRouter) << "Invalid path, redirecting to splash.";
        return kSplash;
    }
    const RoutePath p = *value;
    // Accepted before any state is read: many checks below answer with the splash, and redirects
    // to it would not settle otherwise.
    if (p == RoutePath::splash)
        return std::nullopt;

    const bool signedIn = m_state.signedIn();
    // A signed-out user needs the core services alone. The wanted path travels along without its
    // own query: "/home/chat/r1" gives "/splash?redirect=%2Fhome%2Fchat%2Fr1".
    if (!m_state.coreReady() || (signedIn && !m_state.userServicesReady()))
        return RoutePaths::build(RoutePath::splash, {}, {{QStringLiteral("redirect"), path}});

    const bool required = m_state.updateRequired();
    // Handled ahead of the general update check, which would otherwise send this page to itself.
    if (p == RoutePath::updateRequired)
        return required ? std::nullopt : std::optional<QString>(kSplash);
    if (required)
        return QStringLiteral("/update-required");

    if (p == RoutePath::login || p == RoutePath::loginOtp)
        return signedIn ? std::optional<QString>(kSplash) : std::nullopt;

    if (p == RoutePath::setupCreateUser || p == RoutePath::setupCreateOrganization) {
        if (!signedIn)
            return kLogin;
        // The set-up steps have an order: with an incomplete profile the organization page leads
        // back to the user page, and with a workspace present both lead to the chat.
        if (m_state.profileIncomplete())
            return p == RoutePath::setupCreateUser ? std::nullopt : std::optional<QString>(kCreateUser);
        if (m_state.hasWorkspace())
            return kChat;
        return p == RoutePath::setupCreateOrganization ? std::nullopt : std::optional<QString>(kCreateOrganization);
    }

    if (isProtected(p)) {
        if (!signedIn)
            return kLogin;
        if (m_state.profileIncomplete())
            return kCreateUser;
        if (!m_state.hasWorkspace())
            return kCreateOrganization;
        return std::nullopt;
    }

    if (p == RoutePath::dbViewer || p == RoutePath::test)
        return kSplash;
    return std::nullopt; // the relative collection pattern
}

} // namespace pellum::app
