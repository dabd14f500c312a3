#pragma once

#include "features/collection/field_editors/ContactEditorPorts.h"
#include "features/collection/field_editors/FileWidgetPorts.h"
#include "features/collection/field_editors/LocationPickerState.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/CurrencyLookup.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::user {
class OrganisationUser;
}

namespace pellum::collection {

//! \brief What the inline field editors read of the rest of the program: the file editor's
//! pickers and openers, the location editor's look-ups, and what the typed and picker
//! editors read.
struct FieldEditorPorts
{
    FileWidgetPorts file;
    LocationPickerPorts location;
    //! The country code of the current workspace; none when no workspace is selected.
    std::function<std::optional<QString>()> workspaceCountry;
    //! Starts loading the workspaces without waiting, so the current one is known when a
    //! price needs its currency.
    std::function<void()> loadWorkspaces;
    //! The currency catalogue, which keeps itself current.
    std::shared_ptr<const CurrencyLookup> currencies;
    //! The current workspace's members, in the member service's order.
    std::function<std::vector<user::OrganisationUser>()> members;

    //! What the values, fields and records the screens show read of the program: members,
    //! contacts, units, texts, the current workspace. The program gives its own; by default
    //! the empty environment (no workspace, members, contacts or units; keys for texts).
    std::shared_ptr<const CollectionEnvironment> environment = std::make_shared<const CollectionEnvironment>();

    // The contact and several-contacts editors, their picker, form and details card.
    ContactEditorPorts contact;
};

} // namespace pellum::collection
