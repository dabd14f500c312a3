#pragma once

#include "core/async/Future.h"
#include "services/collection/models/CollectionJson.h"
#include "services/collection/models/FieldValue.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>

#include <functional>
#include <memory>
#include <vector>

namespace pellum::collection {
class Collection;
class Record;
} // namespace pellum::collection

namespace pellum::extraction {

//! \brief What a refill fills in: the fields of a collection that records should get where
//! they hold nothing, and option fields whose stored options are no longer offered.
class ExtractionRefillTarget
{
public:
    using StaleOptions = std::map<QString, QSet<QString>>;
    //! The option values the records of a collection hold in one field
    //! (`CollectionService::heldOptionValues` in the refill's review scope).
    using HeldOptionValues = std::function<Future<QSet<QString>>(QString collection, QString field)>;
    //! The records of a collection that may need a refill: drafted from chats, lacking a
    //! value row for one of the fields or holding one of the stale options
    //! (`CollectionService::recordsNeedingRefill` in the refill's review scope).
    using NeedingRefill = std::function<Future<std::vector<collection::Record>>(
        QSet<QString> fields, QString collection, QHash<QString, QStringList> staleOptions)>;

    ExtractionRefillTarget() = default;
    ExtractionRefillTarget(QString collection, QStringList fields, StaleOptions staleOptions = {});
    virtual ~ExtractionRefillTarget() = default;
    ExtractionRefillTarget(const ExtractionRefillTarget&) = default;
    ExtractionRefillTarget& operator=(const ExtractionRefillTarget&) = default;

    const QString& collection() const { return m_collection; }
    const QStringList& fields() const { return m_fields; }
    const StaleOptions& staleOptions() const { return m_staleOptions; }
    //! `fields`, then the keys of the stale options, without repeats.
    QStringList fieldUids() const;
    bool isEmpty() const { return fieldUids().isEmpty(); }
    //! {"collection", "fields", "stale_options": {field uid: [values, sorted]}}.
    collection::Json toJson() const;

    //! True when a field to fill is absent or empty on \a record, or a field with stale
    //! options still holds one of them; emptiness as \a environment gives the values' forms.
    virtual bool needs(const collection::Record& record, const collection::CollectionEnvironment& environment) const;
    //! Whether a drafted value of \a fieldUid may replace \a stored (null for none).
    bool allows(const QString& fieldUid, const collection::FieldValuePtr& stored,
                const collection::CollectionEnvironment& environment) const;
    //! A select or status value whose option, or a multi-select value any of whose
    //! options, is in \a stale; never any other value.
    static bool holdsStale(const collection::FieldValuePtr& value, const QSet<QString>& stale);

    //! The target for \a blank fields to fill and \a optionsChanged option fields of
    //! \a collection: each select, multi-select or status field among them gets the values
    //! its records hold that are no longer among its options; limited by `within`.
    static Future<ExtractionRefillTarget> forFields(collection::Collection collection, QStringList blank,
                                                    QStringList optionsChanged, HeldOptionValues held);
    //! This target kept to the fields \a collection still has and AI work may write (no
    //! person kinds); option entries left without values go.
    ExtractionRefillTarget within(const collection::Collection& collection) const;
    //! The stale options as the record queries take them.
    QHash<QString, QStringList> staleOptionLists() const;
    //! The records the refill still has to go through (needs with \a environment); none
    //! for an empty target.
    Future<std::vector<collection::Record>> needingRecords(
        NeedingRefill candidates, std::shared_ptr<const collection::CollectionEnvironment> environment) const;
    //! How many records need this refill: 0 for an empty target.
    Future<int> pending(NeedingRefill candidates,
                        std::shared_ptr<const collection::CollectionEnvironment> environment) const;
    //! The run's instructions: only existing records of \a collection, only these fields.
    QString instructions(const collection::Collection& collection) const;

private:
    QString m_collection;
    QStringList m_fields;
    StaleOptions m_staleOptions;
};

} // namespace pellum::extraction
