#pragma once

#include "core/async/Future.h"
#include "services/chat/models/Contact.h"

#include <QtCore/QString>

#include <vector>

namespace pellum::database {
class Connection;
} // namespace pellum::database

namespace pellum::chat {

//! \brief Reads the contact book's local tables: the phone book, the WhatsApp contacts the
//! core stored and the workspace contacts, each contact with its identifiers.
//!
//! Read only; the contact sync writes these tables. Contacts come in row order, their
//! identifiers in row order too. Database errors reach the caller.
class LocalContactBook
{
public:
    explicit LocalContactBook(database::Connection& connection);

    Future<std::vector<Contact>> phonebookContacts();
    Future<std::vector<Contact>> whatsAppContacts();
    //! The workspace's contacts that are not deleted locally.
    Future<std::vector<Contact>> workspaceContacts(QString workspaceUid);

private:
    Future<std::vector<Contact>> read(ContactKind kind, std::string contacts, std::string identifiers,
                                      std::string where, QString workspaceUid);

    database::Connection& m_connection;
};

} // namespace pellum::chat
