#pragma once

#include "services/contact/models/ContactIdentifier.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::contact {

//! \brief A contact of the current workspace as the backend stores it: its uid, an
//! optional name and its identifiers in stored order.
struct SupabaseContact
{
    QString uid;
    std::optional<QString> name;
    std::vector<ContactIdentifier> identifiers;

    bool operator==(const SupabaseContact&) const = default;
};

//! \brief A contact of the device's phone book: an optional name and its identifiers.
struct PhonebookContact
{
    std::optional<QString> name;
    std::vector<ContactIdentifier> identifiers;

    bool operator==(const PhonebookContact&) const = default;
};

} // namespace pellum::contact
