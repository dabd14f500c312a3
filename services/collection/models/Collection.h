#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief One user-defined table of a workspace: its name and description, the prefix
//! of record references, the share template, the title field, the media the AI reads,
//! and the ordered schema.
//!
//! Field objects of kinds this build does not know are kept as they were read and
//! written back unchanged, so saving never removes the fields of a newer client.
class Collection
{
public:
    //! What making a collection takes; the optional parts have the defaults shown.
    struct Make
    {
        QString description;
        std::vector<SchemaFieldPtr> fields;
        QString name;
        QString prefix;
        //! Default: now.
        std::optional<utils::Instant> createdAt;
        std::optional<QString> icon;
        std::optional<std::int64_t> id;
        MediaPolicy media;
        //! Required: the workspace the collection belongs to.
        std::optional<QString> organisation;
        std::optional<QString> primaryFieldUid;
        QString shareFormat;
        //! Default: a fresh uid.
        std::optional<QString> uid;
        std::optional<utils::Instant> updatedAt;
        //! A JSON array of the field objects of kinds this build does not know, kept as
        //! they were read and written back with the schema; null for none.
        std::shared_ptr<const Json> unknownFields;
    };

    //! ArgumentError without an organisation.
    static Collection make(Make make);

    //! Fields sorted by "index" (equal indexes keep their order), keys handed out in that
    //! order. A field of an unknown kind is logged and kept aside. FormatError for a
    //! missing key, a wrong type or a bad time; nothing is returned half-read.
    static Collection fromJson(const Json& json);
    //! "uid", "organisation", "prefix", "name", "icon", "description", "config".
    Json toJson() const;
    //! "share_format", "primary_field" when set, "media" when not the default, "fields".
    Json configToJson() const;

    struct Changes
    {
        std::optional<QString> description;
        std::optional<std::vector<SchemaFieldPtr>> fields;
        std::optional<MediaPolicy> media;
        std::optional<QString> name;
        std::optional<QString> prefix;
        //! Not given keeps the primary field; given as none clears it.
        std::optional<std::optional<QString>> primaryField;
        std::optional<QString> shareFormat;
    };
    //! A copy with \a changes; id, uid, organisation, icon and createdAt are kept and
    //! updatedAt becomes now.
    Collection copyWith(const Changes& changes) const;

    const std::optional<std::int64_t>& id() const { return m_id; }
    const QString& uid() const { return m_uid; }
    const QString& organisation() const { return m_organisation; }
    const QString& prefix() const { return m_prefix; }
    const QString& name() const { return m_name; }
    const std::optional<QString>& icon() const { return m_icon; }
    const QString& description() const { return m_description; }
    const QString& shareFormat() const { return m_shareFormat; }
    const std::optional<QString>& primaryFieldUid() const { return m_primaryFieldUid; }
    const MediaPolicy& media() const { return m_media; }
    utils::Instant createdAt() const { return m_createdAt; }
    const std::optional<utils::Instant>& updatedAt() const { return m_updatedAt; }
    const std::vector<SchemaFieldPtr>& fields() const { return m_fields; }
    //! The field objects of unknown kinds, as read.
    const std::vector<Json>& unknownFields() const { return m_unknownFields; }

    //! The field named by primaryFieldUid; none when unset or when no field has it.
    SchemaFieldPtr primaryField() const;
    //! The rest of the first description line that starts "Skip when:" once trimmed.
    std::optional<QString> skipWhen() const;

    //! The collection stands for \a uid in lookups by uid text; not part of ==.
    bool matchesUid(const QString& uid) const { return m_uid == uid; }

    //! Every field but the times; the fields one by one by schema-field equality.
    bool operator==(const Collection& other) const;
    std::size_t hash() const;
    //! "Collection(id: …, uid: …, prefix: …, name: …)".
    QString toString() const;

    Collection(const Collection&);
    Collection(Collection&&) noexcept;
    Collection& operator=(const Collection&);
    Collection& operator=(Collection&&) noexcept;
    ~Collection();

private:
    Collection();

    std::optional<std::int64_t> m_id;
    QString m_uid;
    QString m_organisation;
    QString m_prefix;
    QString m_name;
    std::optional<QString> m_icon;
    QString m_description;
    QString m_shareFormat;
    std::optional<QString> m_primaryFieldUid;
    MediaPolicy m_media;
    utils::Instant m_createdAt{};
    std::optional<utils::Instant> m_updatedAt;
    std::vector<SchemaFieldPtr> m_fields;
    std::vector<Json> m_unknownFields;
};

} // namespace pellum::collection
