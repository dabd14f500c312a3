#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/RecordChat.h"

namespace pellum::user {
class OrganisationUser;
}

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {

class Collection;
struct CollectionEnvironment;

//! The local review decision of a record, kept until it is sent.
enum class PendingReview { accept, reject };

//! \brief One row of a collection: identity, origin, review state, source chats and
//! field values.
class Record
{
public:
    static constexpr const char* kReferenceKey = "__reference";
    static constexpr const char* kChatsKey = "__chats";

    //! Finds a schema field by uid; throws when it knows none.
    using FieldLookup = std::function<SchemaFieldPtr(const QString& fieldUid)>;

    struct Make
    {
        QString collection;
        std::vector<FieldValuePtr> values;
        std::optional<std::int64_t> id;
        std::optional<std::int64_t> seqNo;
        //! Default: a fresh uid.
        std::optional<QString> uid;
        std::optional<QString> reference;
        //! Required: the workspace the record belongs to (its collection's).
        std::optional<QString> organisationId;
        //! Default: now.
        std::optional<utils::Instant> createdAt;
        std::optional<utils::Instant> updatedAt;
        std::optional<QString> createdByUid;
        std::optional<QString> updatedByUid;
        std::optional<utils::Instant> deletedOn;
        std::vector<RecordChat> chats;
        bool reviewed = true;
        std::optional<QString> run;
        std::optional<QString> conversation;
        std::optional<PendingReview> pendingReview;
        std::optional<QSet<QString>> dirtyFields;
        int localRev = 0;
    };

    //! ArgumentError without an organisation.
    static Record make(Make make);

    //! Values and chats first, then the other keys. A value row whose field \a lookup
    //! does not know is left out with a log line; the record is kept. FormatError for a
    //! missing or mistyped key.
    static Record fromJson(const Json& json, const FieldLookup& lookup);

    //! "uid", "organisation", "collection", "deleted_on", then "reference" and "chats"
    //! when the send rule passes them, then "reviewed", "run", "conversation".
    Json toPushJson() const;
    //! {"field", "value"} for every value the send rule passes, in record order. Then,
    //! for a record the backend holds with tracked changes, {"field", "value": null} for
    //! every dirty field uid the record no longer has a value for, in uid order: that is
    //! how a cleared field reaches the backend, which drops its stored row. The values'
    //! units come from \a environment.
    Json pushValues(const CollectionEnvironment& environment) const;
    //! The backend already holds the record.
    bool isOnServer() const { return m_d.seqNo.has_value(); }
    //! Whether a push carries the part \a key (a field uid, "__reference" or "__chats").
    bool sends(const QString& key) const;

    //! Merges the stored record into this edited copy: no id; seqNo, run, conversation
    //! and creator kept from the stored record when it has them; its review state;
    //! updated now by \a editorUid; values that changed are stamped with the new time.
    void setUpdated(const Record& stored, const QString& editorUid);
    //! Sets the creator when none is set.
    void setCreated(const QString& creatorUid);
    //! A deleted copy: no id, the deletion time kept or now, and, for a record that has
    //! an id, an empty dirty set so that its push carries the header only.
    Record asDeleted() const;

    const Make& data() const { return m_d; }
    const QString& uid() const { return *m_d.uid; }
    const QString& collectionUid() const { return m_d.collection; }
    //! The cached collection with the record's collection uid; StateError "Collection
    //! with uid <uid> not found." when the workspace holds none.
    Collection collection(const CollectionEnvironment& environment) const;
    //! The workspace members whose user uid is the creator's or the last editor's; none
    //! when the uid is unset or no member has it.
    std::optional<user::OrganisationUser> createdBy(const CollectionEnvironment& environment) const;
    std::optional<user::OrganisationUser> updatedBy(const CollectionEnvironment& environment) const;
    const QString& organisationId() const { return *m_d.organisationId; }
    const std::vector<FieldValuePtr>& values() const { return m_d.values; }
    const std::vector<RecordChat>& chats() const { return m_d.chats; }
    void setLocalRev(int rev) { m_d.localRev = rev; }
    void setDirtyFields(std::optional<QSet<QString>> dirty) { m_d.dirtyFields = std::move(dirty); }

    //! Every member but localRev.
    bool operator==(const Record& other) const;
    std::size_t hash() const;
    //! "Record(id: …, seqNo: …, uid: …, collection: …, orgUid: …)".
    QString toString() const;

private:
    explicit Record(Make make) : m_d(std::move(make)) {}
    Make m_d;
};

enum class RecordPushOutcome { inserted, updated, deleted, gone };
enum class RecordReviewOutcome { accepted, already, deleted, absent, reviewed };

//! "RecordPushOutcome.inserted" and so on.
QString toString(RecordPushOutcome outcome);
QString toString(RecordReviewOutcome outcome);

//! \brief The reply of a record push: the outcome and the stored row when there is one.
struct RecordPushResult
{
    RecordPushOutcome outcome = RecordPushOutcome::inserted;
    //! The backend's record row; null when it sent none.
    std::shared_ptr<const Json> record;

    //! "uid" must be text, "outcome" one of the four names, "record" an object or null.
    static RecordPushResult fromJson(const Json& json);
};

//! \brief One element of a review reply.
struct RecordReviewResult
{
    QString uid;
    RecordReviewOutcome outcome = RecordReviewOutcome::accepted;
    std::shared_ptr<const Json> record;

    static RecordReviewResult fromJson(const Json& json);
};

} // namespace pellum::collection
