/*
 * Stands in for contact staging with plain containers that a test can fill beforehand and inspect
 * afterwards. New contacts go into the staged list, and later identifiers either join a contact
 * there or wait in a queue under its uid. Lookups read the staged list before the committed one
 * and hand out copies. Nothing here moves a contact from staged to committed, so a test puts
 * committed contacts in itself.
 */
#pragma once

#include "services/contact/service/ContactService.h"
#include "services/contact/service/ContactStaging.h"

#include <QtCore/QHash>

#include <map>
#include <utility>
#include <vector>

namespace pellum::dorvik::test {

//! \brief A staging area in memory: staged contacts get the uids "staged-1", "staged-2"
//! and so on; identifiers for other contacts are queued; the native normaliser answers
//! from `normalised`.
class FakeContactStaging final : public contact::ContactStaging
{
public:
    contact::SupabaseContact stage(std::vector<contact::ContactIdentifier> identifiers,
                                   std::optional<QString> name) override
    {
        contact::SupabaseContact made;
        // The number comes from the list's size before the new contact is added, so the first is
        // "staged-1". Contacts a test put there itself count too: after two of them the next is
        // "staged-3".
        made.uid = QStringLiteral("staged-") + QString::number(staged.size() + 1);
        made.name = std::move(name);
        for (contact::ContactIdentifier& id : identifiers) {
            id.value = id.value.trimmed();
            if (id.value.isEmpty())
                continue;
            // The first identifier kept becomes the primary one, whatever flag it came with. Given
            // a blank value and then "b", the blank is dropped and "b" is primary.
            id.isPrimary = made.identifiers.empty();
            made.identifiers.push_back(id);
        }
        staged.push_back(made);
        return made;
    }
    void addIdentifiers(const QString& uid, std::vector<contact::ContactIdentifier> identifiers) override
    {
        for (contact::SupabaseContact& contact : staged) {
            if (contact.uid != uid)
                continue;
            for (contact::ContactIdentifier id : identifiers) {
                bool held = false;
                // The contact's list grows as identifiers are accepted, so one that repeats an
                // earlier entry of the same call is recognised as held and skipped.
                for (const contact::ContactIdentifier& own : contact.identifiers)
                    held = held || contact::ContactService::sameIdentifier(own, id);
                if (!held) {
                    id.value = id.value.trimmed();
                    id.isPrimary = false;
                    contact.identifiers.push_back(id);
                }
            }
            return;
        }
        // Reached only when no staged contact has this uid, so identifiers for committed contacts
        // land here as well. They are appended in call order, without trimming or a check for
        // duplicates.
        auto& queue = queued[uid];
        queue.insert(queue.end(), identifiers.begin(), identifiers.end());
    }
    std::optional<contact::SupabaseContact> match(const contact::ContactIdentifier& identifier) const override
    {
        for (const auto* list : {&staged, &committed})
            for (const contact::SupabaseContact& contact : *list)
                for (const contact::ContactIdentifier& own : contact.identifiers)
                    if (contact::ContactService::sameIdentifier(own, identifier))
                        return contact;
        return std::nullopt;
    }
    std::vector<contact::SupabaseContact> search(const QString& text) const override
    {
        const QString wanted = text.trimmed().toLower();
        std::vector<contact::SupabaseContact> found;
        // Needed because every string contains the empty one: a blank search would otherwise
        // return all contacts that have a name or an identifier.
        if (wanted.isEmpty())
            return found;
        for (const auto* list : {&staged, &committed})
            for (const contact::SupabaseContact& contact : *list) {
                bool hit = contact.name && contact.name->toLower().contains(wanted);
                // Hits are gathered before the contact is added, so one that matches by both name
                // and number is listed once. Telephone identifiers are also compared through
                // phonesMatch, next to the plain text search.
                for (const contact::ContactIdentifier& id : contact.identifiers)
                    hit = hit || id.value.toLower().contains(wanted)
                        || (id.scheme == QLatin1String("tel") && contact::ContactService::phonesMatch(id.value, text));
                if (hit)
                    found.push_back(contact);
            }
        return found;
    }
    std::optional<contact::SupabaseContact> stagedByUid(const QString& uid) const override
    {
        for (const contact::SupabaseContact& contact : staged)
            if (contact.uid == uid)
                return contact;
        return std::nullopt;
    }
    Future<std::optional<QString>> normalise(QString phone) override
    {
        // Counted before the lookup, so a number without an entry counts as well and yields
        // nullopt. Keys in the map must be trimmed, because the phone is trimmed before it is
        // looked up.
        ++normalisations;
        const auto found = normalised.find(phone.trimmed());
        return Future<std::optional<QString>>::ready(found == normalised.end() ? std::nullopt
                                                                               : std::optional<QString>(found->second));
    }

    std::vector<contact::SupabaseContact> staged;
    std::vector<contact::SupabaseContact> committed;
    QHash<QString, std::vector<contact::ContactIdentifier>> queued;
    std::map<QString, QString> normalised;
    int normalisations = 0;
};

} // namespace pellum::dorvik::test
