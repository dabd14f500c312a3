/*
 * Lets tests run code that needs a contact service without a database or a device, over plain
 * vectors that a test fills and inspects directly. The asynchronous calls return futures that are
 * already complete, so a result or failure is there as soon as the call returns. A successful
 * store changes `workspace` first and then notifies the listeners, who thus read the new state.
 * Lookups and syncs are recorded for the test to check afterwards.
 */
#pragma once

#include "core/errors/Errors.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QString>

#include <utility>
#include <vector>

namespace pellum::test {

//! \brief A contact book of given workspace contacts and phone-book entries; records the
//! phone-book lookups it is asked for. Stores into `workspace`, or fails with `storeFailure`.
class FakeContactService : public contact::ContactService
{
public:
    std::vector<contact::SupabaseContact> contacts() const override { return workspace; }
    bool canStore() const override { return hasWorkspace; }
    async::Future<void> upsertSupabaseContact(contact::SupabaseContact contact) override
    {
        // Checked before the workspace, so a set failure wins even when `hasWorkspace` is false.
        // Both failures leave the contacts alone and notify nobody.
        if (storeFailure)
            return async::Future<void>::failed(storeFailure);
        if (!hasWorkspace)
            return async::Future<void>::failed(std::make_exception_ptr(StateError("no current workspace")));
        // A contact with the same uid is replaced and moves to the end. The erase has to come
        // before the move below, because it compares with contact.uid.
        std::erase_if(workspace, [&](const contact::SupabaseContact& c) { return c.uid == contact.uid; });
        workspace.push_back(std::move(contact));
        notifyContactsUpdated();
        return async::Future<void>::ready();
    }
    async::Future<std::vector<contact::PhonebookContact>> phonebookContacts() override
    {
        return async::Future<std::vector<contact::PhonebookContact>>::ready(phonebook);
    }
    async::Future<std::vector<contact::PhonebookContact>> phonebookEntriesFor(QString scheme, QString value) override
    {
        // Recorded before the search, so a lookup without a match counts too.
        lookups.emplace_back(scheme, value);
        std::vector<contact::PhonebookContact> found;
        for (const contact::PhonebookContact& entry : phonebook) {
            for (const contact::ContactIdentifier& id : entry.identifiers) {
                // Compares the exact text: "0171 999" does not find an entry holding "0171999".
                if (id.scheme == scheme && id.value == value) {
                    found.push_back(entry);
                    // Lists an entry once even if it holds the identifier twice.
                    break;
                }
            }
        }
        return async::Future<std::vector<contact::PhonebookContact>>::ready(std::move(found));
    }

    //! Counts the call and answers `syncAnswer`.
    async::Future<bool> syncContacts() override
    {
        ++syncs;
        return async::Future<bool>::ready(syncAnswer);
    }

    //! A workspace contact with one primary "tel" identifier.
    void addPhone(const QString& uid, const QString& name, const QString& phone)
    {
        // Appends directly: a contact with the same uid is not replaced and no listener is called.
        workspace.push_back({uid, name, {{QStringLiteral("tel"), phone, true}}});
    }

    std::vector<contact::SupabaseContact> workspace;
    std::vector<contact::PhonebookContact> phonebook;
    std::vector<std::pair<QString, QString>> lookups;
    bool hasWorkspace = true;
    // Null means that stores may succeed.
    std::exception_ptr storeFailure;
    int syncs = 0;
    bool syncAnswer = false;
};

} // namespace pellum::test
