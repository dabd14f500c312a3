#pragma once

#include "core/utils/IsoTime.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/FieldType.h"
#include "services/collection/models/ValidationScheme.h"

#include <QtCore/QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace pellum::utils {
class JsonSchema;
}

namespace pellum::collection {

struct CollectionEnvironment;
class FieldKeyCache;
class FieldValue;
class SchemaField;


//! Fields are immutable and shared; every change makes a copy.
using SchemaFieldPtr = std::shared_ptr<const SchemaField>;

//! \brief One typed column of a collection: what every one of the fourteen kinds shares.
//!
//! `key` is derived from `name` by the collection's key cache each time the collection is
//! read; it is never stored, and a rename keeps the old key until the next read.
class SchemaField : public std::enable_shared_from_this<SchemaField>
{
public:
    //! The settings every kind shares.
    struct Common
    {
        QString uid;
        QString collection;
        //! From 0; -1 for the two record-time fields.
        int index = 0;
        QString key;
        QString name;
        std::optional<QString> description;
        utils::Instant createdAt{};
        std::optional<utils::Instant> updatedAt;
        //! Kept only by the kinds that can be unique.
        bool unique = false;
    };

    //! The shared arguments of copyWith; a member left empty keeps the old value.
    struct Changes
    {
        std::optional<QString> name;
        //! Given as none clears the description.
        std::optional<std::optional<QString>> description;
        std::optional<int> index;
    };

    virtual ~SchemaField();
    SchemaField(const SchemaField&) = delete;
    SchemaField& operator=(const SchemaField&) = delete;

    virtual FieldType type() const = 0;
    const QString& uid() const { return m_common.uid; }
    const QString& collection() const { return m_common.collection; }
    int index() const { return m_common.index; }
    const QString& key() const { return m_common.key; }
    const QString& name() const { return m_common.name; }
    const std::optional<QString>& description() const { return m_common.description; }
    utils::Instant createdAt() const { return m_common.createdAt; }
    const std::optional<utils::Instant>& updatedAt() const { return m_common.updatedAt; }
    bool unique() const { return m_common.unique; }
    const Common& common() const { return m_common; }

    //! The field of the kind that "type" names, its key taken from \a keys. FormatError
    //! for a missing key or a value of the wrong type or an unparsable time;
    //! ArgumentError for an unknown type. "placeholder" and "hint" are ignored.
    static SchemaFieldPtr fromJson(const Json& json, FieldKeyCache& keys);
    //! The field of \a type from its stored parts: \a common without the key, \a config
    //! (may be null) read as fromJson reads "config". The key is generated from \a keys
    //! when given, else it is the name. FormatError for a configuration of wrong types.
    static SchemaFieldPtr fromStored(FieldType type, Common common, const Json* config, FieldKeyCache* keys);
    //! "uid", "collection", "index", "name", "type", "config" when there is one, then
    //! "description" (null when none). Times and the key are not written here.
    Json toJson() const;
    //! The kind's configuration with "unique": true when unique; null when empty.
    Json configJson() const;

    //! A new, empty field: fresh uid, empty key and name, created now, every setting at
    //! its default. \a validation is used by text fields only.
    static SchemaFieldPtr create(FieldType type, const QString& collection, int index,
                                 const std::optional<ValidationScheme>& validation = std::nullopt);
    //! A copy of \a source under a fresh uid, created now, with an empty key; never unique.
    static SchemaFieldPtr duplicate(const SchemaField& source, int index, const QString& name);
    //! A copy with the flag changed; this very field for kinds that cannot be unique.
    SchemaFieldPtr withUnique(bool unique) const;
    //! A copy with the shared settings changed; uid, collection, key and times are kept.
    SchemaFieldPtr copyWith(const Changes& changes) const;

    //! The value form (\a invert false) or the filter form of what the model may write.
    //! UnimplementedError for file fields.
    virtual utils::JsonSchema toJsonSchema(bool invert = false) const = 0;

    //! The model's output as a value of record \a entity (\a invert false) or as the
    //! filter named \a entity; a value's contacts and members must be known to
    //! \a environment. UnimplementedError "File field filtering is not supported" for file
    //! fields.
    virtual std::shared_ptr<const FieldValue> parseLlmValue(const Json& output, const QString& entity,
                                                            const CollectionEnvironment& environment,
                                                            bool invert = false) const;

    //! Same uid, collection, index, key, name, type, description and unique flag; the
    //! option kinds also compare their options one by one.
    bool operator==(const SchemaField& other) const;
    std::size_t hash() const;
    //! "SchemaField(uid: …, collection: …, key: …, index: …)".
    QString toString() const;

protected:
    explicit SchemaField(Common common);

    //! The kind's own configuration object, or null.
    virtual Json kindConfigJson() const = 0;
    //! A copy of this field with \a common in place of its shared settings.
    virtual std::shared_ptr<SchemaField> withCommon(Common common) const = 0;
    virtual bool sameKindSettings(const SchemaField&) const { return true; }
    virtual std::size_t kindHash() const { return 0; }

    //! The shared settings with \a changes applied, and the unique flag when given.
    Common changedCommon(const Changes& changes, std::optional<bool> unique = std::nullopt) const;
    //! D: the description, or the name when there is none.
    QString describedAs() const;

    Common m_common;
};

//! Shared-pointer fields compare by value.
bool sameFields(const SchemaFieldPtr& a, const SchemaFieldPtr& b);

} // namespace pellum::collection
