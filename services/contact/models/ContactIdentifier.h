#pragma once

#include <QtCore/QString>

namespace pellum::contact {

//! \brief One way of reaching a contact: a scheme ("tel", "mailto", "email", "whatsapp"),
//! its value as written, and whether it is the contact's primary one.
struct ContactIdentifier
{
    QString scheme;
    QString value;
    bool isPrimary = false;

    bool operator==(const ContactIdentifier&) const = default;
};

} // namespace pellum::contact
