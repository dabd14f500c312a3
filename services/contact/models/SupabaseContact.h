#pragma once

#include "services/contact/models/ContactIdentifier.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace pellum::contact {

struct SupabaseContactChanges;

//! \brief A contact of the current workspace as the backend stores it: its uid, an
//! optional name and its identifiers in stored order, the workspace it belongs to, who
//! created it and whether a person ("user") or AI work ("ai") added it, with the row's
//! local state (its row id, whether it waits to be sent, when it was written here) and
//! the backend's id and times once the backend holds it.
struct SupabaseContact
{
    QString uid;
    std::optional<QString> name;
    std::vector<ContactIdentifier> identifiers;
    //! The workspace's uid; empty while the contact belongs to none.
    QString orgUid{};
    std::optional<QString> createdBy{};
    QString source = QStringLiteral("user");
    //! The local row id; 0 while the contact is not stored on this device.
    std::int64_t id = 0;
    //! The backend's id as text; empty while the backend has not stored the contact.
    QString remoteId{};
    std::optional<QString> description{};
    //! The backend's creation and update times (UTC); null while not known, which a store
    //! of a new contact makes its creation time.
    QDateTime remoteCreatedAt{};
    QDateTime remoteUpdatedAt{};
    //! The row holds a change the backend has not received.
    bool needsSync = false;
    //! Deleted on this device; every write of the program stores false.
    bool deletedLocally = false;
    //! When the row was last written on this device (UTC); null before it is stored.
    QDateTime localUpdatedAt{};
    //! For a contact AI work created: the uid of the record it was created through.
    std::optional<QString> originRecord{};

    bool operator==(const SupabaseContact&) const = default;
    bool isAiAdded() const { return source == QLatin1String("ai"); }
    //! A copy with the given replacements; a field left out keeps its value, so a present
    //! field cannot be made absent this way. The id, uid, backend id, description and the
    //! backend's times always carry over.
    SupabaseContact copyWith(const SupabaseContactChanges& changes) const;
};

//! The replacements SupabaseContact::copyWith() takes; each one left empty keeps the value.
struct SupabaseContactChanges
{
    std::optional<QString> name{};
    std::optional<std::vector<ContactIdentifier>> identifiers{};
    std::optional<QString> orgUid{};
    std::optional<QString> createdBy{};
    std::optional<bool> needsSync{};
    std::optional<bool> deletedLocally{};
    std::optional<QDateTime> localUpdatedAt{};
    std::optional<QString> source{};
    std::optional<QString> originRecord{};
};

inline SupabaseContact SupabaseContact::copyWith(const SupabaseContactChanges& changes) const
{
    SupabaseContact out = *this;
    if (changes.name)
        out.name = changes.name;
    if (changes.identifiers)
        out.identifiers = *changes.identifiers;
    if (changes.orgUid)
        out.orgUid = *changes.orgUid;
    if (changes.createdBy)
        out.createdBy = changes.createdBy;
    if (changes.needsSync)
        out.needsSync = *changes.needsSync;
    if (changes.deletedLocally)
        out.deletedLocally = *changes.deletedLocally;
    if (changes.localUpdatedAt)
        out.localUpdatedAt = *changes.localUpdatedAt;
    if (changes.source)
        out.source = *changes.source;
    if (changes.originRecord)
        out.originRecord = changes.originRecord;
    return out;
}

//! \brief A contact of the device's phone book, or one the messaging bridge reported
//! (\a fromBridge), as the contact sync stored it: an optional name and its identifiers.
struct PhonebookContact
{
    std::optional<QString> name;
    std::vector<ContactIdentifier> identifiers;
    QString uid{};
    bool fromBridge = false;
    //! The local row id.
    std::int64_t id = 0;

    bool operator==(const PhonebookContact&) const = default;
};

//! \brief A person known through a bridge account, as the contact sync stored it: the
//! person's Matrix user id, the direct-message room held with them when there is one, an
//! optional name and the identifiers the bridge reported.
struct MatrixContact
{
    std::int64_t id = 0;
    QString uid;
    std::optional<QString> name;
    QString mxid;
    std::optional<QString> dmRoomId;
    std::vector<ContactIdentifier> identifiers;

    bool operator==(const MatrixContact&) const = default;
};

} // namespace pellum::contact
