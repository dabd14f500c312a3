#pragma once

#include "core/async/Future.h"
#include "services/contact/models/ContactIdentifier.h"
#include "services/contact/models/SupabaseContact.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::contact {

//! \brief Where one run of AI work keeps the contacts it found until the run commits:
//! contacts staged by this run, contacts it committed, and identifiers it adds to saved
//! contacts, queued until the commit. Later references of the same run find what earlier
//! ones staged.
class ContactStaging
{
public:
    virtual ~ContactStaging() = default;

    //! A new contact (a fresh uid, \a name, \a identifiers trimmed with empty ones dropped
    //! and the first one primary, origin "ai"), stored among the staged contacts unless the
    //! staging area is closed; the contact either way.
    virtual SupabaseContact stage(std::vector<ContactIdentifier> identifiers, std::optional<QString> name) = 0;
    //! For a staged contact, appends those of \a identifiers that match none of its own;
    //! for any other uid, queues them for that contact's commit.
    virtual void addIdentifiers(const QString& contactUid, std::vector<ContactIdentifier> identifiers) = 0;
    //! The first staged, then committed, contact holding an identifier that matches
    //! \a identifier (ContactService::sameIdentifier); none when none does.
    virtual std::optional<SupabaseContact> match(const ContactIdentifier& identifier) const = 0;
    //! The staged and committed contacts whose name contains the trimmed \a text (ignoring
    //! case), or that hold an identifier containing it or, for a phone, matching it; none
    //! for a blank text.
    virtual std::vector<SupabaseContact> search(const QString& text) const = 0;
    //! The staged, not yet committed, contact with \a uid.
    virtual std::optional<SupabaseContact> stagedByUid(const QString& uid) const = 0;
    //! \a phone normalised by the native core's phone normaliser; none for a blank text and
    //! when the normaliser fails.
    virtual Future<std::optional<QString>> normalise(QString phone) = 0;
};

} // namespace pellum::contact
