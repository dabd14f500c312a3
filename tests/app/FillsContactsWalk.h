#pragma once

#include <QtCore/QJsonObject>

#include <cstdint>
#include <string>

class QDir;
class QQuickWindow;
class QString;

namespace pellum::app {
class Program;
}

namespace pellum::collection {
class Collection;
}

namespace pellum::test::walkthrough {

//! Queues the model stand-in's answer to the next record-extraction request: one call of
//! the tool \a name with \a arguments.
void scriptExtraction(const QString& model, const QString& name, const QJsonObject& arguments);

//! The first column of the first row \a sql selects with \a arg, as a number, on the
//! program's own connection; -1 when it failed.
std::int64_t countOf(const std::string& sql, const QString& arg);

//! People named in chats while the preferred country is GB: a fill drafts an order for a
//! new person written with a national number; postgrest-js reads her on the backend with
//! the order as her origin record, the sqlite3 shell reads her on this device as an AI
//! contact, synced, with the +44 number, and the order's chip shows her (light, dark and
//! 560 wide). A later fill of her e-mail in two orders adds it to her once. Then a number
//! the linked phone has not saved writes, its chat is opened, and a workspace contact
//! pushed for that number renames the chat once the contact book has synced.
bool contactsFromChatsRun(QQuickWindow* window, app::Program& program, const QString& base, const QString& hs,
                          const collection::Collection& orders, const QDir& out);

} // namespace pellum::test::walkthrough
