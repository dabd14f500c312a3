/*
 * Packs what the assistant's links need into ports and hands them to one shared, immutable object.
 * The collections and the owner are read when a link asks, so later changes in the services are
 * seen. The wirings and the router are kept by address and must outlive that object.
 */
#include "app/bindings/AssistantLinkBindings.h"

#include "app/router/Router.h"
#include "app/shell/ShellHost.h"
#include "app/startup/AccountsWiring.h"
#include "app/startup/CollectionWiring.h"
#include "features/assistant/VarnelAppLinks.h"
#include "features/settings/SettingsSection.h"
#include "services/collection/service/CollectionService.h"
#include "services/organisation/service/OrganisationService.h"
#include "services/user/service/UserService.h"

namespace pellum::app {

std::shared_ptr<const assistant::VarnelAppLinks>
assistantAppLinks(AccountsWiring& accounts, CollectionWiring& collections, Router& router,
                  std::function<ShellHost*()> shell, std::function<void(const QString& source)> openingCollection)
{
    assistant::VarnelAppLinkPorts ports;
    ports.collections = [wiring = &collections] {
        std::vector<std::pair<QString, QString>> out;
        if (!wiring->hasService())
            return out;
        for (const collection::Collection& type : wiring->service().types())
            out.emplace_back(type.uid(), type.name());
        return out;
    };
    ports.isOwner = [accounts = &accounts] {
        const auto& users = accounts->users();
        const auto& workspaces = accounts->workspaces();
        // The two checks guard the reads after them, so without user data or a current
        // organisation the answer is no.
        return users.hasUserData() && workspaces.hasCurrentOrganisation()
               && users.userData().uid == workspaces.currentOrganisation().superadminUid;
    };
    ports.settingsSectionShown = [](const QString& slug, bool owner) {
        const std::optional<settingsui::SettingsSection> section = settingsui::fromSlug(slug);
        // The slug is compared back with the section's own, so a spelling that fromSlug accepts
        // but the section does not use counts as not shown.
        return section && settingsui::info(*section).slug == slug && settingsui::isAvailableOnThisDevice(*section)
               && settingsui::isVisibleTo(*section, owner);
    };
    ports.go = [router = &router](const QString& location) { router->go(location); };
    ports.push = [router = &router](const QString& location) { router->push(location); };
    // The shell is looked up on each call and may be null. The shell function itself must be set,
    // whereas openingCollection may be empty.
    ports.hideAssistant = [shell = std::move(shell)] {
        if (ShellHost* host = shell())
            host->setAiVisible(false);
    };
    ports.openingCollection = [open = std::move(openingCollection)](const QString& source) {
        if (open)
            open(source);
    };
    return std::make_shared<const assistant::VarnelAppLinks>(std::move(ports));
}

} // namespace pellum::app
