#pragma once

#include "services/contact/models/ContactIdentifier.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::contact {

//! \brief A contact of the current workspace as the backend stores it: its uid, an
//! optional name and its identifiers in stored order, the workspace it belongs to, who
//! created it and whether a person ("user") or AI work ("ai") added it.
struct SupabaseContact
{
    QString uid;
    std::optional<QString> name;
    std::vector<ContactIdentifier> identifiers;
    //! The workspace's uid; empty while the contact belongs to none.
    QString orgUid{};
    std::optional<QString> createdBy{};
    QString source = QStringLiteral("user");

    bool operator==(const SupabaseContact&) const = default;
    bool isAiAdded() const { return source == QLatin1String("ai"); }
};

//! \brief A contact of the device's phone book, or one the messaging bridge reported
//! (\a fromBridge), as the contact sync stored it: an optional name and its identifiers.
struct PhonebookContact
{
    std::optional<QString> name;
    std::vector<ContactIdentifier> identifiers;
    QString uid{};
    bool fromBridge = false;

    bool operator==(const PhonebookContact&) const = default;
};

} // namespace pellum::contact
