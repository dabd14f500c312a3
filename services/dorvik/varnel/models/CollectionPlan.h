#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/SchemaField.h"
#include "services/dorvik/varnel/models/CollectionEdit.h"
#include "services/dorvik/varnel/models/VarnelFieldSpec.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pellum::dorvik::varnel {

//! The life of a plan of new collections.
enum class CollectionPlanStatus { proposed, changesRequested, rejected, creating, created, failed };

//! \brief Raised by PlannedCollection::addField for a field kind a plan cannot hold.
class UnsupportedFieldTypeException : public std::runtime_error
{
public:
    explicit UnsupportedFieldTypeException(collection::FieldType type);
};

//! The record-number prefix of a collection called \a name: its letters A-Z and digits in
//! upper case, padded with "X" and cut to three characters ("Q1" gives "Q1X").
QString varnelPlanPrefix(const QString& name);

//! \brief One collection of a plan: new, or an existing one with fields added by an edit.
class PlannedCollection
{
public:
    PlannedCollection(QString uid, QString name, QString description, std::optional<QString> icon);

    //! \a collection as it stands, followed by \a added as they are; every key is reserved.
    static PlannedCollection existing(const collection::Collection& collection,
                                      const std::vector<collection::SchemaFieldPtr>& added);

    QString uid;
    QString name;
    //! The extraction rule; it becomes the collection's description.
    QString description;
    std::optional<QString> icon;
    std::vector<collection::SchemaFieldPtr> fields;
    collection::FieldKeyCache keys;
    std::optional<QString> primaryName;
    //! New or different from the plan before (markChangesFrom).
    bool changed = false;

    //! Adds the field \a spec describes. A field of the same name (ignoring case) is
    //! replaced at its place, keeping its index and key; every field gets a fresh uid.
    //! UnsupportedFieldTypeException for person kinds.
    collection::SchemaFieldPtr addField(const ParsedFieldSpec& spec);
    //! The field named as primary, none without one.
    collection::SchemaFieldPtr primaryField() const;
    QString prefix() const { return varnelPlanPrefix(name); }
    int nextIndex() const;
    //! The collection this becomes when created in \a organisation.
    collection::Collection toCollection(std::optional<collection::MediaPolicy> media, QString organisation) const;
};

//! \brief What the design helper proposes: new collections and changes of existing ones.
//! Held in memory only until the user creates it.
class CollectionPlan
{
public:
    //! A fresh id, status proposed.
    CollectionPlan();

    QString id;
    std::vector<PlannedCollection> collections;
    std::vector<CollectionEditPtr> edits;
    CollectionPlanStatus status = CollectionPlanStatus::proposed;
    std::optional<QString> error;
    //! Names of the previous plan's collections this plan no longer has.
    QStringList removed;

    //! One line per planned collection, then the edits not failed under "Also changed:".
    QString outline() const;
    //! Marks the collections that are new or differ from \a previous, puts them first and
    //! lists what \a previous had that this plan has not.
    void markChangesFrom(const CollectionPlan* previous);
    //! The planned collections' names.
    QStringList names() const;
};

using CollectionPlanPtr = std::shared_ptr<CollectionPlan>;

} // namespace pellum::dorvik::varnel
