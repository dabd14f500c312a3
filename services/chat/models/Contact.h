#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

namespace pellum::chat {

//! Where a contact of the contact book comes from.
enum class ContactKind {
    phonebook, //!< the device's phone book
    whatsApp,  //!< a WhatsApp contact the bridge reported
    workspace, //!< a contact of the current workspace
};

//! \brief One way to reach a contact: "tel" and a number as written; whether it is the
//! contact's primary one is stored for workspace contacts only.
struct ContactIdentifier
{
    QString scheme;
    QString value;
    bool isPrimary = false;

    bool operator==(const ContactIdentifier&) const = default;
};

//! \brief A contact of the contact book with its identifiers in stored order. A WhatsApp
//! contact also carries its Matrix user id and, when known, its direct chat room.
struct Contact
{
    ContactKind kind = ContactKind::phonebook;
    QString uid;
    std::optional<QString> name;
    QList<ContactIdentifier> identifiers;
    std::optional<QString> mxid;
    std::optional<QString> dmRoomId;
    //! Workspace contacts only: who created it, and "user" or "ai".
    std::optional<QString> createdBy{};
    std::optional<QString> source{};

    bool operator==(const Contact&) const = default;
};

} // namespace pellum::chat
