#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/FieldSelectOption.h"
#include "services/collection/models/SchemaField.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace pellum::dorvik::varnel {

//! The life of a proposed change of a collection.
enum class CollectionEditStatus { proposed, applying, applied, rejected, changesRequested, failed };

//! One setting change of a field: what, from, to.
struct FieldSetting
{
    QString what;
    QString from;
    QString to;
    bool operator==(const FieldSetting&) const = default;
};

//! \brief The change of one existing field: the field as stored and as it would be.
class FieldChange
{
public:
    FieldChange(collection::SchemaFieldPtr before, collection::SchemaFieldPtr after);

    const collection::SchemaFieldPtr& before() const { return m_before; }
    const collection::SchemaFieldPtr& after() const { return m_after; }
    //! After's name when it differs (exactly) from before's.
    const std::optional<QString>& newName() const { return m_newName; }
    //! After's description when it differs from before's, both trimmed.
    const std::optional<QString>& newDescription() const { return m_newDescription; }
    //! Options of after whose uid before has not, in after's order.
    const std::vector<collection::FieldSelectOption>& addedOptions() const { return m_added; }
    //! Options of before whose uid after has not, in before's order.
    const std::vector<collection::FieldSelectOption>& removedOptions() const { return m_removed; }
    const std::vector<FieldSetting>& settings() const { return m_settings; }
    //! Before's name.
    const QString& name() const { return m_before->name(); }
    //! Whether anything differs at all.
    bool changesAnything() const;

private:
    collection::SchemaFieldPtr m_before;
    collection::SchemaFieldPtr m_after;
    std::optional<QString> m_newName;
    std::optional<QString> m_newDescription;
    std::vector<collection::FieldSelectOption> m_added;
    std::vector<collection::FieldSelectOption> m_removed;
    std::vector<FieldSetting> m_settings;
};

//! The comparison of an existing field with its proposed version.
FieldChange varnelFieldChange(collection::SchemaFieldPtr before, collection::SchemaFieldPtr after);

//! The options of an option field; empty for every other kind.
const std::vector<collection::FieldSelectOption>& varnelOptionsOf(const collection::SchemaField& field);

//! What the builder of a proposed change sets.
struct CollectionEditMake
{
    QString collectionUid;
    //! The collection's name when the edit was built.
    QString collectionName;
    std::optional<QString> rename;
    //! The collection's description, trimmed, when the edit was built.
    QString ruleBefore;
    std::optional<QString> rule;
    //! Plan mode only: the sentence shown under "Also updating".
    std::optional<QString> reason;
    //! New fields, in order, each with a fresh uid.
    std::vector<collection::SchemaFieldPtr> added;
    //! Changes of existing fields, in the collection's field order.
    std::vector<FieldChange> changed;
    //! Existing fields to remove, in the collection's field order.
    std::vector<collection::SchemaFieldPtr> removed;
    std::optional<QString> primaryBefore;
    //! The field that becomes primary; none when the primary field stays.
    std::optional<QString> primaryUid;
    std::optional<QString> primaryName;
    //! Fields a fill may go through after applying: the added ones and those losing
    //! options, person kinds left out.
    QSet<QString> fillFields;
};

//! \brief One proposed change of one existing collection, shared by the controller, the
//! transcript card and the confirm question. Nothing is written until it is applied.
class CollectionEdit : public CollectionEditMake
{
public:
    using Make = CollectionEditMake;

    //! A fresh id, status proposed, no error and empty counts.
    explicit CollectionEdit(Make make);

    //! Key of the card's expand toggle.
    QString id;

    // Filled by the effect count before the user is asked.
    std::map<QString, int> valuesHeld;
    std::map<QString, int> optionHolders;
    int untitled = 0;
    int refillCount = 0;
    std::map<QString, QSet<QString>> misfits;
    //! Whether the count stopped on an error (the counts are then partial).
    bool countFailed = false;

    CollectionEditStatus status = CollectionEditStatus::proposed;
    std::optional<QString> error;
    //! Why removing the files that no longer fit failed, once the edit was applied with
    //! them removed; none when they were removed or kept.
    std::optional<QString> trimError;

    bool isEmpty() const;
    bool changesPrimary() const { return primaryUid.has_value(); }
    bool isDestructive() const;
    int valuesLost() const;
    std::map<QString, QSet<QString>> staleOptions() const;
    std::map<QString, QSet<QString>> fillStale() const;
    QSet<QString> fillBlank() const;
    bool refillable() const;
    QStringList fillNames() const;
    QStringList misfitFieldNames() const;
    QSet<QString> misfitRecords() const;
    //! The edit in one line for the model.
    QString outline() const;
};

using CollectionEditPtr = std::shared_ptr<CollectionEdit>;

//! The option labels of an option field joined by ";", empty for other fields.
QString varnelOptionLabels(const collection::SchemaField& field);
//! The schema signature of \a collections: uids, names, field uids and keys and option
//! labels; field names are not part of it.
QString varnelSignatureOf(const std::vector<collection::Collection>& collections);

} // namespace pellum::dorvik::varnel
