#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/collection/models/FieldValue.h"
#include "services/collection/models/RecordChat.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {
class Collection;
class Record;
} // namespace pellum::collection

namespace pellum::extraction {

//! \brief The review state of an AI record change; written as its name.
enum class AiRecordChangeStatus { pending, saved, rejected, failed };

//! "pending", "saved", "rejected", "failed".
QString statusName(AiRecordChangeStatus status);
//! The status whose name is \a text; pending for any other text.
AiRecordChangeStatus aiRecordChangeStatusFromValue(const QString& text);
//! "AiRecordChangeStatus." followed by the name.
QString toString(AiRecordChangeStatus status);

//! \brief One row of the comparison of a change with the record it edits.
struct AiRecordFieldChange
{
    collection::SchemaFieldPtr field;
    //! The record's value when the change was drafted; none when the base values do not
    //! record the field or record it as null.
    collection::FieldValuePtr before;
    collection::FieldValuePtr proposed;
    //! The record's value now, given only when changedSinceDraft; none when the record no
    //! longer holds a value.
    collection::FieldValuePtr current;
    //! The base values record the field and the record's value now differs from it.
    bool changedSinceDraft = false;
};

//! \brief An edit of an existing record that AI work drafted and that waits for review:
//! the proposed values and chats, and per changed field what the record held then.
//!
//! A value read fresh from the table or from backend JSON. `record` and `baseValues`
//! are shared and never changed in place; `without` and `withValue` return copies.
class AiRecordChange
{
public:
    struct Make
    {
        std::optional<std::int64_t> id;
        QString uid;
        QString organisation;
        QString collection;
        std::optional<QString> run;
        std::optional<QString> conversation;
        QString recordUid;
        //! {"collection_record_field_values": [...], "chats": [...]} and whatever other
        //! keys the backend put there; null reads as the empty object.
        std::shared_ptr<const Json> record;
        //! Field uid to the field's backend JSON, or null where the record held nothing.
        std::shared_ptr<const Json> baseValues;
        std::optional<utils::Instant> baseUpdatedAt;
        std::optional<QString> report;
        AiRecordChangeStatus status = AiRecordChangeStatus::pending;
        bool autoAccepted = false;
        std::optional<QString> error;
        std::optional<utils::Instant> reviewedAt;
        std::optional<QString> reviewedBy;
        std::optional<QString> createdBy;
        std::optional<QString> updatedBy;
        utils::Instant createdAt{};
        std::optional<utils::Instant> updatedAt;
    };

    explicit AiRecordChange(Make make);

    //! One row of public.ai_record_changes. FormatError for a missing or non-text "uid",
    //! "organisation", "collection", "record_uid" or "created_at", a date that does not
    //! parse, an "id" whose text is not an integer, or a "record" / "base_values" that is
    //! neither an object nor null. An unknown "status" reads as pending.
    static AiRecordChange fromJson(const Json& json);
    //! The 17 keys the backend takes, "uid" first and "updated_by" last, null for what is
    //! absent; never "id", "created_at" or "updated_at".
    Json toRemoteJson() const;

    //! The room ids of the change's chats; entries that are not objects or whose
    //! "room_id" is not text are skipped. Never fails.
    QSet<QString> roomIds() const;
    //! The change's chats; FormatError for an entry that does not read.
    std::vector<collection::RecordChat> chats() const;
    //! The proposed values of \a collection's fields, in the change's order; entries of
    //! fields the collection no longer has are skipped.
    std::vector<collection::FieldValuePtr> valuesIn(const collection::Collection& collection) const;
    //! \a record with the change applied: its values in their order with proposed ones in
    //! their place, then the new fields; its chats, then the change's chats whose room and
    //! event it does not link yet. No pending review, no dirty fields, revision 0.
    collection::Record applyTo(const collection::Record& record, const collection::Collection& collection) const;
    //! One row per proposed value, in order; the record's values are compared with the base
    //! values in their backend JSON with \a environment's units.
    std::vector<AiRecordFieldChange> changesAgainst(const collection::Collection& collection,
                                                    const collection::Record& record,
                                                    const collection::CollectionEnvironment& environment) const;
    //! True when a field of the base values no longer holds what it held at drafting (its
    //! backend JSON with \a environment's units).
    bool isStaleAgainst(const collection::Record& record, const collection::CollectionEnvironment& environment) const;
    //! Open (pending or failed), \a user given and the change's creator.
    bool isUnreviewedBy(const std::optional<QString>& user) const;

    //! A copy without \a fieldUid's value; none when no value would be left.
    std::optional<AiRecordChange> without(const QString& fieldUid) const;
    //! A copy whose entry for \a value's field carries \a value (with \a environment's units).
    AiRecordChange withValue(const collection::FieldValue& value,
                             const collection::CollectionEnvironment& environment) const;

    //! Before the first local insert: the updater becomes \a user when none is set.
    void setCreated(const QString& user);
    //! Before a local update: pending push (no id), updated at \a now, by \a user when given.
    void setUpdated(const std::optional<QString>& user, utils::Instant now);

    const std::optional<std::int64_t>& id() const { return m_d.id; }
    const QString& uid() const { return m_d.uid; }
    const QString& organisation() const { return m_d.organisation; }
    const QString& collection() const { return m_d.collection; }
    const std::optional<QString>& run() const { return m_d.run; }
    const std::optional<QString>& conversation() const { return m_d.conversation; }
    const QString& recordUid() const { return m_d.recordUid; }
    const Json& record() const { return *m_d.record; }
    //! Null when the change records no base values.
    const Json* baseValues() const { return m_d.baseValues.get(); }
    const std::optional<utils::Instant>& baseUpdatedAt() const { return m_d.baseUpdatedAt; }
    const std::optional<QString>& report() const { return m_d.report; }
    AiRecordChangeStatus status() const { return m_d.status; }
    bool autoAccepted() const { return m_d.autoAccepted; }
    const std::optional<QString>& error() const { return m_d.error; }
    const std::optional<utils::Instant>& reviewedAt() const { return m_d.reviewedAt; }
    const std::optional<QString>& reviewedBy() const { return m_d.reviewedBy; }
    const std::optional<QString>& createdBy() const { return m_d.createdBy; }
    const std::optional<QString>& updatedBy() const { return m_d.updatedBy; }
    utils::Instant createdAt() const { return m_d.createdAt; }
    const std::optional<utils::Instant>& updatedAt() const { return m_d.updatedAt; }
    const Make& data() const { return m_d; }

    // What the extraction service changes on an accept, and the repository after a push.
    void setStatus(AiRecordChangeStatus status) { m_d.status = status; }
    void setAutoAccepted(bool autoAccepted) { m_d.autoAccepted = autoAccepted; }
    void setError(std::optional<QString> error) { m_d.error = std::move(error); }
    void setReviewedAt(std::optional<utils::Instant> at) { m_d.reviewedAt = at; }
    void setReviewedBy(std::optional<QString> user) { m_d.reviewedBy = std::move(user); }
    void setId(std::optional<std::int64_t> id) { m_d.id = id; }
    void setUpdatedAt(std::optional<utils::Instant> at) { m_d.updatedAt = at; }

    //! Same uid, id, status and update time.
    bool operator==(const AiRecordChange& other) const;
    std::size_t hash() const;
    //! "AiRecordChange(uid: …, record: …, status: …)".
    QString toString() const;

private:
    //! A copy whose record holds \a entries as its values, and whose base values keep
    //! only the fields of those entries.
    AiRecordChange withEntries(Json entries) const;

    Make m_d;
};

//! Deep JSON equality: objects by their keys in any order, lists element by element in
//! order, numbers by value (1 equals 1.0), null only to null.
bool jsonDeepEquals(const Json& a, const Json& b);

} // namespace pellum::extraction
